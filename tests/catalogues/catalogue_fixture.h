// Small catalogue files written by the tests: star, constellation and
// deep-sky files built record by record.
#ifndef CATALOGUE_FIXTURE_H
#define CATALOGUE_FIXTURE_H

#include "nebula_catalogue.h"
#include "star_catalogue.h"
#include "test_files.h"

#include <string>
#include <vector>

struct FixtureStar {
    const char *name;
    char letter;
    f32 ra, dec; // radians
    f32 magnitude;
};

struct FixtureFigure {
    std::vector<StarSegment> segments;
};

// The bytes of a star file, a constellation file and a deep-sky file.
std::vector<u8> fixture_StarFile(const std::vector<FixtureStar> &stars);
std::vector<u8> fixture_ConstelFile(const std::vector<FixtureFigure> &figures);
std::vector<u8> fixture_NebulaFile(const std::vector<NebulaRecord> &records);

#endif
