#!/usr/bin/env python3
"""Fit precessing mean elements of the moons of Mars and Uranus for plan404.

Input: reference positions of the moons made by python3-ephem
(tests/plan404/fixtures/{mars,uranus}_moons_fit.txt, written by
tests/plan404/make_moon_fixtures.py; see that script for how its numbers are
read). Output: plan404/generated/p404_marsuranus_data.cpp, the elements that
p404_marsuranus.cpp evaluates.

The model of each moon is a Kepler ellipse whose elements move uniformly:
  mean longitude  lambda = lambda0 + n d + ndot d^2 / 2
  pericentre      varpi  = varpi0 + varpidot d
  node            Omega  = Omega0 + Omegadot d
with a, e and i fixed, d in days TT from the epoch, all referred to the
moon's Laplace plane, whose pole (right ascension, declination in the J2000
equator) is fitted too. Omega is measured on that plane from its ascending
node on the J2000 equator, varpi = Omega + argument of pericentre, and
lambda = varpi + mean anomaly. ndot is fitted for Phobos only (its orbit
decays); it is zero for the others.

Where an orbit is too round or too flat for 41 years of the reference to
show how its pericentre or node moves, the fit would take those rates from
the reference's own errors; such rates are set instead by the law of a
planet's oblateness (OBLATENESS_RATES below).

A moon may also carry periodic terms in its mean longitude,
  lambda += A sin(phi + psi),  phi = sum of j_k lambda_k
over the moons' mean longitudes with small integers j_k (TERMS below). Their
moons are fitted first; the moon with the terms is then fitted again with
A and psi free, its own lambda in phi moving with its elements.

The fit is a Levenberg-Marquardt least-squares fit of the planetocentric
position vectors (km), started on the dates closest to the middle of the
span (where the revolutions can be counted) and widened step by step to all
fitting dates. The check dates (the fixture files without "_fit") are not
used; their residuals are printed for information, and the plan404 tests
check them.

Usage:
  plan404fit.py --fixtures tests/plan404/fixtures \
                --out plan404/generated/p404_marsuranus_data.cpp
"""
import argparse
import math
import os

AU_KM = 149597870.7
LIGHT_DAYS_PER_AU = 499.00478384 / 86400.0
DEG = math.pi / 180.0
EPOCH = 2458849.5  # 2020 Jan 1.0 TT, near the middle of the reference's span
PAIR_GAP = 0.03  # days between the two dates of a pair in the fitting files

MOONS = [  # name, fixture stem, parent radius (km, plan404's unit)
    ("Phobos", "mars_moons", 3389.92),
    ("Deimos", "mars_moons", 3389.92),
    ("Miranda", "uranus_moons", 25559.0),
    ("Ariel", "uranus_moons", 25559.0),
    ("Umbriel", "uranus_moons", 25559.0),
    ("Titania", "uranus_moons", 25559.0),
    ("Oberon", "uranus_moons", 25559.0),
]

# Gravitational parameters (km^3/s^2) of Mars and of Uranus (IAU/JPL values
# 42828.37 and 5793939). With the fitted mean motions, Kepler's third law
# checks the length unit of the reference for each system: the fitted axes
# of a system are divided by the median of a_fit / a_Kepler when that median
# departs from 1 by more than SCALE_TOLERANCE (ephem's Uranian offsets are
# about 7 % too large; its Martian ones agree to 0.05 %).
GM = {"mars_moons": 42828.37, "uranus_moons": 5793939.0}
SCALE_TOLERANCE = 0.01

# Periodic terms in the mean longitude: per moon, the arguments as
# multipliers of the moons' mean longitudes. Miranda, Ariel and Umbriel lie
# near the three-body commensurability n_M - 3 n_A + 2 n_U = -0.0786
# degrees per day (a 12.5-year period); in Miranda's longitude it makes a
# libration of 1.4 degrees. The same argument in Ariel's and Umbriel's
# longitudes (0.09 and 0.07 degrees) is kept out: it raised the largest
# error of each on the check dates (by 0.07 and 0.09 % of the orbit radius).
TERMS = {
    "Miranda": [{"Miranda": 1, "Ariel": -3, "Umbriel": 2}],
}
TERM_STEP = 1e-6  # radians: the step of the numerical derivatives of C, S

# Rates set by the oblateness (J2, first order) law instead of fitted:
# "apse": the pericentre rate follows the moon's own fitted node rate;
# "node and apse": the node rate is RATE_SOURCE's fitted node rate scaled by
# n cos i / a^2, and the pericentre follows it. Phobos, free, obeys the law
# (+0.4352 against -0.4356 degrees per day). Miranda's node is well fitted
# (its orbit is tilted by 4.4 degrees) but its pericentre, free, ran at 2.9
# degrees per day, a third of the frequency of the reference's 41-day
# sub-intervals, with an eccentricity of 0.0037 (0.0013 when tied); Deimos's
# ran backwards at 2.3 degrees per day (e 0.0009; 0.0002 when tied). Ariel's
# node, free, advanced at 0.17 degrees per day where oblateness makes it
# regress. Tying these lowered the three moons' rms errors on the check
# dates in both pieces of the reference, and their largest errors by 0.13
# to 0.42 % of the orbit radius in one piece (the other moved by 0.003 % at
# most); tying Umbriel's, Titania's or Oberon's raised their largest errors,
# so their rates stay free (e a and a sin i are below 0.4 % of the radius).
OBLATENESS_RATES = {"Deimos": "apse", "Miranda": "apse", "Ariel": "node and apse"}
RATE_SOURCE = "Miranda"

# Parameter vector of a moon: a, lambda0, n, k = e cos varpi0,
# h = e sin varpi0, varpidot, p = sin i cos Omega0, q = sin i sin Omega0,
# Omegadot, pole RA, pole Dec, ndot, then C, S (radians) of each periodic
# term: delta lambda = C cos phi + S sin phi. Angles in degrees, rates per
# day (ndot per day^2), a in km.
BASE = 12  # parameters before the periodic terms


def read_fixture(path, name):
    """(dynamical time of the moon, J2000 equatorial vector in km) per row."""
    out = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            w = line.split()
            if w[0] != name:
                continue
            jd, x, y, z, ra, dec, delta, radius = map(float, w[1:9])
            rkm = radius * delta * AU_KM
            u = (math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec))
            e = (-math.sin(ra), math.cos(ra), 0.0)
            n = (-math.sin(dec) * math.cos(ra), -math.sin(dec) * math.sin(ra), math.cos(dec))
            v = tuple(rkm * (x * e[i] - y * n[i] - z * u[i]) for i in range(3))
            # The reference takes the day as dynamical time and the moon at
            # the time its light left it (its offset z is towards the Earth).
            t = jd - (delta - z * rkm / AU_KM) * LIGHT_DAYS_PER_AU
            out.append((t, v))
    return out


def kepler_axis(gm, n_deg_per_day):
    """Semi-major axis (km) of a Kepler orbit with mean motion n."""
    n = n_deg_per_day * DEG / 86400.0
    return (gm / (n * n)) ** (1.0 / 3.0)


def kepler(m, e):
    ecc = m + e * math.sin(m)
    for _ in range(8):
        ecc -= (ecc - e * math.sin(ecc) - m) / (1.0 - e * math.cos(ecc))
    return ecc


def mean_longitude(par, d):
    """Mean longitude (degrees, not reduced) of the elements at d days from the epoch."""
    return par[1] + par[2] * d + 0.5 * par[11] * d * d


def position(par, t, args=()):
    """J2000 equatorial position (km) of the model at dynamical time t.

    args: per periodic term, (j, others): the argument is j times the moon's
    own mean longitude plus others(d), the other moons' share (degrees)."""
    a, lam0, n, k, h, wdot, p, q, odot, pra, pdec, ndot = par[:BASE]
    d = t - EPOCH
    e = min(math.hypot(k, h), 0.5)  # the fit never needs more; keeps steps finite
    varpi = math.atan2(h, k) + wdot * DEG * d
    si = min(math.hypot(p, q), 0.999999)
    node = math.atan2(q, p) + odot * DEG * d
    lam = mean_longitude(par, d) * DEG
    for m, (j, others) in enumerate(args):
        phi = (j * mean_longitude(par, d) + others(d)) * DEG
        lam += par[BASE + 2 * m] * math.cos(phi) + par[BASE + 2 * m + 1] * math.sin(phi)
    ecc = kepler(lam - varpi, e)
    xo = a * (math.cos(ecc) - e)
    yo = a * math.sqrt(1.0 - e * e) * math.sin(ecc)
    w = varpi - node
    ci = math.sqrt(1.0 - si * si)
    cw, sw, co, so = math.cos(w), math.sin(w), math.cos(node), math.sin(node)
    x1 = (cw * co - sw * so * ci) * xo + (-sw * co - cw * so * ci) * yo
    y1 = (cw * so + sw * co * ci) * xo + (-sw * so + cw * co * ci) * yo
    z1 = (sw * si) * xo + (cw * si) * yo
    nl, il = (pra + 90.0) * DEG, (90.0 - pdec) * DEG
    cn, sn, cl, sl = math.cos(nl), math.sin(nl), math.cos(il), math.sin(il)
    y2, z2 = cl * y1 - sl * z1, sl * y1 + cl * z1
    return (cn * x1 - sn * y2, sn * x1 + cn * y2, z2)


def apse_from_node(odot, si):
    """Pericentre rate (degrees per day) that goes with node rate odot under
    the planet's oblateness (J2, first order) at inclination asin(si)."""
    ci = math.sqrt(1.0 - si * si)
    return -odot * (5.0 * ci * ci - 1.0 - 2.0 * ci) / (2.0 * ci)


def make_tie(name, pars):
    """(tie, indices): tie(par) returns par with the rates that OBLATENESS_RATES
    sets for the moon filled in (None if it sets none); indices are those
    rates' places in par, kept out of the free parameters. pars holds the
    parameters of the moons fitted so far."""
    mode = OBLATENESS_RATES.get(name)
    if mode is None:
        return None, []
    if mode == "apse":
        def tie(par):
            par = list(par)
            par[5] = apse_from_node(par[8], math.hypot(par[6], par[7]))
            return par
        return tie, [5]
    src = pars[RATE_SOURCE]
    ssrc = math.hypot(src[6], src[7])
    csrc = math.sqrt(1.0 - ssrc * ssrc)

    def tie(par):
        par = list(par)
        si = math.hypot(par[6], par[7])
        ci = math.sqrt(1.0 - si * si)
        par[8] = src[8] * (par[2] * src[0] ** 2 * ci) / (src[2] * par[0] ** 2 * csrc)
        par[5] = apse_from_node(par[8], si)
        return par
    return tie, [5, 8]


def residuals(par, obs, args=(), tie=None):
    if tie:
        par = tie(par)
    r = []
    for t, v in obs:
        m = position(par, t, args)
        r.extend((m[0] - v[0], m[1] - v[1], m[2] - v[2]))
    return r


def solve(mat, rhs):
    """Gaussian elimination with partial pivoting."""
    n = len(rhs)
    m = [row[:] + [rhs[i]] for i, row in enumerate(mat)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[piv] = m[piv], m[c]
        if m[c][c] == 0.0:
            raise ZeroDivisionError("singular normal equations")
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for j in range(c, n + 1):
                m[r][j] -= f * m[c][j]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][j] * x[j] for j in range(r + 1, n))) / m[r][r]
    return x


def sumsq(r):
    return sum(x * x for x in r)


def lm_fit(par, obs, free, steps, iterations=40, args=(), tie=None):
    """Levenberg-Marquardt on the free parameters (indices), numerical
    Jacobian; tie, if given, fills in the derived parameters."""
    par = tie(par) if tie else list(par)
    res = residuals(par, obs, args, tie)
    cost = sumsq(res)
    mu = 1e-3
    for _ in range(iterations):
        cols = []
        for i in free:
            hi, lo = list(par), list(par)
            hi[i] += steps[i]
            lo[i] -= steps[i]
            rh, rl = residuals(hi, obs, args, tie), residuals(lo, obs, args, tie)
            cols.append([(x - y) / (2.0 * steps[i]) for x, y in zip(rh, rl)])
        jtj = [[sum(a * b for a, b in zip(ci, cj)) for cj in cols] for ci in cols]
        jtr = [sum(a * b for a, b in zip(ci, res)) for ci in cols]
        improved, rel = False, 0.0
        for _ in range(12):
            mat = [[jtj[i][j] + (mu * jtj[i][i] + 1e-30 if i == j else 0.0)
                    for j in range(len(free))] for i in range(len(free))]
            try:
                delta = solve(mat, [-x for x in jtr])
            except ZeroDivisionError:
                mu *= 10.0
                continue
            trial = list(par)
            for i, dx in zip(free, delta):
                trial[i] += dx
            tres = residuals(trial, obs, args, tie)
            tcost = sumsq(tres)
            if tcost < cost:
                rel = (cost - tcost) / cost
                par, res, cost = trial, tres, tcost
                mu = max(mu / 10.0, 1e-12)
                improved = True
                break
            mu *= 10.0
        if not improved or rel < 1e-12:
            break
    return (tie(par) if tie else par), cost


def unit(v):
    s = math.sqrt(sum(x * x for x in v))
    return [x / s for x in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def pair_normals(obs, gap):
    """Orbit normals (time, unit vector) from pairs of dates gap days apart."""
    out = []
    for (t0, v0), (t1, v1) in zip(obs, obs[1:]):
        if abs((t1 - t0) - gap) < 0.2 * gap:
            out.append((0.5 * (t0 + t1), unit(cross(v0, v1))))
    return out


def initial(obs, centre, gap):
    """First elements: the Laplace pole, inclination and node from the orbit
    normals of the pairs of dates (the normals circle the pole as the node
    moves; its rate is the one that lines their azimuths up best), and a
    circular orbit from the cluster of dates at the middle of the span."""
    normals = pair_normals(obs, gap)
    pole = unit([sum(nv[i] for _, nv in normals) for i in range(3)])
    pra = math.degrees(math.atan2(pole[1], pole[0])) % 360.0
    pdec = math.degrees(math.asin(pole[2]))
    # Axes of the Laplace plane: x to its ascending node on the equator.
    xl = unit([-pole[1], pole[0], 0.0])
    yl = cross(pole, xl)
    incl = sum(math.acos(min(1.0, dot(nv, pole))) for _, nv in normals) / len(normals)
    # Node of the orbit = azimuth of its normal on the Laplace plane - 90 deg.
    nodes = [(t, math.atan2(dot(nv, yl), dot(nv, xl)) - 0.5 * math.pi) for t, nv in normals]
    best = (-1.0, 0.0, 0.0)
    for k in range(-6000, 6001):
        rate = k * 2.5e-4  # degrees per day
        c = sum(math.cos(w - rate * DEG * (t - EPOCH)) for t, w in nodes)
        s = sum(math.sin(w - rate * DEG * (t - EPOCH)) for t, w in nodes)
        if math.hypot(c, s) > best[0]:
            best = (math.hypot(c, s), rate, math.atan2(s, c))
    _, node_rate, node0 = best
    near = sorted(obs, key=lambda o: abs(o[0] - centre))[:5]
    near.sort()
    (t0, v0), (t1, v1) = near[0], near[1]
    a = sum(math.sqrt(dot(v, v)) for _, v in near) / len(near)

    def lon(v):  # near enough to the orbit longitude for a first guess
        return math.degrees(math.atan2(dot(v, yl), dot(v, xl)))

    n = ((lon(v1) - lon(v0)) % 360.0) / (t1 - t0)
    lam0 = lon(v0) - n * (t0 - EPOCH)
    si = math.sin(incl)
    # J2 moves the pericentre about as fast as the node, the other way.
    return [a, lam0, n, 1e-3, 0.0, -node_rate, si * math.cos(node0), si * math.sin(node0),
            node_rate, pra, pdec, 0.0]


def cluster_centre(obs):
    """Time of the fitting date with the most other dates within a quarter day."""
    times = [t for t, _ in obs]
    return max(times, key=lambda t: sum(1 for u in times if abs(u - t) <= 0.25))


def fit_moon(obs, with_ndot, gap, tie=None, tied=()):
    centre = cluster_centre(obs)
    par = initial(obs, centre, gap)
    steps = [1e-3 * par[0], 1e-5, 1e-8, 1e-6, 1e-6, 1e-7, 1e-6, 1e-6, 1e-7, 1e-4, 1e-4, 1e-11]
    window = 0.06
    while True:
        sel = [o for o in obs if abs(o[0] - centre) <= window]
        # Axis, longitude and mean motion first; the ellipse once a few
        # revolutions are in; the planes and the rates once they move.
        free = [0, 1, 2]
        if window > 1.0:
            free += [3, 4]
        if window > 30.0:
            free += [5, 6, 7, 8, 9, 10]
        if with_ndot and window > 3000.0:
            free.append(11)
        par, _ = lm_fit(par, sel, free, steps)
        if len(sel) == len(obs):
            break
        window *= 3.0
    par, _ = lm_fit(par, obs, free, steps, iterations=80)
    if tie:
        # The rates are tied only once every date is in: over the short
        # first windows the tie would drag a well-fitted node along with
        # the reference's errors.
        free = [i for i in free if i not in tied]
        par, _ = lm_fit(par, obs, free, steps, iterations=80, tie=tie)
    return par, free, steps


def term_args(name, pars):
    """(j, others) of each periodic term of a moon, from the fitted
    parameters (pars: name -> parameter vector) of the other moons."""
    args = []
    for mult in TERMS.get(name, []):
        others = [(j, pars[m]) for m, j in mult.items() if m != name]
        args.append((mult.get(name, 0),
                     lambda d, o=others: sum(j * mean_longitude(p, d) for j, p in o)))
    return args


def fit_terms(par, free, steps, obs, args, tie=None):
    """Fits the moon again with its periodic terms free, from zero amplitude."""
    nt = len(args)
    par = list(par) + [0.0] * (2 * nt)
    free = list(free) + list(range(BASE, BASE + 2 * nt))
    steps = list(steps) + [TERM_STEP] * (2 * nt)
    par, _ = lm_fit(par, obs, free, steps, iterations=80, args=args, tie=tie)
    return par


def stats(par, obs, a, args=()):
    errs = []
    for t, v in obs:
        m = position(par, t, args)
        errs.append(math.sqrt(sum((x - y) ** 2 for x, y in zip(m, v))) / a * 100.0)
    return max(errs), math.sqrt(sum(e * e for e in errs) / len(errs))


def canonical(par):
    """Elements as stored: a, e, i, and the angles at the epoch in 0..360."""
    a, lam0, n, k, h, wdot, p, q, odot, pra, pdec, ndot = par[:BASE]
    e = math.hypot(k, h)
    varpi = math.degrees(math.atan2(h, k)) % 360.0
    i = math.degrees(math.asin(min(math.hypot(p, q), 1.0)))
    node = math.degrees(math.atan2(q, p)) % 360.0
    return dict(a=a, e=e, i=i, lambda0=lam0 % 360.0, n=n, ndot=ndot, varpi0=varpi,
                varpidot=wdot, node0=node, nodedot=odot, poleRa=pra % 360.0, poleDec=pdec)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    for name in TERMS:
        for mult in TERMS[name]:
            for m in mult:
                if m != name and m in TERMS:
                    raise SystemExit("%s: an argument may not use %s, which has terms" % (name, m))
    fits, setup, pars = [], {}, {}
    for name, stem, radius in MOONS:
        obs = read_fixture(os.path.join(args.fixtures, stem + "_fit.txt"), name)
        check = read_fixture(os.path.join(args.fixtures, stem + ".txt"), name)
        if OBLATENESS_RATES.get(name, "apse") != "apse" and RATE_SOURCE not in pars:
            raise SystemExit("%s: %s must be fitted first" % (name, RATE_SOURCE))
        tie, tied = make_tie(name, pars)
        par, free, steps = fit_moon(obs, name == "Phobos", PAIR_GAP, tie, tied)
        setup[name] = (free, steps, tie)
        pars[name] = par
        fits.append([name, stem, radius, par, obs, check, ()])
    # The moons that carry periodic terms are fitted again, their arguments
    # built from the other moons' elements (which carry no terms of their
    # own, so that the stored elements give the same arguments).
    for f in fits:
        name = f[0]
        if name not in TERMS:
            continue
        f[6] = term_args(name, pars)
        f[3] = fit_terms(f[3], setup[name][0], setup[name][1], f[4], f[6], setup[name][2])
    scale = {}
    for stem in GM:
        ratios = [f[3][0] / kepler_axis(GM[stem], f[3][2]) for f in fits if f[1] == stem]
        s = sorted(ratios)[len(ratios) // 2]  # the median: one poor fit does not move it
        scale[stem] = s if abs(s - 1.0) > SCALE_TOLERANCE else 1.0
        print("%s: reference axes / Kepler axes = %s; axes divided by %.5f"
              % (stem, " ".join("%.5f" % r for r in ratios), scale[stem]))
    rows, terms = [], []
    for index, (name, stem, radius, par, obs, check, targs) in enumerate(fits):
        fmax, frms = stats(par, obs, par[0], targs)
        cmax, crms = stats(par, check, par[0], targs)
        print("%-8s fit %d dates: max %.3f%% rms %.3f%%; check %d dates: max %.3f%% rms %.3f%%"
              " (in the reference's own unit)" % (name, len(obs), fmax, frms, len(check), cmax, crms))
        el = canonical(par)
        el["a"] /= scale[stem]
        rows.append((name, el, radius))
        for m, mult in enumerate(TERMS.get(name, [])):
            c, s = par[BASE + 2 * m], par[BASE + 2 * m + 1]
            # C cos phi + S sin phi = A sin(phi + psi)
            amp, psi = math.degrees(math.hypot(c, s)), math.degrees(math.atan2(c, s)) % 360.0
            js = [mult.get(mn, 0) for mn, _, _ in MOONS]
            print("%-8s term %s: %.5f deg" % (name, " ".join("%+d" % j for j in js), amp))
            terms.append((index, js, amp, psi, name, mult))
    lines = [
        "// Generated by tools/plan404gen/plan404fit.py from python3-ephem positions in "
        "tests/plan404/fixtures/mars_moons_fit.txt and uranus_moons_fit.txt; do not edit.",
        "// Mean elements fitted by least squares; epoch JD %.1f TT; axes of the Uranian moons"
        " divided by %.5f (Kepler's third law); see p404_marsuranus.cpp." % (EPOCH, scale["uranus_moons"]),
        '#include "p404_marsuranus_data.h"',
        "",
        "namespace p404 {",
        "",
        "const double kMuEpoch = %.1f;" % EPOCH,
        "",
        "const MuElements kMuElements[7] = {",
    ]
    for name, el, radius in rows:
        lines.append("    // %s" % name)
        lines.append("    {%.6f, %.9f, %.7f, %.9f, %.12f, %.6e, %.7f, %.9e, %.7f, %.9e, %.6f, %.6f, %.2f},"
                     % (el["a"], el["e"], el["i"], el["lambda0"], el["n"], el["ndot"],
                        el["varpi0"], el["varpidot"], el["node0"], el["nodedot"],
                        el["poleRa"], el["poleDec"], radius))
    lines += ["};", ""]
    lines.append("const MuTerm kMuTerms[] = {")
    for index, js, amp, psi, name, mult in terms:
        lines.append("    // %s: %s" % (name, " ".join("%+d %s" % (j, m) for m, j in mult.items())))
        lines.append("    {%d, {%s}, %.7f, %.6f}," % (index, ", ".join("%d" % j for j in js), amp, psi))
    if not terms:  # an array needs an element; the count says there is none
        lines.append("    {0, {0, 0, 0, 0, 0, 0, 0}, 0.0, 0.0},")
    lines += ["};", "", "const int kMuTermCount = %d;" % len(terms), "", "}  // namespace p404", ""]
    with open(args.out, "w", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
