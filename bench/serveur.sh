#!/usr/bin/env bash
# Times miravel-outil on a shared survey against psql doing the same work on the same database
# in the same run, and prints each ratio: statistics (a year, a sex and six other criteria,
# against one query that computes the same counts), exporter (against \copy … TO), publier and
# importer (against \copy … FROM into an empty survey).
# Usage: bench/serveur.sh ADRESSE_BASE_VIDE [N]
#   ADRESSE_BASE_VIDE: an empty database the survey of N demo fiches (1 000 000 by default) is
#   published into, for example postgresql:///essai?host=%2Ftmp%2Fpg&user=moi. Four more
#   databases, named after it with _a, _b, _c and _p, are made on the same server for the
#   transfers, each timed three times, and dropped at the end.
# Needs a Release build in build-release (scripts/run makes one) and psql.
set -euo pipefail
source "$(dirname "$0")/commun.sh"
adresse="$1"
fiches="${2:-1000000}"
base="$(psql "$adresse" -Atc 'SELECT current_database()')"
if [ "$(psql "$adresse" -Atc "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")" != 0 ]; then
    echo "serveur.sh : la base $base n'est pas vide ; donnez l'adresse d'une base vide." >&2
    exit 2
fi
autre() { sed "s|/$base?|/$1?|; s|/$base\$|/$1|" <<<"$adresse"; }
dossier="$(mktemp -d)"
nettoyer() {
    for b in "${base}_a" "${base}_b" "${base}_c" "${base}_p"; do psql "$adresse" -qc "DROP DATABASE IF EXISTS \"$b\"" 2>/dev/null || true; done
    rm -rf "$dossier"
}
trap nettoyer EXIT
cd "$dossier"

"$outil" demo B.MDB --fiches "$fiches" --graine 7 >/dev/null
"$outil" exporter B.MDB --vers B.csv >/dev/null
tail -n +2 B.csv >sans-entete.csv
# Each transfer three times, each into a database of its own made afresh: publier into an empty
# one, importer and \copy FROM into a survey just made by creer (the same triggers for both).
nouvelle() {
    psql "$adresse" -qc "DROP DATABASE IF EXISTS \"${base}_$1\"" -c "CREATE DATABASE \"${base}_$1\"" 2>/dev/null
}
for essai in 1 2 3; do
    nouvelle p
    publie=$(mesure "$outil" publier B.MDB "$(autre "${base}_p")")
    for b in a b c; do
        nouvelle $b
        "$outil" creer "$(autre "${base}_$b")" >/dev/null
    done
    # c: the same survey without the triggers of the kept groups, to show what they cost.
    psql "$(autre "${base}_c")" -qc 'DROP TRIGGER IF EXISTS __groupes_ajout ON "QUESTIONNAIRE"' 2>/dev/null
    colonnes=$(psql "$(autre "${base}_b")" -Atc "SELECT string_agg(quote_ident(attname), ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '\"QUESTIONNAIRE\"'::regclass AND attnum > 0 AND NOT attisdropped AND attname <> '__ligne'")
    copie=$(PGOPTIONS="-c datestyle=ISO,DMY" mesure psql "$(autre "${base}_b")" -qc "\\copy \"QUESTIONNAIRE\" ($colonnes) FROM sans-entete.csv WITH (FORMAT csv, DELIMITER ';')")
    brute=$(PGOPTIONS="-c datestyle=ISO,DMY" mesure psql "$(autre "${base}_c")" -qc "\\copy \"QUESTIONNAIRE\" ($colonnes) FROM sans-entete.csv WITH (FORMAT csv, DELIMITER ';')")
    echo "$(ligne 'copy' 'sans groupes' "$copie" "$brute")  (psql : \\copy FROM, avec puis sans les déclencheurs des groupes)"
    echo "$(ligne publier psql "$publie" "$copie")  (psql : \\copy FROM des mêmes fiches)"
    importe=$(mesure "$outil" importer "$(autre "${base}_a")" B.csv)
    echo "$(ligne importer psql "$importe" "$copie")  (psql : \\copy FROM du même fichier)"
done
"$outil" publier B.MDB "$adresse" >/dev/null

# The population: born in 1980 and men; each other count is taken within it.
requete='SELECT count(*), count(*) FILTER (WHERE extract(year FROM "Date de Naissance") = 1980),
 count(*) FILTER (WHERE p),
 count(*) FILTER (WHERE p AND NULLIF(trim(substr("Taille", 1, 3)), $$$$)::int >= 170),
 count(*) FILTER (WHERE p AND trim(substr("Marié(e)", 1, 3)) = $$Oui$$),
 sum(CASE WHEN p AND trim(substr("Enfant(s)", 1, 3)) = $$Oui$$
     THEN NULLIF(trim(substr("Enfant(s)", 4)), $$$$)::int ELSE 0 END),
 count(*) FILTER (WHERE p AND trim("Habitation") = $$Locataire$$),
 count(*) FILTER (WHERE p AND trim(substr("Voiture", 1, 3)) = $$Oui$$),
 sum(CASE WHEN p AND trim(substr("Voiture", 1, 3)) = $$Oui$$
     THEN NULLIF(trim(substr("Voiture", 5)), $$$$)::real ELSE 0 END),
 count(*) FILTER (WHERE p AND strpos("Loisirs", $$Sport$$) > 0)
 FROM (SELECT *, extract(year FROM "Date de Naissance") = 1980 AND "Sexe" = $$Homme$$ AS p
       FROM "QUESTIONNAIRE") AS f'
for essai in 1 2 3; do
    stats=$(mesure "$outil" stats "$adresse" --annee 1980 --sexe HOMME --taille 170 --marie OUI \
        --enfants OUI --habitation LOCATAIRE --voiture OUI --loisir Sport)
    echo "$(ligne stats psql "$stats" "$(mesure psql "$adresse" -Atc "$requete")")  (psql : les mêmes comptes en une requête)"
    exporte=$(mesure "$outil" exporter "$adresse" --vers E.csv --remplacer)
    echo "$(ligne exporter psql "$exporte" "$(mesure psql "$adresse" -qc "\\copy (SELECT * FROM \"QUESTIONNAIRE\" ORDER BY __ligne) TO P.csv CSV")")  (psql : \\copy TO)"
done
psql "$adresse" -Atc "$requete"
"$outil" stats "$adresse" --annee 1980 --sexe HOMME --taille 170 --marie OUI --enfants OUI \
    --habitation LOCATAIRE --voiture OUI --loisir Sport
