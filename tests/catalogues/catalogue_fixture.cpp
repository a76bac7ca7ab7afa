// Builders of the small catalogue files the tests load.
#include "catalogue_fixture.h"

#include <string.h>

// Builds catalogue files in memory as byte vectors. Each builder starts from a 16-byte header,
// twelve filler bytes and a 4-byte record count, and then appends raw struct bytes through one
// helper. Values keep the byte order and struct layout of the machine running the tests.
static void put(std::vector<u8> &out, const void *p, size_t n)
{
    const u8 *b = (const u8 *)p;
    out.insert(out.end(), b, b + n);
}

static std::vector<u8> header(i32 count)
{
    std::vector<u8> out(12, 'h');
    put(out, &count, 4);
    return out;
}

std::vector<u8> fixture_StarFile(const std::vector<FixtureStar> &stars)
{
    std::vector<u8> out = header((i32)stars.size());
    for (const FixtureStar &s : stars) {
        StarRecord r;
        memset(&r, 0, sizeof r);
        // Shorter names end in the zeros set above; a name that fills the field is cut there and
        // has no terminator.
        memcpy(r.name, s.name, strlen(s.name) < sizeof r.name ? strlen(s.name) : sizeof r.name);
        r.spectral = s.letter;
        r.ra = s.ra;
        r.dec = s.dec;
        r.distance = 1.5f;
        r.magnitude = s.magnitude;
        put(out, &r, sizeof r);
    }
    return out;
}

std::vector<u8> fixture_ConstelFile(const std::vector<FixtureFigure> &figures)
{
    std::vector<u8> out = header((i32)figures.size());
    // Figures of 2 and 3 segments give the counts 2 and 3, the total 5, then five 4-byte segments.
    i32 total = 0;
    for (const FixtureFigure &f : figures) {
        u16 n = (u16)f.segments.size();
        put(out, &n, 2);
        total += n;
    }
    put(out, &total, 4);
    for (const FixtureFigure &f : figures)
        for (const StarSegment &s : f.segments)
            put(out, &s, 4);
    return out;
}

std::vector<u8> fixture_NebulaFile(const std::vector<NebulaRecord> &records)
{
    std::vector<u8> out = header((i32)records.size());
    for (const NebulaRecord &r : records)
        put(out, &r, sizeof r);
    return out;
}
