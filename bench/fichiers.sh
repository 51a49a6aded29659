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
colonnes=$(sqlite3 B.MDB "SELECT group_concat('\"' || name || '\"', ',') FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> '__ligne'")
insertion=$(mesure sqlite3 B.MDB "ATTACH '../ref/D.db' AS d; CREATE TABLE d.t AS SELECT $colonnes FROM QUESTIONNAIRE WHERE 0; INSERT INTO d.t SELECT $colonnes FROM QUESTIONNAIRE")
echo "$(ligne_cpu demo sqlite3 "$demo" "$insertion")  (INSERT … SELECT des mêmes fiches)"

# The first statistics run after demo, against one query giving the same counts.
pop="substr(\"Date de Naissance\",1,4)='1980' AND \"Sexe\"='Homme'"
requete="SELECT count(*), sum(substr(\"Date de Naissance\",1,4)='1980'), sum($pop),
 sum($pop AND CAST(trim(substr(\"Taille\",1,3)) AS INTEGER) >= 170),
 sum($pop AND trim(substr(\"Marié(e)\",1,3)) = 'Oui'),
 sum(CASE WHEN $pop AND trim(substr(\"Enfant(s)\",1,3)) = 'Oui'
     THEN CAST(trim(substr(\"Enfant(s)\",4)) AS INTEGER) ELSE 0 END),
 sum($pop AND trim(\"Habitation\") = 'Locataire'),
 sum($pop AND trim(substr(\"Voiture\",1,3)) = 'Oui'),
 sum(CASE WHEN $pop AND trim(substr(\"Voiture\",1,3)) = 'Oui'
     THEN CAST(trim(substr(\"Voiture\",5)) AS REAL) ELSE 0 END),
 sum($pop AND instr(\"Loisirs\", 'Sport') > 0)
 FROM QUESTIONNAIRE"
stats=$(mesure "$outil" stats B.MDB --annee 1980 --sexe HOMME --taille 170 --marie OUI \
    --enfants OUI --habitation LOCATAIRE --voiture OUI --loisir Sport)
echo "$(ligne_cpu stats sqlite3 "$stats" "$(mesure sqlite3 B.MDB "$requete")")  (la même requête de comptes)"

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
