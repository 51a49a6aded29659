# Installs the Debian packages the project needs, only those missing. Sourced by run and test.
miravel_installer_dependances() {
    local paquets=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlitecpp-dev libsqlite3-dev
                   libgtest-dev libbenchmark-dev libgl1-mesa-dev xvfb xauth util-linux sqlite3
                   fonts-liberation2 fonts-comic-neue qt6-translations-l10n libpq-dev postgresql
                   postgresql-client "$@")
    local manquants=()
    for p in "${paquets[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
    done
    [ ${#manquants[@]} -eq 0 ] && return 0
    echo "Installation des paquets manquants : ${manquants[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"
}
