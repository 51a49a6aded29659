# What the timing scripts share; sourced, not run.
# The Release build of the tool, which scripts/run makes; MIRAVEL_OUTIL names another build
# (an older one, for figures before and after a change).
outil="${MIRAVEL_OUTIL:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-release/tools/miravel-outil}"
# Seconds, peak memory, user and system CPU seconds ("s Ko u s") of one command, its output
# thrown away.
mesure() { /usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -1; }
# Several commands measured as one: the sums of their times, the largest peak.
somme() {
    awk '{ e += $1; u += $3; s += $4; if ($2 > m) m = $2 } END { printf "%.2f %d %.2f %.2f\n", e, m, u, s }' <<<"$(printf '%s\n' "$@")"
}
# One line of the report: label, the reference's name, our "s Ko", the reference's "s Ko".
ligne() {
    awk -v l="$1" -v r="$2" -v a="$3" -v b="$4" 'BEGIN { split(a, x, " "); split(b, y, " ");
        printf "%-10s %7.2f s (%6d Ko)   %s %7.2f s   rapport %5.2f\n", l, x[1], x[2], r, y[1],
        (y[1] > 0 ? x[1] / y[1] : 0) }'
}
# The same, for work done in this process alone (a file, not a server): CPU time and its ratio
# as well as the wall time's.
ligne_cpu() {
    awk -v l="$1" -v r="$2" -v a="$3" -v b="$4" 'BEGIN { split(a, x, " "); split(b, y, " ");
        cx = x[3] + x[4]; cy = y[3] + y[4];
        printf "%-12s %7.2f s, CPU %7.2f s (%6d Ko)   %s %7.2f s, CPU %7.2f s   rapport %5.2f, CPU %5.2f\n",
        l, x[1], cx, x[2], r, y[1], cy, (y[1] > 0 ? x[1] / y[1] : 0), (cy > 0 ? cx / cy : 0) }'
}
# A statistics run of a year, a sex and six other criteria, and one sqlite3 query giving the
# same counts: the population is born in 1980 and men, each other count is taken within it.
criteres_stats=(--annee 1980 --sexe HOMME --taille 170 --marie OUI --enfants OUI
    --habitation LOCATAIRE --voiture OUI --loisir Sport)
pop="substr(\"Date de Naissance\",1,4)='1980' AND \"Sexe\"='Homme'"
requete_stats="SELECT count(*), sum(substr(\"Date de Naissance\",1,4)='1980'), sum($pop),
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
