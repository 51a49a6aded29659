#!/usr/bin/env bash
# Times miravel-outil stats (a year, a sex and six other criteria) on a survey of N demo fiches
# (1 000 000 by default) against sqlite3 computing the same counts in one query, in one run.
# Usage: bench/stats.sh [N] [ENQUETE.MDB]  (an existing survey is used as it is)
# Needs a Release build in build-release (scripts/run makes one).
set -euo pipefail
source "$(dirname "$0")/commun.sh"
fiches="${1:-1000000}"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
if [ -n "${2:-}" ]; then
    enquete="$(realpath "$2")"
    cd "$dossier"
else
    # A survey is named without its folder: it is made in the working folder.
    cd "$dossier"
    enquete=B.MDB
    "$outil" demo "$enquete" --fiches "$fiches" --graine 7 >/dev/null
fi
for essai in 1 2 3; do
    stats=$(mesure "$outil" stats "$enquete" "${criteres_stats[@]}")
    echo "$(ligne stats sqlite3 "$stats" "$(mesure sqlite3 "$enquete" "$requete_stats")")  (sqlite3 : les mêmes comptes en une requête)"
done
sqlite3 "$enquete" "$requete_stats"
"$outil" stats "$enquete" "${criteres_stats[@]}"
