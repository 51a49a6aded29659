#!/usr/bin/env python3
"""Feeds mutated copies of the test Access files to `miravel-outil reprendre --essai` for a
while and counts what happened: read through, refused with a French reason, crashed (a
signal), hung (past the timeout), or ended otherwise. Not part of CI.

    bench/fuzz_reprise.py OUTIL [--minutes M] [--seed S] [--garder DOSSIER]

Each file that crashed or hung is kept in DOSSIER (default /tmp/fuzz-reprise) to be replayed.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ICI = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(ICI, "..", "tests", "donnees", "access")
PAGE = 4096


def muter(donnees, rnd):
    b = bytearray(donnees)
    genre = rnd.randrange(6)
    if genre == 0:  # a few bytes anywhere
        for _ in range(rnd.randint(1, 40)):
            b[rnd.randrange(len(b))] = rnd.randrange(256)
    elif genre == 1:  # a page overwritten with noise
        p = rnd.randrange(len(b) // PAGE)
        n = rnd.randint(16, PAGE)
        debut = p * PAGE + rnd.randrange(PAGE - n + 1)
        b[debut:debut + n] = bytes(rnd.randrange(256) for _ in range(n))
    elif genre == 2:  # cut at a page boundary
        del b[PAGE * rnd.randint(1, max(1, len(b) // PAGE - 1)):]
    elif genre == 3:  # extreme 16- and 32-bit fields
        for _ in range(rnd.randint(1, 8)):
            i = rnd.randrange(len(b) - 4)
            largeur = rnd.choice((2, 4))
            b[i:i + largeur] = rnd.choice((b"\xff", b"\x00", b"\x7f", b"\x80")) * largeur
    elif genre == 4:  # one page copied over another
        a, c = rnd.randrange(len(b) // PAGE), rnd.randrange(len(b) // PAGE)
        b[c * PAGE:(c + 1) * PAGE] = b[a * PAGE:(a + 1) * PAGE]
    else:  # bits flipped in the first pages, where the catalogue and definitions lie
        for _ in range(rnd.randint(1, 20)):
            i = rnd.randrange(min(len(b), 8 * PAGE))
            b[i] ^= 1 << rnd.randrange(8)
    return bytes(b)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("outil")
    a.add_argument("--minutes", type=float, default=5)
    a.add_argument("--seed", type=int, default=1)
    a.add_argument("--garder", default="/tmp/fuzz-reprise")
    a.add_argument("--delai", type=float, default=20, help="secondes avant de dire « bloqué »")
    o = a.parse_args()
    rnd = random.Random(o.seed)
    sources = [open(os.path.join(FIXTURES, f), "rb").read()
               for f in sorted(os.listdir(FIXTURES)) if f.endswith(".mdb")]
    os.makedirs(o.garder, exist_ok=True)
    # "rattrapés": the reading process crashed, and the tool said so in French.
    compte = {"lus": 0, "refusés": 0, "rattrapés": 0, "plantés": 0, "bloqués": 0, "autres": 0}
    sans_raison = 0
    fin = time.time() + o.minutes * 60
    essais = 0
    with tempfile.TemporaryDirectory() as dossier:
        while time.time() < fin:
            essais += 1
            muté = muter(rnd.choice(sources), rnd)
            chemin = os.path.join(dossier, "ESSAI.MDB")
            open(chemin, "wb").write(muté)
            try:
                r = subprocess.run([o.outil, "reprendre", "ESSAI.MDB", "--essai"], cwd=dossier,
                                   capture_output=True, timeout=o.delai)
            except subprocess.TimeoutExpired:
                compte["bloqués"] += 1
                shutil.copy(chemin, os.path.join(o.garder, "bloque-%d.mdb" % essais))
                continue
            erreur = r.stderr.decode("utf-8", "replace")
            if r.returncode == 0:
                compte["lus"] += 1
            elif r.returncode < 0:
                compte["plantés"] += 1
                shutil.copy(chemin, os.path.join(o.garder, "plante-%d-sig%d.mdb" % (essais, -r.returncode)))
            elif r.returncode == 2 and "arrêté net" in erreur:
                compte["rattrapés"] += 1
                shutil.copy(chemin, os.path.join(o.garder, "rattrape-%d.mdb" % essais))
            elif r.returncode == 2:
                compte["refusés"] += 1
                if "miravel-outil : " not in erreur:
                    sans_raison += 1
            else:
                compte["autres"] += 1
                shutil.copy(chemin, os.path.join(o.garder, "autre-%d-code%d.mdb" % (essais, r.returncode)))
    print("essais %d en %.1f min : %s ; refus sans raison en français : %d"
          % (essais, o.minutes, ", ".join("%s %d" % kv for kv in compte.items()), sans_raison))
    return 0 if compte["plantés"] == compte["bloqués"] == compte["autres"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
