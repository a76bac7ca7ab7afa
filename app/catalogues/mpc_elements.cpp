// Download addresses, per-user paths and the conversion of the published
// one-line element files into comets.xml.
#include "mpc_elements.h"

#include "comet_catalogue.h"
#include "fileio.h"
#include "location_preset.h"
#include "orq_log.h"
#include "orq_string.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef HALCYRA_ELEMENT_HOST
// Builds the download addresses and per-user paths, and turns downloaded fixed-column text into
// the XML that the comet catalogue loads. Each address or path handed out passes one fit check, so
// a caller gets the whole string or an empty one. A conversion runs from mpc_WriteElementsFile
// through a shared line reader to one entry writer per format, which cuts columns and parses
// numbers without reading past the line's end. The hosts and the clock are static state shared by
// the address functions, so they must be set before an address is asked for.
#define HALCYRA_ELEMENT_HOST "https://minorplanetcenter.net"
#endif
#ifndef HALCYRA_UPDATE_HOST
#define HALCYRA_UPDATE_HOST "ftp.morvane.com"
#endif

static char s_elementHost[MPC_PATH_SIZE] = HALCYRA_ELEMENT_HOST;
static char s_updateHost[MPC_PATH_SIZE] = HALCYRA_UPDATE_HOST;

void mpc_SetHosts(const char *elementHost, const char *updateHost)
{
    str_CopyCut(s_elementHost, elementHost ? elementHost : HALCYRA_ELEMENT_HOST, sizeof s_elementHost);
    str_CopyCut(s_updateHost, updateHost ? updateHost : HALCYRA_UPDATE_HOST, sizeof s_updateHost);
}

// Returns the static buffer itself, so a later mpc_SetHosts changes the text behind a pointer kept
// from here.
const char *mpc_ElementHost(void) { return s_elementHost; }
const char *mpc_UpdateHost(void) { return s_updateHost; }

static i64 mpc_SystemClock(void) { return (i64)time(nullptr); }
static MpcClock s_clock = mpc_SystemClock;

// s_clock is never null, which lets url_MinorPlanetElements call it without a check.
void mpc_SetClock(MpcClock clock) { s_clock = clock ? clock : mpc_SystemClock; }

i32 mpc_UtcYear(i64 seconds)
{
    // Civil date from the day number (days from 1970-01-01), in 400-year eras
    // starting on 1 March so that the leap day ends each year.
    i64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // Moves day 0 to 1 March of year 0. For seconds = 0 the day is 719468, which gives era 4, day
    // 135080 of the era, year 369 of the era and day 306 of that year. marchMonth is then 10, so
    // the result is 369 + 1600 + 1 = 1970.
    days += 719468;
    // Division truncates toward zero, so a negative day is first shifted down by 146096 to round
    // to the era below; dayOfEra then stays in 0..146096.
    const i64 era = (days >= 0 ? days : days - 146096) / 146097;
    const i64 dayOfEra = days - era * 146097;
    const i64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const i64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const i64 marchMonth = (5 * dayOfYear + 2) / 153;
    // Years here begin in March, so months 10 and 11 (January and February) belong to the next
    // civil year.
    const i64 year = yearOfEra + era * 400 + (marchMonth >= 10 ? 1 : 0);
    return (i32)year;
}

// The result of an snprintf into a 260-byte buffer: 0, or -1 with the
// buffer emptied when the text did not fit.
static i32 mpc_Fits(char *out, int written)
{
    // snprintf returns the length the full text would need without its terminator, so 259 fits and
    // 260 is already too long.
    if (written < 0 || written >= MPC_PATH_SIZE) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// The element host with the scheme it lacks.
static const char *mpc_ElementScheme(void)
{
    // The prefix test is case-sensitive and looks for the full "://", so a bare host name that
    // merely begins with "http" still gets the scheme.
    return (!strncmp(s_elementHost, "http://", 7) || !strncmp(s_elementHost, "https://", 8)) ? "" : "http://";
}

i32 url_CometElements(char *out)
{
    return mpc_Fits(out, snprintf(out, MPC_PATH_SIZE, "%s%s/iau/Ephemerides/Comets/Soft00Cmt.txt", mpc_ElementScheme(),
                                  s_elementHost));
}

i32 url_MinorPlanetElements(char *out)
{
    // The year is part of the path, so the address changes when the clock passes the UTC new year,
    // whatever the local time is.
    return mpc_Fits(out, snprintf(out, MPC_PATH_SIZE, "%s%s/iau/Ephemerides/Bright/%d/Soft00Bright.txt",
                                  mpc_ElementScheme(), s_elementHost, mpc_UtcYear(s_clock())));
}

i32 url_UpdateInfo(char *out)
{
    return mpc_Fits(out, snprintf(out, MPC_PATH_SIZE, "ftp://%s/qz/morvane.xsa", s_updateHost));
}

// F + "/" + name, with F the per-user folder (made on the way).
static i32 mpc_UserPath(char *out, const char *name)
{
    char folder[MPC_PATH_SIZE];
    char made[MPC_PATH_SIZE];
    if (sys_GetFolder(SYS_FOLDER_APP_DATA, folder, sizeof folder) != 0) {
        str_CopyCut(made, ".", sizeof made);
    } else {
        // The outer folder is made first because the inner one cannot be created without it. If
        // this shorter path does not fit, the longer one below fails too and ends the call.
        if (mpc_Fits(made, snprintf(made, sizeof made, "%s/Morvane", folder)) == 0)
            diskfs_Mkdir(made);
        if (mpc_Fits(made, snprintf(made, sizeof made, "%s/Morvane/Halcyra", folder)) != 0) {
            out[0] = '\0';
            return -1;
        }
        diskfs_Mkdir(made);
    }
    return mpc_Fits(out, snprintf(out, MPC_PATH_SIZE, "%s/%s", made, name));
}

i32 path_UserPresets(char *out) { return mpc_UserPath(out, "preset.dat"); }
i32 path_UserLocations(char *out) { return mpc_UserPath(out, "location.xml"); }
i32 path_UserBodies(char *out) { return mpc_UserPath(out, "bodies.xml"); }
i32 path_UserComets(char *out) { return mpc_UserPath(out, "comets.xml"); }

f64 mpc_ReadNumber(const char *text, const char **end)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const char *start = p;
    if (*p == '+' || *p == '-')
        ++p;
    size_t digits = 0;
    while (isdigit((unsigned char)*p))
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (isdigit((unsigned char)*p))
            ++p, ++digits;
    }
    // A sign or a point alone is no number: *end goes back to text itself, before any skipped
    // blanks, so a caller can tell "nothing read" from a real 0.
    if (digits == 0) {
        if (end)
            *end = text;
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        // The exponent is taken only when a digit follows. "1.5e" and "1.5e+" both read as 1.5,
        // with *end left on the 'e'.
        if (isdigit((unsigned char)*q)) {
            while (isdigit((unsigned char)*q))
                ++q;
            p = q;
        }
    }
    if (end)
        *end = p;
    // strtod gives the correctly rounded value of the span checked above.
    char span[128];
    size_t length = (size_t)(p - start);
    if (length >= sizeof span) {
        // Only a very long run of digits gets here: keep its leading part
        // when it has no exponent, else give up on it.
        for (size_t i = 0; i < length; ++i)
            if (start[i] == 'e' || start[i] == 'E')
                return 0.0;
        length = sizeof span - 1;
        // Cutting the span is harmless only behind the decimal point, where it drops far
        // fractional digits; cutting an integer part would change its magnitude.
        const char *point = (const char *)memchr(start, '.', length);
        if (!point)
            return 0.0; // an integer of more than 126 digits is beyond any element
    }
    memcpy(span, start, length);
    span[length] = '\0';
    const f64 value = strtod(span, nullptr);
    // A well-formed but huge value such as "1e999" becomes infinity in strtod and is returned as
    // 0, though *end still stands after it.
    return isfinite(value) ? value : 0.0;
}

// Works on a terminated copy because the number reader stops only at a character that does not
// fit. Without the copy, digits of a neighbouring column could run into the value. Fields longer
// than 63 characters are cut.
f64 mpc_ReadNumberIn(const char *text, size_t length)
{
    char field[64];
    if (length >= sizeof field)
        length = sizeof field - 1;
    memcpy(field, text, length);
    field[length] = '\0';
    return mpc_ReadNumber(field, nullptr);
}

i32 mpc_ToInt(f64 x)
{
    // Only NaN differs from itself. It and the out-of-range values must be caught before the cast,
    // whose result would be undefined for them; what remains is cut toward zero, so -3.9 gives -3.
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return (i32)-2147483647 - 1;
    return (i32)x;
}

i32 mpc_PackedDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 0;
}

// One line's columns first..last (1-based), cut at the line's end.
struct Columns {
    const char *text;
    size_t length;
};

// first must be at least 1. Columns 20..21 of a 20-character line give one character, and a field
// wholly past the end gives an empty one at the terminator, which later reads as blank text or 0.
static Columns mpc_Columns(const char *line, size_t lineLength, size_t first, size_t last)
{
    if (first > lineLength)
        return Columns{line + lineLength, 0};
    const size_t end = last < lineLength ? last : lineLength;
    return Columns{line + first - 1, end - (first - 1)};
}

static f64 mpc_Field(const char *line, size_t lineLength, size_t first, size_t last)
{
    const Columns c = mpc_Columns(line, lineLength, first, last);
    return mpc_ReadNumberIn(c.text, c.length);
}

// Copies a text field as it stands; the characters that would break the
// XML become blanks (the reader does not unescape, and it reads a double
// quote as the start of a quoted run even between tags).
static void mpc_TextField(char *out, const char *line, size_t lineLength, size_t first, size_t last)
{
    const Columns c = mpc_Columns(line, lineLength, first, last);
    for (size_t i = 0; i < c.length; ++i) {
        const char ch = c.text[i];
        out[i] = (ch == '<' || ch == '>' || ch == '&' || ch == '"') ? ' ' : ch;
    }
    // out needs one byte more than the column count. The comet name, columns 103..134, is 32
    // characters and fills its 33-byte buffer exactly.
    out[c.length] = '\0';
}

void mpc_WriteCometEntry(const char *line, FILE *out)
{
    const size_t n = strlen(line);
    char id[33], name[33];
    memset(id, 0, sizeof id);
    memset(name, 0, sizeof name);
    mpc_TextField(id, line, n, 1, 4);
    mpc_TextField(name, line, n, 103, 134);
    fprintf(out, "<entry>\n<ID>%s</ID>\n<Name>%s</Name>\n", id, name);
    // Year and month are whole numbers, while the day keeps its fraction. They pass through
    // mpc_ToInt, so even garbage in the columns gives a defined integer.
    fprintf(out, "<T>%d %d %f</T>\n", mpc_ToInt(mpc_Field(line, n, 15, 18)), mpc_ToInt(mpc_Field(line, n, 20, 21)),
            mpc_Field(line, n, 23, 29));
    fprintf(out, "<q>%f</q>\n", mpc_Field(line, n, 31, 39));
    fprintf(out, "<Epoch>%4.1f</Epoch>\n", 2000.0);
    fprintf(out, "<Peri>%f</Peri>\n", mpc_Field(line, n, 52, 59));
    fprintf(out, "<Node>%f</Node>\n", mpc_Field(line, n, 62, 69));
    fprintf(out, "<Incl>%f</Incl>\n", mpc_Field(line, n, 72, 79));
    fprintf(out, "<e>%f</e>\n", mpc_Field(line, n, 42, 49));
    fprintf(out, "<MagG>%f</MagG>\n", mpc_Field(line, n, 92, 95));
    fprintf(out, "<MagH>%f</MagH>\n", mpc_Field(line, n, 97, 100));
    fputs("</entry>\n", out);
}

void mpc_WriteMinorPlanetEntry(const char *line, FILE *out)
{
    const size_t n = strlen(line);
    char id[33], name[33];
    memset(id, 0, sizeof id);
    memset(name, 0, sizeof name);
    mpc_TextField(id, line, n, 1, 7);
    mpc_TextField(name, line, n, 167, 194);
    // Packed epoch: the century letter (column 21) is not read.
    const Columns epoch = mpc_Columns(line, n, 21, 25);
    // Starts as blanks so that a short line leaves characters which decode to 0; the copy is at
    // most five bytes and keeps the terminator. "K239D" gives tens 2, units 3, month 9 and day 13,
    // written as 2023 9 13.
    char packed[6] = {' ', ' ', ' ', ' ', ' ', '\0'};
    memcpy(packed, epoch.text, epoch.length);
    const i32 tens = isdigit((unsigned char)packed[1]) ? packed[1] - '0' : 0;
    const i32 units = isdigit((unsigned char)packed[2]) ? packed[2] - '0' : 0;
    // The century is fixed, so the year lies in 2000..2099.
    const i32 year = 2000 + 10 * tens + units;
    fprintf(out, "<entry>\n<ID>%s</ID>\n<Name>%s</Name>\n", id, name);
    fprintf(out, "<T>%d %d %f</T>\n", year, mpc_PackedDigit(packed[3]), (f64)mpc_PackedDigit(packed[4]));
    fprintf(out, "<M>%f</M>\n", mpc_Field(line, n, 27, 35));
    fprintf(out, "<Epoch>%4.1f</Epoch>\n", 2000.0);
    fprintf(out, "<Peri>%f</Peri>\n", mpc_Field(line, n, 38, 46));
    fprintf(out, "<Node>%f</Node>\n", mpc_Field(line, n, 49, 57));
    fprintf(out, "<Incl>%f</Incl>\n", mpc_Field(line, n, 60, 68));
    fprintf(out, "<e>%f</e>\n", mpc_Field(line, n, 71, 79));
    fprintf(out, "<a>%f</a>\n", mpc_Field(line, n, 93, 103));
    fprintf(out, "<MagG>%f</MagG>\n", mpc_Field(line, n, 15, 19));
    fprintf(out, "<MagH>%f</MagH>\n", mpc_Field(line, n, 9, 13));
    fputs("</entry>\n", out);
}

// Every line of the text file through write, then the file is deleted.
static void mpc_ConvertLines(const char *textPath, FILE *out, void (*write)(const char *, FILE *))
{
    FILE *in = fopen(textPath, "rb");
    if (!in)
        return;
    char line[1024];
    while (fgets(line, sizeof line, in)) {
        size_t n = strlen(line);
        // A full buffer holds 1023 characters. If the last is not a newline, the rest is read
        // away, or the next fgets would return it as a separate entry. For a line of exactly 1023
        // characters this only consumes its newline.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            // The rest of an over-long line is no line of its own.
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        // The file is opened in binary mode, so a CR before the LF arrives here too and has to be
        // stripped.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        write(line, out);
    }
    fclose(in);
    diskfs_Remove(textPath);
}

void mpc_ConvertComets(const char *textPath, FILE *out) { mpc_ConvertLines(textPath, out, mpc_WriteCometEntry); }

void mpc_ConvertMinorPlanets(const char *textPath, FILE *out)
{
    mpc_ConvertLines(textPath, out, mpc_WriteMinorPlanetEntry);
}

i32 mpc_WriteElementsFile(const char *outPath, const char *minorPlanetText, const char *cometText)
{
    char newPath[MPC_PATH_SIZE];
    if (mpc_Fits(newPath, snprintf(newPath, sizeof newPath, "%s.new", outPath)) != 0)
        return -1;
    FILE *out = fopen(newPath, "wb");
    if (!out)
        return -1;
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", out);
    fputs("<mpc version=\"1.01\">\n", out);
    // Comets are written before minor planets, the reverse of the parameter order. Each call also
    // deletes its text file once it has been read.
    mpc_ConvertComets(cometText, out);
    mpc_ConvertMinorPlanets(minorPlanetText, out);
    fputs("</mpc>\n", out);
    // Buffered output can fail as late as the flush or the close, so both results count. fclose
    // has its own statement so that the handle is closed even when the flush failed.
    const bool written = fflush(out) == 0 && !ferror(out);
    const bool closed = fclose(out) == 0;
    // The replacement is tried only after a good write and close; on any failure the partial new
    // file is removed and outPath is not touched.
    if (!written || !closed || !file_Replace(newPath, outPath)) {
        diskfs_Remove(newPath);
        return -1;
    }
    CometCatalogue *comets = app_Comets();
    // The old contents are freed only once the new file is in place, so the earlier failure
    // returns leave the loaded catalogue usable.
    comets_Free(comets);
    comets_Load(comets, outPath);
    return 0;
}
