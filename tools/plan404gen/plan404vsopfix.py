#!/usr/bin/env python3
"""Fit the empirical correction of VSOP87 for Uranus and Neptune (plan404).

VSOP87 was fitted to an older numerical ephemeris and drifts from the
modern one by a few arcseconds over 1800-2400 for Uranus and Neptune. This
tool fits, per planet and per coordinate (longitude, latitude, radius), the
difference "reference minus VSOP87" as
    a0 + a1 T + a2 T^2 + sum_k (c_k + c'_k T) cos phi_k + (s_k + s'_k T) sin phi_k
with T in Julian centuries TT from J2000 and phi_k = phi0_k + nu_k T a
combination of the planets' mean longitudes (the constant and linear terms
of the VSOP87 longitude series). The arguments are picked one at a time
from CANDIDATES: each step adds the one that lowers the RMS residual on the
fitting dates most, among those whose rate differs from the rates already
chosen (and from zero) by at least one cycle over the fitted span; an
argument is kept only if it lowers that RMS by at least MIN_GAIN and also
lowers the largest error on the selection dates: every HOLD_OUT-th row of
the fitting table, set aside and never fitted. A coordinate whose
correction does not lower the largest error on the selection dates is left
uncorrected. The accuracy tests' dates take no part in either step.

Input:
  --fit     the fitting table, swetest output of heliocentric J2000
            positions of Uranus and Neptune (lines "name JD lon lat r",
            degrees and AU): tests/plan404/fixtures/uranus_neptune_fit.txt
  --check   tables of the same form whose dates are the accuracy tests'
            (planets_1900_2100.txt, planets_coarse.txt). The tool stops if a
            fitting date equals any of their dates; it reads nothing else
            from them.
  --vsop    the generated VSOP87 tables that plan404 evaluates
            (plan404/generated/p404_vsop87_data.cpp); the residuals are
            taken against exactly those truncated series.
Output: --out, the generated C++ table (p404_vsopfix_data.cpp) that
p404_vsop87.cpp evaluates. The fitted span runs from the first to the last
fitting date; outside it p404_vsop87.cpp fades the correction to zero over
FADE_CENTURIES with a smooth weight.

Usage:
  tools/plan404gen/plan404vsopfix.py \\
      --fit tests/plan404/fixtures/uranus_neptune_fit.txt \\
      --check tests/plan404/fixtures/planets_1900_2100.txt \\
              tests/plan404/fixtures/planets_coarse.txt \\
      --vsop plan404/generated/p404_vsop87_data.cpp \\
      --out plan404/generated/p404_vsopfix_data.cpp
"""
import argparse
import math
import os
import re
import sys

J2000 = 2451545.0
PLANETS = [("Uranus", 7), ("Neptune", 8)]
COORDS = ["longitude", "latitude", "radius"]
UNITS = ["arcsec", "arcsec", "1e-6 AU"]
MAX_TERMS = 4
MIN_GAIN = 0.10  # relative drop of the fitting RMS a new argument must give
FADE_CENTURIES = 1.0
HOLD_OUT = 5  # every fifth fitting row chooses the arguments, unfitted
SAME_DATE = 1e-6  # days

# Candidate arguments: multipliers of the mean longitudes of Jupiter (5),
# Saturn (6), Uranus (7) and Neptune (8). The planet's own longitude and its
# double (eccentricity and pericentre), and the near-commensurabilities
# with its neighbours.
CANDIDATES = [
    {7: 1}, {7: 2}, {7: 3}, {8: 1}, {8: 2},
    {7: 1, 8: -1}, {7: 2, 8: -2}, {7: 2, 8: -3}, {7: 1, 8: -2}, {7: 1, 8: -3},
    {7: 3, 8: -1}, {6: 1, 7: -1}, {6: 1, 7: -2}, {6: 1, 7: -3}, {6: 2, 7: -2},
    {6: 2, 7: -5}, {6: 1, 8: -1}, {5: 1, 7: -1}, {5: 1, 7: -2}, {5: 1, 8: -1},
]
LETTER = {5: "J", 6: "S", 7: "U", 8: "N"}


def read_vsop(path):
    """Reads the terms and series index of the generated VSOP87 table."""
    text = open(path).read()
    body = text.split("kVsopTerms")[1].split("};")[0]
    num = r"([-0-9.eE+]+)"
    terms = [tuple(float(v) for v in m.groups())
             for m in re.finditer(r"\{%s, %s, %s\}" % (num, num, num), body)]
    index = text.split("kVsopSeries[8][3][6] = {")[1]
    runs = [(int(a), int(b)) for a, b in re.findall(r"\{(\d+), (\d+)\}", index)]
    if len(runs) != 8 * 3 * 6:
        sys.exit("unexpected series index in %s" % path)
    series = [[runs[(p * 3 + c) * 6:(p * 3 + c) * 6 + 6] for c in range(3)] for p in range(8)]
    return terms, series


def vsop_sum(terms, runs, t):
    """One coordinate, skipping small terms as p404_vsop87.cpp does."""
    total, tn = 0.0, 1.0
    for n in range(6):
        first, count = runs[n]
        min_a = 0.0 if n == 0 else 5.0e-9 / abs(tn) if tn != 0.0 else math.inf
        s = 0.0
        for a, b, c in terms[first:first + count]:
            if abs(a) >= min_a:
                s += a * math.cos(b + c * t)
        total += s * tn
        tn *= t
    return total


def read_table(path):
    """Rows (name, JD, lon deg, lat deg, r AU) of a swetest table."""
    rows = []
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        w = line.split()
        rows.append((w[0], float(w[1]), float(w[2]), float(w[3]), float(w[4])))
    return rows


def residuals(rows, terms, series, name, planet):
    """(T, [dlon arcsec, dlat arcsec, dr 1e-6 AU]) of reference minus VSOP87."""
    out = []
    for row_name, jd, lon, lat, r in rows:
        if row_name != name:
            continue
        t = (jd - J2000) / 365250.0
        runs = series[planet - 1]
        l_deg = math.degrees(vsop_sum(terms, runs[0], t))
        b_deg = math.degrees(vsop_sum(terms, runs[1], t))
        r_au = vsop_sum(terms, runs[2], t)
        dl = (lon - l_deg + 180.0) % 360.0 - 180.0
        out.append(((jd - J2000) / 36525.0, [dl * 3600.0, (lat - b_deg) * 3600.0, (r - r_au) * 1e6]))
    return out


def mean_longitudes(terms, series):
    """Mean longitude of each planet: (rad at J2000, rad per century)."""
    result = {}
    for p in range(5, 9):
        l0 = terms[series[p - 1][0][0][0]]
        l1 = terms[series[p - 1][0][1][0]]
        if l0[2] != 0.0 or l1[2] != 0.0:
            sys.exit("the leading longitude terms are not the mean longitude")
        result[p] = (l0[0], l1[0] / 10.0)
    return result


def argument(mult, lam):
    phase = sum(k * lam[p][0] for p, k in mult.items())
    freq = sum(k * lam[p][1] for p, k in mult.items())
    return math.fmod(phase, 2.0 * math.pi), freq


def name_of(mult):
    parts = []
    for p in sorted(mult):
        k = mult[p]
        sign = "-" if k < 0 else ("+" if parts else "")
        parts.append("%s%s%s" % (sign, "" if abs(k) == 1 else abs(k), LETTER[p]))
    return "".join(parts)


def columns(t, args):
    row = [1.0, t, t * t]
    for phase, freq in args:
        c, s = math.cos(phase + freq * t), math.sin(phase + freq * t)
        row += [c, t * c, s, t * s]
    return row


def solve(rows, ys):
    """Least squares by Householder QR (pure Python; the systems are small)."""
    m, n = len(rows), len(rows[0])
    a = [list(r) + [y] for r, y in zip(rows, ys)]
    for k in range(n):
        norm = math.sqrt(sum(a[i][k] ** 2 for i in range(k, m)))
        if norm == 0.0:
            sys.exit("singular fit")
        alpha = -norm if a[k][k] > 0 else norm
        v = [0.0] * m
        v[k] = a[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = a[i][k]
        vv = sum(x * x for x in v[k:])
        for j in range(k, n + 1):
            dot = sum(v[i] * a[i][j] for i in range(k, m))
            f = 2.0 * dot / vv
            for i in range(k, m):
                a[i][j] -= f * v[i]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (a[i][n] - sum(a[i][j] * x[j] for j in range(i + 1, n))) / a[i][i]
    return x


def errors(data, comp, args, coef):
    return [y[comp] - sum(c * v for c, v in zip(coef, columns(t, args))) for t, y in data]


def rms(e):
    return math.sqrt(sum(v * v for v in e) / len(e))


def peak(e):
    return max(abs(v) for v in e)


def fit_coordinate(fit, check, comp, lam, log):
    """Greedy choice of arguments; returns (chosen multipliers, coefficients)."""
    def run(mults):
        args = [argument(m, lam) for m in mults]
        coef = solve([columns(t, args) for t, _ in fit], [y[comp] for _, y in fit])
        return coef, rms(errors(fit, comp, args, coef)), peak(errors(check, comp, args, coef))

    raw = peak([y[comp] for _, y in check])
    # Two arguments closer in rate than one cycle over the span cannot be told
    # apart (their fitted amplitudes would grow large and cancel); the linear
    # amplitudes already follow a slow change of one of them.
    resolution = 2.0 * math.pi / (fit[-1][0] - fit[0][0])
    chosen = []
    coef, fit_rms, check_max = run(chosen)
    log("    uncorrected: selection max %.3f; polynomial: fit RMS %.3f, selection max %.3f"
        % (raw, fit_rms, check_max))
    while len(chosen) < MAX_TERMS:
        best = None
        for mult in CANDIDATES:
            freq = abs(argument(mult, lam)[1])
            if freq < resolution or any(abs(freq - abs(argument(m, lam)[1])) < resolution
                                        for m in chosen):
                continue
            trial = run(chosen + [mult])
            if best is None or trial[1] < best[1][1]:
                best = (mult, trial)
        mult, trial = best
        gain = 1.0 - trial[1] / fit_rms
        keep = gain >= MIN_GAIN and trial[2] < check_max
        log("    %s %-6s fit RMS %.3f (-%2.0f%%), selection max %.3f"
            % ("+" if keep else "x", name_of(mult), trial[1], 100.0 * gain, trial[2]))
        if not keep:
            break
        chosen.append(mult)
        coef, fit_rms, check_max = trial
    if check_max >= raw:
        log("    left uncorrected")
        return [], None
    return chosen, coef


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--fit", required=True)
    ap.add_argument("--check", required=True, nargs="+")
    ap.add_argument("--vsop", required=True)
    ap.add_argument("--out", required=True)
    opts = ap.parse_args()

    terms, series = read_vsop(opts.vsop)
    lam = mean_longitudes(terms, series)
    fit_rows = read_table(opts.fit)
    check_rows = [read_table(path) for path in opts.check]

    # The fitting dates must be none of the test dates.
    test_dates = sorted({row[1] for rows in check_rows for row in rows})
    nearest = math.inf
    for _, jd, _, _, _ in fit_rows:
        for other in test_dates:
            nearest = min(nearest, abs(jd - other))
    if nearest <= SAME_DATE:
        sys.exit("a fitting date is one of the test dates")
    print("fitting dates: %d rows; nearest test date %.2f days away" % (len(fit_rows), nearest))

    header = open(opts.fit).readline().strip()
    if not header.startswith("# swetest"):
        sys.exit("%s does not start with the command that made it" % opts.fit)

    out_terms = []
    coords = []
    spans = []
    for name, planet in PLANETS:
        rows = residuals(fit_rows, terms, series, name, planet)
        fit = [r for k, r in enumerate(rows) if k % HOLD_OUT != HOLD_OUT - 1]
        check = [r for k, r in enumerate(rows) if k % HOLD_OUT == HOLD_OUT - 1]
        if not fit or not check:
            sys.exit("no %s rows" % name)
        spans.append((rows[0][0], rows[-1][0]))
        print(name)
        for comp in range(3):
            print("  %s (%s)" % (COORDS[comp], UNITS[comp]))
            chosen, coef = fit_coordinate(fit, check, comp, lam, print)
            first = len(out_terms)
            poly = [0.0, 0.0, 0.0]
            if coef is not None:
                poly = coef[:3]
                for k, mult in enumerate(chosen):
                    phase, freq = argument(mult, lam)
                    c0, c1, s0, s1 = coef[3 + 4 * k:7 + 4 * k]
                    out_terms.append((name_of(mult), phase, freq, c0, c1, s0, s1))
            coords.append((name, COORDS[comp], poly, first, len(out_terms) - first))
    start = min(s for s, _ in spans)
    end = max(e for _, e in spans)

    g = "%.10g"
    lines = [
        "// Generated by tools/plan404gen/plan404vsopfix.py from swetest positions in "
        "tests/plan404/fixtures/uranus_neptune_fit.txt and the VSOP87 tables of "
        "plan404/generated/p404_vsop87_data.cpp; do not edit.",
        "// Fitting table made by: %s" % header[2:],
        '#include "p404_vsopfix_data.h"',
        "",
        "namespace p404 {",
        "",
        "// Fitted span (first and last fitting date) and fade length, Julian",
        "// centuries TT from J2000.",
        "const double kVsopFixStart = %s;" % ("%.15g" % start),
        "const double kVsopFixEnd = %s;" % ("%.15g" % end),
        "const double kVsopFixFade = %s;" % (g % FADE_CENTURIES),
        "",
        "// Argument (mean longitudes of Jupiter J, Saturn S, Uranus U, Neptune N):",
        "// phase (rad), rate (rad per century), then c0, c1, s0, s1.",
        "const VsopFixTerm kVsopFixTerms[%d] = {" % len(out_terms),
    ]
    for label, phase, freq, c0, c1, s0, s1 in out_terms:
        lines.append("    {%s, %s, %s, %s, %s, %s},  // %s"
                     % tuple([g % v for v in (phase, freq, c0, c1, s0, s1)] + [label]))
    lines += ["};", "", "// Uranus, Neptune; longitude and latitude (arcsec), radius (1e-6 AU).",
              "const VsopFixCoord kVsopFixCoords[2][3] = {"]
    for p, (name, _) in enumerate(PLANETS):
        lines.append("    {  // %s" % name.lower())
        for comp in range(3):
            _, label, poly, first, count = coords[p * 3 + comp]
            lines.append("        {{%s, %s, %s}, %d, %d},  // %s"
                         % (g % poly[0], g % poly[1], g % poly[2], first, count, label))
        lines.append("    },")
    lines += ["};", "", "}  // namespace p404", ""]
    os.makedirs(os.path.dirname(os.path.abspath(opts.out)), exist_ok=True)
    with open(opts.out, "w") as f:
        f.write("\n".join(lines))
    print("wrote %s: %d terms" % (opts.out, len(out_terms)))


if __name__ == "__main__":
    main()
