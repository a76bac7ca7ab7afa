// Element downloads and per-user files: the download addresses of the two
// element files and of the update-information file, the per-user file
// paths, and the conversion of the published one-line comet and minor-planet
// element files into comets.xml.
#ifndef HALCYRA_MPC_ELEMENTS_H
#define HALCYRA_MPC_ELEMENTS_H

#include "orq_types.h"

#include <stdio.h>

// Size of every address and path buffer.
#define MPC_PATH_SIZE 260

// The element server (with its scheme, "http://" or "https://"; without one
// "http://" is put before it) and the update server (a host for "ftp://").
// Their defaults are the build's settings; null restores a default.
void mpc_SetHosts(const char *elementHost, const char *updateHost);
const char *mpc_ElementHost(void);
const char *mpc_UpdateHost(void);

// The clock whose universal-time year names the minor-planet file
// (seconds since 1970-01-01 00:00 UTC); null restores the system's.
typedef i64 (*MpcClock)(void);
void mpc_SetClock(MpcClock clock);
// The Gregorian year of a time in seconds since 1970-01-01 00:00 UTC.
i32 mpc_UtcYear(i64 seconds);

// The addresses; 0, or -1 (out holds "") when the address does not fit.
i32 url_CometElements(char *out);
i32 url_MinorPlanetElements(char *out);
i32 url_UpdateInfo(char *out);

// The per-user files in the application-data folder + "/Morvane/Halcyra"
// (both folders created on the way, errors ignored), or in "." when there is
// no such folder; 0, or -1 (out holds "") when the path does not fit.
i32 path_UserPresets(char *out);
i32 path_UserLocations(char *out);
i32 path_UserBodies(char *out);
i32 path_UserComets(char *out);

// Converts the two element files into comets.xml at outPath and reloads the
// application's comet catalogue from it. The new file is written beside the
// old one and moved over it only when complete, so a failure leaves the old
// file and the catalogue as they were. 0 done; -1 when the new file cannot
// be created or written (the text files are then left in place).
i32 mpc_WriteElementsFile(const char *outPath, const char *minorPlanetText, const char *cometText);

// One entry per line of a comet or minor-planet element file to out, then
// the text file is deleted; nothing (and no deletion) when it cannot be
// opened. Blank and short lines give entries with empty and zero fields.
void mpc_ConvertComets(const char *textPath, FILE *out);
void mpc_ConvertMinorPlanets(const char *textPath, FILE *out);
// The entry of one line (without its line end) in either form.
void mpc_WriteCometEntry(const char *line, FILE *out);
void mpc_WriteMinorPlanetEntry(const char *line, FILE *out);

// Month or day of a packed-date character: '1'..'9' 1..9, 'A'.. 10..;
// anything else 0.
i32 mpc_PackedDigit(char c);

// A decimal number at the start of text (leading blanks skipped: an optional
// sign, digits, a point and digits, an exponent), stopping at the first
// character that does not belong to it; 0 when nothing is readable or the
// value is not finite. *end (when given) is set after what was read.
f64 mpc_ReadNumber(const char *text, const char **end);
// The same within the first length characters of text.
f64 mpc_ReadNumberIn(const char *text, size_t length);
// The whole part of x as an i32, clamped to the i32 range.
i32 mpc_ToInt(f64 x);

#endif
