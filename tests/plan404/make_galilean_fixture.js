// Reference positions of Jupiter's Galilean moons from npm astronomy-engine
// (its JupiterMoons, Lainey's L1.2 theory): jovicentric, geometric, J2000
// mean equator and equinox (EQJ), astronomical units, at Terrestrial Time.
// Run by make_fixtures.sh with the package's folder as the argument:
//   node make_galilean_fixture.js /tmp/astro/node_modules/astronomy-engine
'use strict';
const path = require('path');
const dir = process.argv[2];
const A = require(dir);
const version = require(path.join(dir, 'package.json')).version;
const count = 300, first = 2415020.5, step = 243.49;  // 1900-2100
const out = [];
out.push(`# node make_galilean_fixture.js (astronomy-engine ${version}): ${count} dates TT from JD ${first} every ${step} days`);
out.push('# name jd_tt x y z (AU, jovicentric, geometric, J2000 equator)');
const names = ['Io', 'Europa', 'Ganymede', 'Callisto'];
for (let k = 0; k < count; ++k) {
    const jd = first + k * step;
    const moons = A.JupiterMoons(A.AstroTime.FromTerrestrialTime(jd - 2451545.0));
    [moons.io, moons.europa, moons.ganymede, moons.callisto].forEach((m, i) => {
        out.push(`${names[i]} ${jd.toFixed(5)} ${m.x.toExponential(12)} ${m.y.toExponential(12)} ${m.z.toExponential(12)}`);
    });
}
process.stdout.write(out.join('\n') + '\n');
