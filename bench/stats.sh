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
# The population: born in 1980 and men; each other count is taken within it.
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
for essai in 1 2 3; do
    stats=$(mesure "$outil" stats "$enquete" --annee 1980 --sexe HOMME --taille 170 --marie OUI \
        --enfants OUI --habitation LOCATAIRE --voiture OUI --loisir Sport)
    echo "$(ligne stats sqlite3 "$stats" "$(mesure sqlite3 "$enquete" "$requete")")  (sqlite3 : les mêmes comptes en une requête)"
done
sqlite3 "$enquete" "$requete"
"$outil" stats "$enquete" --annee 1980 --sexe HOMME --taille 170 --marie OUI --enfants OUI \
    --habitation LOCATAIRE --voiture OUI --loisir Sport
