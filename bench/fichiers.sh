#!/usr/bin/env bash
# Times miravel-outil's work on survey files against sqlite3 doing the same work on the same
# files in the same run, and prints each ratio (wall and CPU time) with the peak memory:
# demo, statistics right after it, sauvegarder, restaurer, verifier, importer into a new survey
# and into the survey of N fiches (which keeps its counts).
# Usage: bench/fichiers.sh [N]   (1 000 000 demo fiches by default)
# Needs a Release build in build-release (scripts/run makes one) and sqlite3.
set -euo pipefail
source "$(dirname "$0")/commun.sh"
fiches="${1:-1000000}"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
mkdir "$dossier/travail" "$dossier/ref"
cd "$dossier/travail"

demo=$(mesure "$outil" demo B.MDB --fiches "$fiches" --graine 7)
# As many rows of the same fields drawn at random by sqlite3 itself, into a table of the same
# columns: one INSERT … SELECT over a counter.
sqlite3 ../ref/G.db "$(sqlite3 B.MDB ".schema QUESTIONNAIRE" | sed -n 's/^CREATE TABLE IF NOT EXISTS "QUESTIONNAIRE"/CREATE TABLE t/p')"
au_hasard() { echo "CASE WHEN abs(random()) % 100 < $1 THEN '$2' ELSE '$3' END"; }
generation="WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $fiches)
 INSERT INTO t SELECT NULL, 'Nom' || (abs(random()) % 30), 'Prénom' || (abs(random()) % 30),
 date(2425978.5 + abs(random()) % 29585), $(au_hasard 49 Homme Femme), (150 + abs(random()) % 46) || ' cm',
 $(au_hasard 45 Oui Non), $(au_hasard 25 Oui Non), $(au_hasard 12 Oui Non), $(au_hasard 8 Oui Non),
 CASE WHEN abs(random()) % 100 < 60 THEN 'Oui   ' || (1 + abs(random()) % 4) ELSE 'Non' END,
 $(au_hasard 58 Propriétaire Locataire),
 CASE WHEN abs(random()) % 100 < 80 THEN 'Oui   ' || (1 + abs(random()) % 2) ELSE 'Non' END,
 $(au_hasard 30 Sport/Lecture Musique), 'Emploi ' || (abs(random()) % 9) FROM n"
insertion=$(mesure sqlite3 ../ref/G.db "$generation")
echo "$(ligne_cpu demo sqlite3 "$demo" "$insertion")  (INSERT … SELECT d'autant de fiches tirées au hasard)"

# The first statistics run after demo, against one query giving the same counts.
stats=$(mesure "$outil" stats B.MDB "${criteres_stats[@]}")
echo "$(ligne_cpu stats sqlite3 "$stats" "$(mesure sqlite3 B.MDB "$requete_stats")")  (la même requête de comptes)"

for essai in 1 2 3; do
    rm -rf ../S ../ref/copie.db
    sauve=$(mesure "$outil" sauvegarder ../S)
    ref=$(somme "$(mesure sqlite3 B.MDB ".backup ../ref/copie.db")" \
        "$(mesure sqlite3 ../ref/copie.db "PRAGMA integrity_check")")
    echo "$(ligne_cpu sauvegarder sqlite3 "$sauve" "$ref")  (.backup + integrity_check de la copie)"
done

for essai in 1 2 3; do
    rm -rf ../ref/avant.db ../ref/remis.db
    restaure=$(mesure "$outil" restaurer ../S)
    cp B.MDB ../ref/remis.db
    ref=$(somme "$(mesure sqlite3 ../ref/remis.db ".backup ../ref/avant.db")" \
        "$(mesure sqlite3 ../ref/remis.db ".restore ../S/B.MDB")" \
        "$(mesure sqlite3 ../S/B.MDB "PRAGMA integrity_check")")
    echo "$(ligne_cpu restaurer sqlite3 "$restaure" "$ref")  (.backup + .restore + integrity_check)"
    # What a restore kept aside is no part of the next one.
    find . -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
done

for essai in 1 2 3; do
    verifie=$(mesure "$outil" verifier B.MDB)
    echo "$(ligne_cpu verifier sqlite3 "$verifie" "$(mesure sqlite3 B.MDB "PRAGMA integrity_check")")  (integrity_check)"
done

"$outil" exporter B.MDB --vers ../ref/B.csv >/dev/null
tail -n +2 ../ref/B.csv >../ref/sans-entete.csv
sqlite3 ../ref/I.db "CREATE TABLE t AS SELECT * FROM (SELECT 1 AS c1,2,3,4,5,6,7,8,9,10,11,12,13,14) WHERE 0"
dotimport=$(mesure sqlite3 ../ref/I.db -cmd ".mode csv" -cmd ".separator ;" ".import ../ref/sans-entete.csv t")
"$outil" creer C.MDB >/dev/null
importe=$(mesure "$outil" importer C.MDB ../ref/B.csv)
echo "$(ligne_cpu importer sqlite3 "$importe" "$dotimport")  (.import du même fichier, enquête neuve)"
importe=$(mesure "$outil" importer B.MDB ../ref/B.csv)
echo "$(ligne_cpu importer+ sqlite3 "$importe" "$dotimport")  (.import, dans l'enquête de $fiches fiches)"
