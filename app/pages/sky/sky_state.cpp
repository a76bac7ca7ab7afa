// The sky state: the one-second gate and the full computation of the
// bodies, the Moon and the comet catalogue.
#include "sky_state.h"

#include <math.h>
#include <string.h>

#include "astro_riseset.h"

namespace {

const f64 kOneDegree = 0.017453292519943278;
// Below this Sun-Moon separation the Moon is drawn as in a solar eclipse.
const f64 kEclipseSeparation = 0.02;
// The display magnitude of an object whose distances give no magnitude:
// fainter than any comet limit, so it is not drawn.
const f64 kUnknownMagnitude = 99.0;

// Phase function of the H, G system for minor planets.
f64 hgPhase(f64 g, f64 phaseAngle)
{
    f64 t = tan(fabs(phaseAngle) * 0.5);
    f64 phi1 = exp(-3.33 * pow(t, 0.63));
    f64 phi2 = exp(-1.87 * pow(t, 1.22));
    return (1.0 - g) * phi1 + g * phi2;
}

// A body whose distances give no phase (one without a theory sits at the
// Sun, r = 0) would carry an infinite magnitude to the screen: it is shown
// as unlit and too faint to draw instead.
void keepFinite(SkyPosition *p)
{
    if (!isfinite(p->magnitude))
        p->magnitude = kUnknownMagnitude;
    if (!isfinite(p->elongation))
        p->elongation = 0.0;
    if (!isfinite(p->illuminatedFraction))
        p->illuminatedFraction = 0.0;
}

} // namespace

void sky_InitState(SkyState *s)
{
    memset(s, 0, sizeof *s);
    s->moonPhaseAngleDrawn = -1000.0;
}

bool app_SkyUnchanged(SkyState *s, f64 day)
{
    if (day == 0.0)
        s->moonPhaseAngleDrawn = -1000.0;
    if (fabs(day - s->skyComputedDay) < SKY_ONE_SECOND) {
        s->skyUnchanged = 1;
        return true;
    }
    s->skyComputedDay = day;
    s->skyUnchanged = 0;
    return false;
}

// Comets: the total-magnitude law H + 5 log10 delta + 2.5 K log10 r with the
// absolute magnitude H and the slope parameter K of the comet element lines.
// Minor planets: the H, G law with the phase angle.
f64 sky_CometMagnitude(const OrbitElements *e, i32 kind, f64 r, f64 delta, f64 phaseAngle)
{
    r = fabs(r);
    delta = fabs(delta);
    f64 m;
    if (kind == SKY_KIND_MINOR_PLANET) {
        f64 phase = hgPhase(e->magAbs, phaseAngle);
        m = e->magLinear + 5.0 * log10(r * delta) - 2.5 * log10(phase);
    } else {
        m = e->magAbs + 5.0 * log10(delta) + 2.5 * e->magLinear * log10(r);
    }
    if (!isfinite(m))
        return kUnknownMagnitude;
    return m < 0.0 ? 0.0 : m;
}

bool app_ComputeSky(SkyState *s, const SkyInputs *in, u8 eclipseAware, f32 scale)
{
    (void)scale;
    f64 day = app_CurrentDay(in->clock);
    i32 count = in->bodyCount < SKY_MAX_BODIES ? in->bodyCount : SKY_MAX_BODIES;
    const OrbitElements *observer = (in->planet >= 0 && in->planet < count) ? in->bodies[in->planet] : nullptr;
    const SkyObserver &o = in->observer;
    s->siderealAngle = astro_SiderealAngle(0.0, o.longitude, day);
    if (app_SkyUnchanged(s, day))
        return true;
    if (!observer)
        return true;

    for (i32 i = 0; i < count; ++i)
        orbit_SkyPosition(in->bodies[i], &s->skyPositions[i], observer, o.longitude, o.latitude, o.altitude, day,
                          o.pressure, o.temperature, 100.0f, in->topocentric, in->refraction);
    const bool sunKnown = count > SKY_SUN_RECORD;
    const SkyPosition *sun = &s->skyPositions[SKY_SUN_RECORD];
    if (sunKnown) {
        for (i32 i = 0; i < count; ++i) {
            SkyPosition *p = &s->skyPositions[i];
            orbit_PhaseAndMagnitude(in->bodies[i], p->hourAngle, p->declination, p->distance, p->observerDistance,
                                    sun->hourAngle, sun->distance, &p->elongation, &p->illuminatedFraction,
                                    &p->magnitude);
            keepFinite(p);
        }
    }

    const bool onEarth = in->planet == SKY_SUN_RECORD && count > SKY_MOON_RECORD;
    if (onEarth) {
        const SkyPosition *moon = &s->skyPositions[SKY_MOON_RECORD];
        s->moonPhaseAngle = sun->hourAngle - moon->hourAngle;
        s->sunMoonSeparation =
            astro_AngularSeparation(moon->hourAngle, moon->declination, sun->hourAngle, sun->declination);
        // The lit fraction follows the separation of the two discs on the
        // sky; the hour-angle difference alone would ignore the declinations.
        s->moonIllumination = (1.0 - cos(s->sunMoonSeparation)) * 0.5;
    }

    if (in->cometCount > 0 && in->cometPositions && sunKnown) {
        i32 index = 0;
        for (OrbitElements *e = in->comets; e && index < in->cometCount; e = e->next, ++index) {
            SkyPosition *p = &in->cometPositions[index];
            orbit_SkyPosition(e, p, observer, o.longitude, o.latitude, o.altitude, day, o.pressure, o.temperature,
                              100.0f, false, false);
            if (p->altitude > 0.0) {
                f64 m;
                f64 phase =
                    orbit_PhaseAndMagnitude(e, p->hourAngle, p->declination, p->distance, p->observerDistance,
                                            sun->hourAngle, sun->distance, &p->elongation, &p->illuminatedFraction, &m);
                i32 kind = in->cometKinds ? in->cometKinds[index] : SKY_KIND_COMET;
                p->magnitude = sky_CometMagnitude(e, kind, p->distance, p->observerDistance, phase);
            }
        }
    }

    if (onEarth && fabs(s->moonPhaseAngle - s->moonPhaseAngleDrawn) > kOneDegree) {
        bool normal = eclipseAware && s->sunMoonSeparation >= kEclipseSeparation;
        bool waxing = sin(s->moonPhaseAngle) > 0.0;
        if (s->renderMoon)
            s->renderMoon(s->renderMoonContext, s->moonIllumination, s->sunMoonSeparation, waxing, normal);
        s->moonPhaseAngleDrawn = s->moonPhaseAngle;
    }
    return true;
}
