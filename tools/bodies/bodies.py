#!/usr/bin/python3
"""The solar-system data of Halcyra.

  bodies.py xml SSYSTEM_MAJOR.ini PLAN404.h OUT.xml
      data/bodies.xml: the Sun, the planets, the Moon and the large moons
      with radii, flattening, rotation and tilt from Debian stellarium-data's
      ssystem_major.ini, the theory and satellite numbers and the parents'
      radii from our plan404.h.
  bodies.py textures SSYSTEM_MAJOR.ini STELLARIUM_TEXTURES XPLANET_IMAGES COPYRIGHTS OUT_DIR
      the maps of the bodies converted to 8-bit RGB into OUT_DIR, and
      OUT_DIR/TEXTURES.txt naming each file's source and licence from the
      packages' copyright files (COPYRIGHTS: stellarium's and xplanet's,
      separated by a comma).

How the values come out right through the program's reader:
  - Every entry's Epoch is "1999 12 31.0": the reader adds one day to the
    epoch's day count, so this is day 1.0, for which it moves no element;
    the elements written are those of day count 0 (JD 2451543.5).
  - Rates (dN, dM, ...) are written per 2191500 days (the reader's factor).
  - A moon's SemiMajorAxis (km) comes after its parent, so the reader
    divides it by the parent's radius: the Kepler orbit is in parent radii,
    the unit of the satellite theories. The four parents of plan404's
    satellite theories get plan404's radii, the Earth 6378.137 km (the
    Moon's factor).
  - A moon of a parent other than the Earth has its node and perihelion
    cleared when OrbitalPeriod is non-zero, and its mean motion set to
    360 / RotationPeriod: the Kepler moon therefore gets no OrbitalPeriod and
    its orbital period in days as RotationPeriod (its spin then runs at 24
    times that period), while the moons placed by a theory keep their
    rotation periods in hours.
  - Obliquities are the tilt magnitudes (stellarium's signs follow its own
    frames).
"""
import math
import os
import re
import shutil
import subprocess
import sys

DAY0 = 2451543.5  # JD of day count 0

# Table order: the program relies on 2 Earth, 3 Mars, 5 Saturn, 6 Uranus,
# 9 Moon. (section, i404, iJupiter, iSaturn, iMars)
BODIES = [
    ('sun', 0, 0, 0, 0), ('mercury', 1, 0, 0, 0), ('earth', 3, 0, 0, 0), ('mars', 4, 0, 0, 0),
    ('jupiter', 5, 0, 0, 0), ('saturn', 6, 0, 0, 0), ('uranus', 7, 0, 0, 0), ('neptune', 8, 0, 0, 0),
    ('venus', 2, 0, 0, 0), ('moon', 10, 0, 0, 0),
    ('io', 0, 1, 0, 0), ('europa', 0, 2, 0, 0), ('ganymede', 0, 3, 0, 0), ('callisto', 0, 4, 0, 0),
    ('mimas', 0, 0, 1, 0), ('enceladus', 0, 0, 2, 0), ('tethys', 0, 0, 3, 0), ('dione', 0, 0, 4, 0),
    ('rhea', 0, 0, 5, 0), ('titan', 0, 0, 6, 0), ('hyperion', 0, 0, 7, 0), ('iapetus', 0, 0, 8, 0),
    ('phobos', 0, 0, 0, 1), ('deimos', 0, 0, 0, 2),
    ('miranda', 0, 0, 0, 3), ('ariel', 0, 0, 0, 4), ('umbriel', 0, 0, 0, 5), ('titania', 0, 0, 0, 6),
    ('oberon', 0, 0, 0, 7),
    ('triton', 0, 0, 0, 0),  # Kepler orbit from its elements
]

# Textures: body -> (base, second, third); the Earth takes the three-texture
# shader with the xplanet day and night maps and stellarium's clouds.
EARTH_TEXTURES = ('earth.jpg', 'night.jpg', 'earth-clouds.png')


def read_ini(path):
    sections, current = {}, None
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in '#;':
                continue
            m = re.match(r'^\[(.+)\]$', line)
            if m:
                current = sections.setdefault(m.group(1), {})
                continue
            if '=' in line and current is not None:
                key, value = line.split('=', 1)
                current[key.strip()] = value.split('#')[0].strip()
    return sections


def plan404_radii(path):
    text = open(path).read()
    out = {}
    for name in ('JUPITER', 'SATURN', 'MARS', 'URANUS'):
        out[name.lower()] = float(re.search(r'#define PLAN404_%s_RADIUS_KM ([0-9.]+)' % name, text).group(1))
    out['au'] = float(re.search(r'#define PLAN404_AU_KM ([0-9.]+)', text).group(1))
    return out


def fmt(x):
    text = '%.10g' % x
    return '0' if text == '-0' else text


def texture_of(section, values):
    tex = values.get('tex_map', '').split()[0] if values.get('tex_map') else ''
    if section == 'moon':
        tex = 'moon.png'
    if not tex or tex == 'lune.png':
        return ''
    return os.path.splitext(tex)[0] + '.png'


def entry(section, values, i404, ijup, isat, imars, radii):
    name = values.get('name', section.capitalize())
    parent = values.get('parent', '')
    if parent in ('none', 'Sun'):
        parent = ''
    radius = float(values.get('radius', 0))
    if section in radii:
        radius = radii[section]
    if section == 'earth':
        radius = 6378.137
    keys = [('Name', name)]
    if parent:
        keys.append(('parent', parent))
    keys += [('radius', fmt(radius)), ('oblatness', fmt(float(values.get('oblateness', 0)))),
             ('Epoch', '1999 12 31.0')]
    rot = abs(float(values.get('rot_periode', 0)))
    keys.append(('Obliquity', fmt(abs(float(values.get('rot_obliquity', 0))))))
    keys.append(('RotationOffset', fmt(float(values.get('rot_rotation_offset', 0)))))
    if section == 'triton':
        period = float(values['orbit_Period'])
        n = 360.0 / period
        node = float(values['orbit_AscendingNode'])
        peri = float(values['orbit_LongOfPericenter'])
        mean = float(values['orbit_MeanLongitude']) - peri - n * (float(values['orbit_Epoch']) - DAY0)
        keys += [('SemiMajorAxis', fmt(float(values['orbit_SemiMajorAxis']))),
                 ('Eccentricity', fmt(float(values['orbit_Eccentricity']))),
                 ('Inclinaison', fmt(float(values['orbit_Inclination']))),
                 ('AscendingNode', fmt(node)), ('Perihelion', fmt((peri - node) % 360.0)),
                 ('MeanAnomaly', fmt(mean % 360.0)), ('RotationPeriod', fmt(period))]
    else:
        if rot:
            keys.append(('RotationPeriod', fmt(rot)))
        if parent:
            keys.append(('OrbitalPeriod', fmt(float(values.get('orbit_visualization_period', 0) or 0))))
    if 'absolute_magnitude' in values:
        keys.append(('MagAbs', fmt(float(values['absolute_magnitude']))))
    if section == 'earth':
        keys += [('tex0', EARTH_TEXTURES[0]), ('tex1', EARTH_TEXTURES[1]), ('tex2', EARTH_TEXTURES[2])]
    else:
        tex = texture_of(section, values)
        if tex:
            keys.append(('Texture', tex))
    keys += [('Ambient', '202020'), ('Diffuse', 'ffffff'), ('Specular', '000000' if section != 'earth' else '404040'),
             ('Shininess', '10'), ('Strength', '0' if section != 'earth' else '64')]
    for key, value in (('i404', i404), ('iJupiter', ijup), ('iSaturn', isat), ('iMars', imars)):
        if value:
            keys.append((key, str(value)))
    return '<entry>\n' + ''.join('  <%s>%s</%s>\n' % (k, v, k) for k, v in keys) + '</entry>\n'


def make_xml(ini_path, plan404_path, out_path):
    ini = read_ini(ini_path)
    radii = plan404_radii(plan404_path)
    out = ['<?xml version="1.0"?>\n',
           '<!-- Made by tools/bodies/bodies.py from stellarium-data ssystem_major.ini and plan404.h. -->\n',
           '<bodies>\n']
    for section, i404, ijup, isat, imars in BODIES:
        out.append(entry(section, ini[section], i404, ijup, isat, imars, radii))
    out.append('</bodies>\n')
    with open(out_path, 'w') as f:
        f.write(''.join(out))


# Where each stellarium map comes from: the section of its copyright file.
CREDITS = {
    'earth-clouds.png': '4.13', 'moon.png': '4.4', 'saturn.png': '4.5a', 'jupiter.png': '4.5b',
    'venus.png': '4.5c', 'triton.png': '4.5c', 'iapetus.png': '4.5c', 'mercury.png': '4.5d',
    'europa.png': '4.5e', 'io.png': '4.5e', 'callisto.png': '4.5e', 'ganymede.png': '4.5f',
    'tethys.png': '4.5g', 'dione.png': '4.5g', 'rhea.png': '4.5g', 'enceladus.png': '4.5g', 'mimas.png': '4.5g',
    'hyperion.png': '4.5h', 'sun.png': '4.1',
}


def section_text(copyright_text, number):
    lines = copyright_text.split('\n')
    start = next(i for i, l in enumerate(lines) if re.match(r'^\s*%s\s' % re.escape(number), l))
    out = [lines[start].strip()]
    for l in lines[start + 1:]:
        if re.match(r'^\s*\d+\.\d+[a-z]?\s', l) or l.strip() == '.':
            break
        out.append(l.strip())
    return ' '.join(out)


def make_textures(ini_path, tex_dir, xplanet_dir, copyrights, out_dir):
    ini = read_ini(ini_path)
    stellarium_copyright, xplanet_copyright = copyrights.split(',')
    st_text = open(stellarium_copyright, encoding='utf-8', errors='replace').read()
    xp_text = open(xplanet_copyright, encoding='utf-8', errors='replace').read()
    os.makedirs(out_dir, exist_ok=True)
    wanted = {}
    for section, *_ in BODIES:
        tex = texture_of(section, ini[section])
        if tex:
            wanted[tex] = os.path.join(tex_dir, tex)
    wanted['earth-clouds.png'] = os.path.join(tex_dir, 'earth-clouds.png')
    listing = ['# Made by tools/bodies/bodies.py: the maps in media/, their sources and licences.\n']
    for name in sorted(wanted):
        convert(wanted[name], os.path.join(out_dir, name))
        section = CREDITS.get(name, '4.5')
        listing.append('%s: stellarium-data textures/%s; %s\n' % (name, name, section_text(st_text, section)))
    # earth.jpg itself is copied by the program's build; the sun clock's
    # maps are the same two images under its names.
    for name, source in (('night.jpg', 'night.jpg'), ('earthmap.jpg', 'earth.jpg'), ('earthnight.jpg', 'night.jpg')):
        convert(os.path.join(xplanet_dir, source), os.path.join(out_dir, name))
        listing.append('%s: xplanet-images %s; %s\n' % (name, source, xplanet_credit(xp_text)))
    with open(os.path.join(out_dir, 'TEXTURES.txt'), 'w') as f:
        f.write(''.join(listing))


def xplanet_credit(text):
    m = re.search(r'(NASA[^\n]*(?:\n[^\n]+){0,3})', text)
    return ' '.join(m.group(1).split()) if m else 'see /usr/share/doc/xplanet-images/copyright'


def convert(src, dst):
    """8-bit RGB without alpha (uranus.png is 16-bit)."""
    if dst.endswith('.jpg'):
        subprocess.run(['convert', src, '-strip', '-colorspace', 'sRGB', '-type', 'TrueColor', dst], check=True)
    else:
        subprocess.run(['convert', src, '-strip', '-alpha', 'off', '-depth', '8', 'PNG24:' + dst], check=True)


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == 'xml':
        make_xml(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 7 and sys.argv[1] == 'textures':
        make_textures(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
    else:
        sys.exit(__doc__)
