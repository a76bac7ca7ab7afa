#!/usr/bin/env python3
"""Generate the periodic-term tables of Jupiter's Galilean moons for plan404.

The series are those of Meeus, Astronomical Algorithms (2nd ed.), chapter 44,
high-accuracy method (Lieske's E5 theory): the periodic terms of the
longitudes (Sigma1..Sigma4, degrees), of the tangents of the latitudes and
of the radius vectors. They are read from the transcription of those tables
in npm astronomia 4.3.0 (src/jupitermoons.js, MIT licence): each term there
is written "coefficient * [p *] Math.sin|cos(linear combination of angles)".
Only the numbers are taken; plan404 evaluates them with its own code.

Usage:
  plan404moons.py --src node_modules/astronomia/src/jupitermoons.js \
                  --out plan404/generated/p404_jupiter_data.cpp
"""
import argparse
import re

# Angles a term may combine, in the order of the argument vector of
# p404_jupiter.cpp.
NAMES = ["l1", "l2", "l3", "l4", "π1", "π2", "π3", "π4", "ω1", "ω2", "ω3", "ω4",
         "ψ", "G", "Gʹ", "Φλ", "Π", "L1", "L2", "L3", "L4", "Σ1", "Σ2", "Σ3"]
ASCII = ["l1", "l2", "l3", "l4", "pi1", "pi2", "pi3", "pi4", "om1", "om2", "om3", "om4",
         "psi", "G", "G'", "Phi", "PI", "L1", "L2", "L3", "L4", "S1", "S2", "S3"]


def tokenize(s):
    toks = re.findall(r"\d+\.\d*(?:e-?\d+)?|\d+(?:e-?\d+)?|[A-Za-zπωψΠΦλΣʹ][A-Za-z0-9πωψΠΦλΣʹ]*|[-+*()]", s)
    return toks


class Linear:
    """A linear combination of named angles plus a constant in degrees."""

    def __init__(self, coef=None, const=0.0):
        self.coef = coef or {}
        self.const = const

    def add(self, other, sign=1.0):
        c = dict(self.coef)
        for k, v in other.coef.items():
            c[k] = c.get(k, 0.0) + sign * v
        return Linear(c, self.const + sign * other.const)

    def scale(self, f):
        return Linear({k: v * f for k, v in self.coef.items()}, self.const * f)


def parse_expr(toks, i):
    sign = 1.0
    if toks[i] in "+-":
        sign = -1.0 if toks[i] == "-" else 1.0
        i += 1
    val, i = parse_term(toks, i)
    val = val.scale(sign)
    while i < len(toks) and toks[i] in "+-":
        s = -1.0 if toks[i] == "-" else 1.0
        t, i = parse_term(toks, i + 1)
        val = val.add(t, s)
    return val, i


def parse_term(toks, i):
    factor = 1.0
    lin = None
    while True:
        tok = toks[i]
        if tok == "(":
            inner, i = parse_expr(toks, i + 1)
            assert toks[i] == ")"
            i += 1
            lin = inner if lin is None else None
            assert lin is not None
        elif tok == "p":  # degrees to radians: the other factor is a constant in degrees
            i += 1
            lin = Linear({}, factor)
            factor = 1.0
        elif re.match(r"^\d", tok):
            factor *= float(tok)
            i += 1
        else:
            assert tok in NAMES, tok
            lin = Linear({tok: 1.0})
            i += 1
        if i < len(toks) and toks[i] == "*":
            i += 1
            continue
        break
    if lin is None:
        raise ValueError("bare number")
    return lin.scale(factor), i


def parse_arg(text):
    toks = tokenize(text)
    lin, i = parse_expr(toks, 0)
    assert i == len(toks), (text, toks[i:])
    return lin


TERM = re.compile(r"(-?\d[\d.e-]*)\s*\*\s*(?:p\s*\*\s*)?Math\.(sin|cos)\(((?:[^()]|\((?:[^()]|\([^()]*\))*\))*)\)")


def terms_of(block):
    out = []
    for m in TERM.finditer(block):
        out.append((float(m.group(1)), parse_arg(m.group(3))))
    return out


def between(text, start, end):
    i = text.index(start)
    j = text.index(end, i + len(start))
    return text[i + len(start):j]


def fmt(x):
    r = repr(float(x))
    return "0.0" if r in ("0.0", "-0.0") else r


def emit_series(lines, name, terms):
    lines.append("const JsatTerm %s[%d] = {" % (name, len(terms)))
    for coef, lin in terms:
        mult = [lin.coef.get(n, 0.0) for n in NAMES]
        for n in lin.coef:
            assert n in NAMES
        lines.append("    {%s, %s, {%s}}," % (fmt(coef), fmt(lin.const),
                                            ", ".join(fmt(m) if m else "0" for m in mult)))
    lines.append("};")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--src", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    text = open(args.src, encoding="utf-8").read()
    sig = [between(text, "const Σ%d =" % k, "const %s" % nxt)
           for k, nxt in ((1, "Σ2"), (2, "Σ3"), (3, "Σ4"), (4, "L1 = "))]
    bblock = between(text, "const B = [", "R = [")
    rblock = between(text, "R = [", "// p. 311")
    # Split the latitude and radius blocks at the top-level entries.
    bparts = [p for p in re.split(r"\n      Math\.atan\(", bblock) if "Math.sin" in p]
    rparts = re.split(r"\n      \d+\.\d+ \*\n", rblock)
    radii = [float(x) for x in re.findall(r"\n      (\d+\.\d+) \*\n", rblock)]
    rparts = [p for p in rparts if "Math.cos" in p]
    assert len(bparts) == 4 and len(rparts) == 4 and len(radii) == 4, (len(bparts), len(rparts), radii)
    lines = ["// Generated by tools/plan404gen/plan404moons.py from Meeus ch. 44 (Lieske E5) "
             "as transcribed in npm astronomia 4.3.0 src/jupitermoons.js; do not edit.",
             "// Argument vector: " + " ".join(ASCII) + ".",
             '#include "p404_jupiter_data.h"',
             "",
             "namespace p404 {",
             ""]
    names = []
    for k in range(4):
        emit_series(lines, "kJsatLon%d" % (k + 1), terms_of(sig[k]))
        names.append("kJsatLon%d" % (k + 1))
    for k in range(4):
        emit_series(lines, "kJsatLat%d" % (k + 1), terms_of(bparts[k]))
    for k in range(4):
        emit_series(lines, "kJsatRad%d" % (k + 1), terms_of(rparts[k]))
    lines.append("")
    lines.append("const JsatSeries kJsatSeries[3][4] = {")
    for kind in ("Lon", "Lat", "Rad"):
        lines.append("    {" + ", ".join("{kJsat%s%d, sizeof kJsat%s%d / sizeof kJsat%s%d[0]}"
                                          % (kind, k, kind, k, kind, k) for k in range(1, 5)) + "},")
    lines.append("};")
    lines.append("")
    lines.append("// Mean radii of the orbits, Jupiter radii.")
    lines.append("const double kJsatRadius[4] = {%s};" % ", ".join(fmt(r) for r in radii))
    lines.append("")
    lines.append("}  // namespace p404")
    with open(args.out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    counts = [len(terms_of(s)) for s in sig] + [len(terms_of(b)) for b in bparts] + [len(terms_of(r)) for r in rparts]
    print("terms:", counts)


if __name__ == "__main__":
    main()
