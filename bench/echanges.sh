#!/usr/bin/env bash
# Times miravel-outil exporter and importer on a survey of N demo fiches (1 000 000 by default)
# against the same work by sqlite3 and by demo, in one run. Usage: bench/echanges.sh [N]
# Needs a Release build in build-release (scripts/run makes one).
set -euo pipefail
outil="$(cd "$(dirname "$0")/.." && pwd)/build-release/tools/miravel-outil"
fiches="${1:-1000000}"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
mesure() { /usr/bin/time -f "%e s, %M Ko au plus" "$@" 2>&1 >/dev/null | tail -1; }
echo "demo de $fiches fiches :            $(mesure "$outil" demo B.MDB --fiches "$fiches" --graine 7)"
colonnes=$(sqlite3 B.MDB "SELECT group_concat('\"' || name || '\"', ',') FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> '__ligne'")
echo "sqlite3 -csv des mêmes colonnes :   $(mesure sqlite3 -csv B.MDB "SELECT $colonnes FROM QUESTIONNAIRE ORDER BY __ligne")"
echo "miravel-outil exporter :            $(mesure "$outil" exporter B.MDB)"
"$outil" creer C.MDB >/dev/null
echo "miravel-outil importer :            $(mesure "$outil" importer C.MDB B.csv)"
