# Installs the Debian packages the project needs, only those missing. Sourced by run and test.
miravel_installer_dependances() {
    local paquets=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlitecpp-dev libsqlite3-dev
                   libgtest-dev libbenchmark-dev libgl1-mesa-dev xvfb xauth util-linux sqlite3
                   fonts-liberation2 fonts-comic-neue qt6-translations-l10n libpq-dev postgresql
                   postgresql-client locales mdbtools-dev libcups2-dev cups cups-client
                   cups-filters printer-driver-cups-pdf poppler-utils help2man librsvg2-bin "$@")
    local manquants=()
    for p in "${paquets[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
    done
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if [ ${#manquants[@]} -gt 0 ]; then
        echo "Installation des paquets manquants : ${manquants[*]}"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${manquants[@]}"
    fi
    miravel_langue_francaise "$sudo"
}

# The tests run the program as on a French desktop: fr_FR.UTF-8 is made when the machine lacks
# it, leaving every locale it already has in place.
miravel_langue_francaise() {
    local sudo="$1"
    locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' && return 0
    echo "Création de la langue fr_FR.UTF-8"
    grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
        echo 'fr_FR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen --keep-existing
}
