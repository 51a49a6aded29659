#!/usr/bin/env bash
# Times miravel-outil demo, exporter and importer on a survey of N demo fiches (1 000 000 by
# default) against the same work done by sqlite3 on the same file in the same run, and prints
# each ratio. Usage: bench/echanges.sh [N]
# Needs a Release build in build-release (scripts/run makes one).
set -euo pipefail
source "$(dirname "$0")/commun.sh"
fiches="${1:-1000000}"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
demo=$(mesure "$outil" demo B.MDB --fiches "$fiches" --graine 7)
colonnes=$(sqlite3 B.MDB "SELECT group_concat('\"' || name || '\"', ',') FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> '__ligne'")
# The same rows written by sqlite3 itself, from the survey, into a table of the same columns.
copie=$(mesure sqlite3 B.MDB "ATTACH 'D.db' AS d; CREATE TABLE d.t AS SELECT $colonnes FROM QUESTIONNAIRE WHERE 0; INSERT INTO d.t SELECT $colonnes FROM QUESTIONNAIRE")
echo "$(ligne demo sqlite3 "$demo" "$copie")  (sqlite3 : INSERT … SELECT des mêmes fiches)"
exporte=$(mesure "$outil" exporter B.MDB)
sqlexporte=$(mesure sqlite3 -csv B.MDB "SELECT $colonnes FROM QUESTIONNAIRE ORDER BY __ligne")
echo "$(ligne exporter sqlite3 "$exporte" "$sqlexporte")  (sqlite3 -csv)"
"$outil" creer C.MDB >/dev/null
importe=$(mesure "$outil" importer C.MDB B.csv)
tail -n +2 B.csv >sans-entete.csv
sqlite3 I.db "CREATE TABLE t AS SELECT * FROM (SELECT 1 AS c1,2,3,4,5,6,7,8,9,10,11,12,13,14) WHERE 0"
sqlimporte=$(mesure sqlite3 I.db -cmd ".mode csv" -cmd ".separator ;" ".import sans-entete.csv t")
echo "$(ligne importer sqlite3 "$importe" "$sqlimporte")  (sqlite3 .import du même fichier)"
