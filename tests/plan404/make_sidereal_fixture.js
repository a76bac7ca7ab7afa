// Reference mean sidereal time at Greenwich, IAU 1982 expression, from npm
// astronomia (its sidereal.mean, seconds of sidereal time, Universal Time
// input): 300 dates over 1900-2100 and 81 dates over -1000..3000. Run by
// make_fixtures.sh with the package's folder as the argument:
//   node make_sidereal_fixture.js /tmp/astro/node_modules/astronomia
'use strict';
const path = require('path');
const dir = process.argv[2];
const A = require(dir);
const version = require(path.join(dir, 'package.json')).version;
const out = [];
out.push(`# node make_sidereal_fixture.js (astronomia ${version}): sidereal.mean, UT input`);
out.push('# name jd_ut gmst_seconds');
const grids = [[300, 2415020.5, 243.49], [81, 1355818.5, 18262.5]];
for (const [count, first, step] of grids) {
    for (let k = 0; k < count; ++k) {
        const jd = first + k * step;
        out.push(`GMST ${jd.toFixed(5)} ${A.sidereal.mean(jd).toFixed(6)}`);
    }
}
process.stdout.write(out.join('\n') + '\n');
