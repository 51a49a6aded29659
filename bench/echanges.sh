#!/usr/bin/env bash
# Times miravel-outil demo, exporter and importer on a survey of N demo fiches (1 000 000 by
# default) against the same work done by sqlite3 on the same file in the same run, and prints
# each ratio. Usage: bench/echanges.sh [N]
# Needs a Release build in build-release (scripts/run makes one).
set -euo pipefail
outil="$(cd "$(dirname "$0")/.." && pwd)/build-release/tools/miravel-outil"
fiches="${1:-1000000}"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
# Seconds and peak memory of one command, its output thrown away.
mesure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
ligne() { # label, our "s Ko", sqlite3's "s Ko"
    awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { split(a, x, " "); split(b, y, " ");
        printf "%-12s %7.2f s (%6d Ko)   sqlite3 %7.2f s   rapport %5.2f\n", l, x[1], x[2], y[1],
        (y[1] > 0 ? x[1] / y[1] : 0) }'
}
demo=$(mesure "$outil" demo B.MDB --fiches "$fiches" --graine 7)
colonnes=$(sqlite3 B.MDB "SELECT group_concat('\"' || name || '\"', ',') FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> '__ligne'")
# The same rows written by sqlite3 itself, from the survey, into a table of the same columns.
copie=$(mesure sqlite3 B.MDB "ATTACH 'D.db' AS d; CREATE TABLE d.t AS SELECT $colonnes FROM QUESTIONNAIRE WHERE 0; INSERT INTO d.t SELECT $colonnes FROM QUESTIONNAIRE")
echo "$(ligne demo "$demo" "$copie")  (sqlite3 : INSERT … SELECT des mêmes fiches)"
exporte=$(mesure "$outil" exporter B.MDB)
sqlexporte=$(mesure sqlite3 -csv B.MDB "SELECT $colonnes FROM QUESTIONNAIRE ORDER BY __ligne")
echo "$(ligne exporter "$exporte" "$sqlexporte")  (sqlite3 -csv)"
"$outil" creer C.MDB >/dev/null
importe=$(mesure "$outil" importer C.MDB B.csv)
tail -n +2 B.csv >sans-entete.csv
sqlite3 I.db "CREATE TABLE t AS SELECT * FROM (SELECT 1 AS c1,2,3,4,5,6,7,8,9,10,11,12,13,14) WHERE 0"
sqlimporte=$(mesure sqlite3 I.db -cmd ".mode csv" -cmd ".separator ;" ".import sans-entete.csv t")
echo "$(ligne importer "$importe" "$sqlimporte")  (sqlite3 .import du même fichier)"
