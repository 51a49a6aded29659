# What the timing scripts share; sourced, not run.
# The Release build of the tool, which scripts/run makes.
outil="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-release/tools/miravel-outil"
# Seconds and peak memory ("s Ko") of one command, its output thrown away.
mesure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
# One line of the report: label, the reference's name, our "s Ko", the reference's "s Ko".
ligne() {
    awk -v l="$1" -v r="$2" -v a="$3" -v b="$4" 'BEGIN { split(a, x, " "); split(b, y, " ");
        printf "%-10s %7.2f s (%6d Ko)   %s %7.2f s   rapport %5.2f\n", l, x[1], x[2], r, y[1],
        (y[1] > 0 ? x[1] / y[1] : 0) }'
}
