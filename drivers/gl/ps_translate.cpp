// The ps.1.4 translator: a scanner over a copy of the text, a hand-written
// parser of the instruction grammar that builds line records, and the
// generator that walks the records and makes the ATI fragment-shader
// calls (constants, texture routing, colour and alpha operations, and the
// pass-through between the two passes of a two-phase shader). State is
// kept in globals: one translation runs at a time.
#include "ps_translate.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// ---- Errors ----

char *g_errors[PS_MAX_ERRORS];
// Entries below this count are heap strings owned here. They outlive the translation so that the
// caller can read them, and the next ps_Compile frees them.
i32 g_errorCount;

void clearErrors()
{
    for (i32 i = 0; i < g_errorCount; i++)
        free(g_errors[i]);
    g_errorCount = 0;
}

// Once the table is full, further messages are dropped, so the first ones are kept. A message
// longer than the line buffer is cut.
void addError(const char *format, ...)
{
    if (g_errorCount >= PS_MAX_ERRORS)
        return;
    char line[PS_ERROR_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    char *copy = strdup(line);
    if (copy)
        g_errors[g_errorCount++] = copy;
}

void lineError(i32 line, const char *text) { addError("error on line %d: %s", line, text); }

// ---- Scanner ----

enum Token {
    T_END,
    T_VERSION,
    T_LINE_END,
    T_PHASE,
    T_COMPLEMENT,
    T_NEGATE,
    T_NUMBER,
    T_REGISTER,
    T_DEF,
    T_TEXTURE_OP,
    T_ARITHMETIC_OP,
    T_SOURCE_MOD,
    T_COORD_MOD,
    // What is left when no other rule matches: one character, such as a comma, a dot or a mask
    // letter, found in g_scan.c.
    T_CHAR,
};

// p walks the copy made by ps_Compile. line starts at 0 and rises by one for a comment or for a
// whole run of line ends, so blank lines do not add to it.
struct Scanner {
    const char *p;
    i32 line;
    bool definition; // numbers are scanned until the next line end
    std::string text;
    float number;
    char c;
};

Scanner g_scan;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char *skipBlanks(const char *p)
{
    while (isBlank(*p))
        p++;
    return p;
}

// Length of the run of line ends at p (blanks between them), or 0.
size_t lineEndRun(const char *p)
{
    const char *q = p, *end = p;
    for (;;) {
        const char *r = skipBlanks(q);
        if (r[0] == '\n')
            r += 1;
        else if (r[0] == '\r' && r[1] == '\n')
            r += 2;
        else
            break;
        // Moves only after a confirmed line end, so the blanks that begin the next line of text
        // are not part of the run.
        end = q = r;
    }
    return (size_t)(end - p);
}

// Each separator may be a dot or an underscore on its own, so "ps_1.4" passes as well as "ps.1.4".
size_t matchVersion(const char *p)
{
    if ((p[0] == 'p' || p[0] == 'P') && p[1] == 's' && (p[2] == '.' || p[2] == '_') && p[3] == '1' &&
        (p[4] == '.' || p[4] == '_') && p[5] == '4')
        return 6;
    return 0;
}

// Accepts r0 to r5, c0 to c7, t0 to t5 and v0 to v1. Anything outside these ranges falls apart
// into single characters, which the parser then rejects.
size_t matchRegister(const char *p)
{
    if ((p[0] == 'r' && p[1] >= '0' && p[1] <= '5') || (p[0] == 'c' && p[1] >= '0' && p[1] <= '7') ||
        (p[0] == 't' && p[1] >= '0' && p[1] <= '5') || (p[0] == 'v' && (p[1] == '0' || p[1] == '1')))
        return 2;
    return 0;
}

// Length of the longest listed word that the text begins with, or 0. It does not ask for a word
// boundary, which lets matchArithmetic continue with suffixes directly behind an opcode.
size_t matchPrefix(const char *p, const char *const *words, size_t count)
{
    size_t best = 0;
    for (size_t i = 0; i < count; i++) {
        const size_t n = strlen(words[i]);
        if (n > best && strncmp(p, words[i], n) == 0)
            best = n;
    }
    return best;
}

const char *const kArithmetic[] = {"add", "cmp", "cnd", "d2a", "dp3", "dp4", "lrp", "mad", "mov", "mul", "sub"};
const char *const kDestMods[] = {"_x2", "_x4", "_x8", "_d2", "_d4", "_d8"};
const char *const kSourceMods[] = {"_x2", "_bx2", "_bias"};
const char *const kCoordMods[] = {"_dz", "_db", "_dw", "_da"};
const char *const kTextureOps[] = {"texld", "texcrd"};

// Takes the pairing sign, opcode, scale and saturation as one token: "+ mul_x2_sat" is 12
// characters. The generator splits the text again. The suffixes must come in this order, with _sat
// last.
size_t matchArithmetic(const char *p)
{
    const char *q = p;
    if (*q == '+')
        q = skipBlanks(q + 1);
    size_t n = matchPrefix(q, kArithmetic, sizeof kArithmetic / sizeof *kArithmetic);
    if (!n)
        return 0;
    q += n;
    q += matchPrefix(q, kDestMods, sizeof kDestMods / sizeof *kDestMods);
    if (strncmp(q, "_sat", 4) == 0)
        q += 4;
    return (size_t)(q - p);
}

// Needs a digit on at least one side of the dot: "5." and ".5" match, a lone "." does not.
// Exponents are not part of a number.
size_t matchNumber(const char *p)
{
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    const char *digits = q;
    while (*q >= '0' && *q <= '9')
        q++;
    const bool intPart = q > digits;
    if (*q == '.') {
        const char *frac = q + 1;
        while (*frac >= '0' && *frac <= '9')
            frac++;
        if (intPart || frac > q + 1)
            return (size_t)(frac - p);
    }
    return intPart ? (size_t)(q - p) : 0;
}

// Takes the blanks around the minus too, so "1 - r0" gives a token of four characters and leaves
// the register for the next scan.
size_t matchComplement(const char *p)
{
    if (p[0] != '1')
        return 0;
    const char *q = skipBlanks(p + 1);
    if (*q != '-')
        return 0;
    return (size_t)(skipBlanks(q + 1) - p);
}

// Comments and line ends are dealt with before the table of rules. Moves g_scan past the token and
// leaves its text there, which the following scan overwrites.
Token scan()
{
    Scanner &s = g_scan;
    s.p = skipBlanks(s.p);
    const char *p = s.p;
    if (!*p)
        return T_END;
    // Comments and line ends.
    if (*p == ';' || (p[0] == '/' && p[1] == '/')) {
        // A comment swallows its own line end and stands for it, so "mov r0, r1 ; note" still ends
        // its instruction, even at the end of the text.
        const char *nl = strchr(p, '\n');
        s.p = nl ? nl + 1 : p + strlen(p);
        s.line++;
        return T_LINE_END;
    }
    if (size_t n = lineEndRun(p)) {
        s.p = p + n;
        s.line++;
        s.definition = false;
        return T_LINE_END;
    }
    // Longest match; the earlier rule wins a tie.
    struct Candidate {
        Token token;
        size_t length;
    } c[] = {
        {T_VERSION, matchVersion(p)},
        {T_PHASE, strncmp(p, "phase", 5) == 0 ? 5u : 0u},
        {T_COMPLEMENT, matchComplement(p)},
        {T_NEGATE, *p == '-' ? (size_t)(skipBlanks(p + 1) - p) : 0u},
        {T_NUMBER, s.definition ? matchNumber(p) : 0u},
        {T_REGISTER, matchRegister(p)},
        {T_DEF, strncmp(p, "def", 3) == 0 ? 3u : 0u},
        {T_TEXTURE_OP, matchPrefix(p, kTextureOps, 2)},
        {T_ARITHMETIC_OP, matchArithmetic(p)},
        {T_SOURCE_MOD, matchPrefix(p, kSourceMods, 3)},
        {T_COORD_MOD, matchPrefix(p, kCoordMods, 4)},
    };
    // The default is one plain character. A rule of the same length has to beat it, or a lone "-"
    // would never become T_NEGATE. After a def, "-0.5" is a number of four characters and wins
    // over the one-character minus.
    Candidate best = {T_CHAR, 1};
    for (const Candidate &k : c)
        if (k.length > best.length || (k.length == best.length && best.token == T_CHAR && k.length))
            best = k;
    s.text.assign(p, best.length);
    s.p = p + best.length;
    s.c = *p;
    if (best.token == T_NUMBER)
        s.number = (float)strtod(s.text.c_str(), nullptr);
    // Digits count as numbers only after a def. Elsewhere a 1 has a meaning only as the start of
    // "1-".
    if (best.token == T_DEF)
        s.definition = true;
    return best.token;
}

// ---- Parser ----

struct Definition {
    i32 line;
    char reg[16];
    float value[4];
};

// fields counts the opcode and the destination too, so a complete record has 3 to 5. The texts are
// already normalised by the parser, and the generator compares them literally.
struct Instruction {
    char field[5][16]; // opcode, destination, sources 1 to 3
    i32 fields;
    i32 line;
};

// One token of lookahead: token is the next one not yet used. The index of textures and arithmetic
// is the pass, with the second filled only when twoPass is set.
struct Parser {
    Token token;
    bool failed;
    std::vector<Definition> definitions;
    std::vector<Instruction> textures[2], arithmetic[2];
    bool twoPass;
};

// Points at the Parser on ps_Compile's stack and is null between translations.
Parser *g_parser;

void next() { g_parser->token = scan(); }

// Always returns false, so a rule can end with it. Only the first failure is reported; those that
// follow while the rules unwind add nothing.
bool fail()
{
    if (!g_parser->failed)
        addError("parser error on line %d", g_scan.line);
    g_parser->failed = true;
    return false;
}

bool expect(Token t)
{
    if (g_parser->token != t)
        return fail();
    next();
    return true;
}

bool expectChar(char c)
{
    if (g_parser->token != T_CHAR || g_scan.c != c)
        return fail();
    next();
    return true;
}

bool isChar(char c) { return g_parser->token == T_CHAR && g_scan.c == c; }

// At least one line end is required, so the last instruction needs one as well: a text that stops
// right after its final operand is refused.
bool lines()
{
    if (g_parser->token != T_LINE_END)
        return fail();
    while (g_parser->token == T_LINE_END)
        next();
    return true;
}

// Keeps at most 15 characters. The longest operand the parser builds, such as "1-r0_bias.a", has
// 11.
void setField(char out[16], const std::string &text) { snprintf(out, 16, "%s", text.c_str()); }

// The copy must be taken before next, which overwrites the scanner's text.
std::string takeText()
{
    std::string t = g_scan.text;
    next();
    return t;
}

// register [write mask]
bool destination(std::string *out)
{
    if (g_parser->token != T_REGISTER)
        return fail();
    *out = takeText();
    if (!isChar('.'))
        return true;
    next();
    static const char kRgba[] = "rgba", kXyzw[] = "xyzw";
    std::string mask;
    i32 last = -1;
    const char *set = nullptr;
    while (g_parser->token == T_CHAR) {
        const char c = g_scan.c;
        // The first letter decides between rgba and xyzw, and the others must come from the same
        // set in rising order. The mask is stored as rgba: ".xyw" becomes ".rga". In ".bgr" the
        // loop stops after b, and the caller then fails on g where it expects a comma.
        const char *in = set ? set : (strchr(kRgba, c) ? kRgba : strchr(kXyzw, c) ? kXyzw : nullptr);
        const char *at = (in && c) ? strchr(in, c) : nullptr;
        if (!at || at - in <= last)
            break;
        set = in;
        last = (i32)(at - in);
        mask += kRgba[last];
        next();
    }
    if (mask.empty())
        return fail();
    *out += "." + mask;
    return true;
}

// Writes the selector with xyzw letters, so ".rga" and ".xyw" give the same text. Only these three
// selections exist, and the two alphabets cannot be mixed. All four coordinate modifiers pass
// here; the generator decides which of them it can route.
bool textureSource(std::string *out)
{
    if (g_parser->token != T_REGISTER)
        return fail();
    *out = takeText();
    if (g_parser->token == T_COORD_MOD)
        *out += takeText();
    if (!isChar('.'))
        return true;
    next();
    std::string letters;
    while (g_parser->token == T_CHAR && letters.size() < 4 && strchr("rgbaxyzw", g_scan.c) && g_scan.c) {
        letters += g_scan.c;
        next();
    }
    if (letters == "xyz" || letters == "rgb")
        *out += ".xyz";
    else if (letters == "xyw" || letters == "rga")
        *out += ".xyw";
    else if (letters == "xyzw" || letters == "rgba")
        *out += ".xyzw";
    else
        return fail();
    return true;
}

// Builds the operand in a fixed form without blanks: "1 - r2_bias.w" becomes "1-r2_bias.a".
// parseSource counts on that order of prefix, register, modifier and component.
bool source(std::string *out)
{
    out->clear();
    if (g_parser->token == T_COMPLEMENT) {
        *out = "1-";
        next();
    } else if (g_parser->token == T_NEGATE) {
        *out = "-";
        next();
    }
    if (g_parser->token != T_REGISTER)
        return fail();
    *out += takeText();
    if (g_parser->token == T_SOURCE_MOD)
        *out += takeText();
    if (isChar('.')) {
        next();
        if (g_parser->token != T_CHAR || !g_scan.c || !strchr("rgbaxyzw", g_scan.c))
            return fail();
        // The two strings match position by position, so x, y, z and w turn into r, g, b and a.
        static const char kFrom[] = "rgbaxyzw", kTo[] = "rgbargba";
        *out += '.';
        *out += kTo[strchr(kFrom, g_scan.c) - kFrom];
        next();
    }
    return true;
}

bool definition()
{
    Definition d = {};
    next(); // def
    if (g_parser->token != T_REGISTER)
        return fail();
    setField(d.reg, takeText());
    for (int i = 0; i < 4; i++) {
        if (!expectChar(','))
            return false;
        if (g_parser->token != T_NUMBER)
            return fail();
        d.value[i] = g_scan.number;
        next();
    }
    if (!lines())
        return false;
    // Read after the line end has been counted. Without blank or comment lines this gives the
    // ordinary number: a def on the second line gets 2.
    d.line = g_scan.line;
    g_parser->definitions.push_back(d);
    return true;
}

bool textureOp(std::vector<Instruction> &list)
{
    Instruction r = {};
    setField(r.field[0], takeText());
    std::string dst, src;
    if (!destination(&dst) || !expectChar(',') || !textureSource(&src) || !lines())
        return false;
    setField(r.field[1], dst);
    setField(r.field[2], src);
    r.fields = 3;
    r.line = g_scan.line;
    list.push_back(r);
    return true;
}

// Takes one to three sources without regard to the opcode; whether the count suits it is checked
// by the generator through arityOf.
bool arithmeticOp(std::vector<Instruction> &list)
{
    Instruction r = {};
    setField(r.field[0], takeText());
    std::string dst, src;
    if (!destination(&dst) || !expectChar(',') || !source(&src))
        return false;
    setField(r.field[1], dst);
    setField(r.field[2], src);
    r.fields = 3;
    while (r.fields < 5 && isChar(',')) {
        next();
        if (!source(&src))
            return false;
        setField(r.field[r.fields++], src);
    }
    if (!lines())
        return false;
    r.line = g_scan.line;
    list.push_back(r);
    return true;
}

// The order is fixed: version, defs, then for each pass texture instructions followed by
// arithmetic ones. The version must be the very first token, so even a comment before it is an
// error. Nothing is generated here.
bool program()
{
    Parser &p = *g_parser;
    next();
    if (!expect(T_VERSION) || !lines())
        return false;
    while (p.token == T_DEF)
        if (!definition())
            return false;
    for (int pass = 0; pass < 2; pass++) {
        while (p.token == T_TEXTURE_OP)
            if (!textureOp(p.textures[pass]))
                return false;
        // A second pass must begin with at least one texture instruction, while the first may go
        // straight to arithmetic.
        if (pass == 1 && p.textures[1].empty())
            return fail();
        if (p.token != T_ARITHMETIC_OP)
            return fail();
        while (p.token == T_ARITHMETIC_OP)
            if (!arithmeticOp(p.arithmetic[pass]))
                return false;
        if (pass == 1 || p.token != T_PHASE)
            break;
        next();
        if (!lines())
            return false;
        p.twoPass = true;
    }
    // Whatever is left over is an error, such as a second phase line or a texture instruction
    // after the arithmetic of its pass.
    return p.token == T_END ? true : fail();
}

// ---- Generator ----

struct NameValue {
    const char *name;
    u32 value;
};

// Registers and opcodes share this table. Note that cmp maps to PS_GL_CND0 and cnd to PS_GL_CND.
const NameValue kNames[] = {
    {"r0", PS_GL_REG_0},        {"r1", PS_GL_REG_0 + 1},     {"r2", PS_GL_REG_0 + 2},
    {"r3", PS_GL_REG_0 + 3},    {"r4", PS_GL_REG_0 + 4},     {"r5", PS_GL_REG_0 + 5},
    {"t0", PS_GL_TEXTURE0},     {"t1", PS_GL_TEXTURE0 + 1},  {"t2", PS_GL_TEXTURE0 + 2},
    {"t3", PS_GL_TEXTURE0 + 3}, {"t4", PS_GL_TEXTURE0 + 4},  {"t5", PS_GL_TEXTURE0 + 5},
    {"t6", PS_GL_TEXTURE0 + 6}, {"t7", PS_GL_TEXTURE0 + 7},  {"c0", PS_GL_CON_0},
    {"c1", PS_GL_CON_0 + 1},    {"c2", PS_GL_CON_0 + 2},     {"c3", PS_GL_CON_0 + 3},
    {"c4", PS_GL_CON_0 + 4},    {"c5", PS_GL_CON_0 + 5},     {"c6", PS_GL_CON_0 + 6},
    {"c7", PS_GL_CON_0 + 7},    {"v0", PS_GL_PRIMARY_COLOR}, {"v1", PS_GL_SECONDARY_INTERPOLATOR},
    {"add", PS_GL_ADD},         {"cmp", PS_GL_CND0},         {"cnd", PS_GL_CND},
    {"d2a", PS_GL_DOT2_ADD},    {"dp3", PS_GL_DOT3},         {"dp4", PS_GL_DOT4},
    {"lrp", PS_GL_LERP},        {"mad", PS_GL_MAD},          {"mov", PS_GL_MOV},
    {"mul", PS_GL_MUL},         {"sub", PS_GL_SUB},
};

// The number of sources an opcode takes, or -1 for a name that is not one.
i32 arityOf(const char *op)
{
    static const NameValue kArity[] = {{"add", 2}, {"cmp", 3}, {"cnd", 3}, {"d2a", 3}, {"dp3", 2}, {"dp4", 2},
                                       {"lrp", 3}, {"mad", 3}, {"mov", 1}, {"mul", 2}, {"sub", 2}};
    for (const NameValue &a : kArity)
        if (strcmp(a.name, op) == 0)
            return (i32)a.value;
    return -1;
}

// Marks the registers r0 to r5 that hold a result of the first pass which the second one may read.
// generate uses the marks to carry them over.
bool g_passWritten[6];
// True throughout a one-pass shader, and in the second pass of a two-pass one.
bool g_lastPass;
const PsAtiCalls *g_calls;

struct SourceArg {
    u32 reg, replicate, mod;
};

// Takes apart the text that source built. "1-r2_bias.a" gives register r2, alpha replicated, and
// the complement and bias bits. Without a component, replicate stays PS_GL_NONE.
SourceArg parseSource(const char *text)
{
    SourceArg a = {0, PS_GL_NONE, 0};
    if (strncmp(text, "1-", 2) == 0) {
        a.mod |= PS_GL_COMP_BIT;
        text += 2;
    } else if (text[0] == '-') {
        a.mod |= PS_GL_NEGATE_BIT;
        text += 1;
    }
    if (strstr(text, "_bias"))
        a.mod |= PS_GL_BIAS_BIT;
    else if (strstr(text, "_bx2"))
        a.mod |= PS_GL_BIAS_BIT | PS_GL_2X_BIT;
    else if (strstr(text, "_x2"))
        a.mod |= PS_GL_2X_BIT;
    if (const char *dot = strchr(text, '.')) {
        switch (dot[1]) {
        case 'r': a.replicate = PS_GL_RED; break;
        case 'g': a.replicate = PS_GL_GREEN; break;
        case 'b': a.replicate = PS_GL_BLUE; break;
        case 'a': a.replicate = PS_GL_ALPHA; break;
        default: break;
        }
    }
    // The prefix has been stepped over by now, so the register is the first two characters.
    char reg[3] = {text[0], text[0] ? text[1] : '\0', 0};
    a.reg = ps_LookupName(reg);
    return a;
}

i32 registerIndex(const char *text)
{
    return (text[0] == 'r' && text[1] >= '0' && text[1] <= '5') ? text[1] - '0' : -1;
}

// Routes a coordinate set or register into a temporary register: texld samples a map there, texcrd
// passes the coordinates on. A line with an error makes no call, but the lines after it are still
// handled.
void textureOp(const Instruction &r)
{
    if (r.fields != 3) {
        lineError(r.line, "incorrect texture address instruction");
        return;
    }
    const char *dst = r.field[1], *src = r.field[2];
    if (dst[0] != 'r') {
        lineError(r.line, "incorrect register type for destination of textue address");
        return;
    }
    if (src[0] != 'r' && src[0] != 't') {
        lineError(r.line, "incorrect register type for source of texture address");
        return;
    }
    // Starting at the modifier if there is one, and otherwise at the dot, puts both into one
    // string to compare, such as "_dw.xyw". No suffix at all means the first three coordinates.
    const char *sw = strchr(src, '_');
    if (!sw)
        sw = strchr(src, '.');
    u32 swizzle;
    if (!sw || strcmp(sw, ".xyz") == 0)
        swizzle = PS_GL_SWIZZLE_STR;
    else if (strcmp(sw, ".xyw") == 0)
        swizzle = PS_GL_SWIZZLE_STQ;
    else if (strcmp(sw, ".xyzw") == 0)
        swizzle = PS_GL_SWIZZLE_STRQ;
    else if (strcmp(sw, "_dw.xyzw") == 0)
        swizzle = PS_GL_SWIZZLE_STRQ_DQ;
    else if (strcmp(sw, "_dz.xyz") == 0 || strcmp(sw, "_dz") == 0)
        swizzle = PS_GL_SWIZZLE_STR_DR;
    else if (strcmp(sw, "_dw.xyw") == 0 || strcmp(sw, "_dw") == 0)
        swizzle = PS_GL_SWIZZLE_STQ_DQ;
    else {
        // Also reached by _db and _da, which the parser lets through but which have no swizzle
        // here.
        lineError(r.line, "invalid swizzle for texture register");
        return;
    }
    const char d[3] = {dst[0], dst[1], 0}, s[3] = {src[0], src[1], 0};
    const u32 dv = ps_LookupName(d), sv = ps_LookupName(s);
    if (strcmp(r.field[0], "texld") == 0)
        g_calls->sampleMap(dv, sv, swizzle);
    else
        g_calls->passTexCoord(dv, sv, swizzle);
    const i32 k = registerIndex(dst);
    // In the first of two passes this marks the register for carrying over. In the second it
    // clears the mark, so the pass-through does not overwrite what was just loaded.
    if (k >= 0)
        g_passWritten[k] = !g_lastPass;
}

// Turns one record into a colour call, an alpha call or both. Alpha calls are made only for an
// opcode with "+" or a destination ending in ".a".
void arithmeticOp(const Instruction &r)
{
    if (r.fields < 3) {
        lineError(r.line, "invalid shader instruction");
        return;
    }
    if (!g_lastPass)
        for (i32 i = 2; i < r.fields; i++)
            if (r.field[i][0] == 'v') {
                lineError(r.line, "color interpolator registers can only be used in the last pass of a 2 pass shader");
                return;
            }
    const char *opText = r.field[0];
    bool alpha = false;
    if (*opText == '+') {
        alpha = true;
        opText++;
        while (*opText == ' ' || *opText == '\t')
            opText++;
    }
    const char *dst = r.field[1];
    if (dst[0] != 'r') {
        lineError(r.line, "destination must be a temporary register");
        return;
    }
    u32 mod = 0;
    static const NameValue kMods[] = {{"_x2", PS_GL_2X_BIT},   {"_x4", PS_GL_4X_BIT},      {"_x8", PS_GL_8X_BIT},
                                      {"_d2", PS_GL_HALF_BIT}, {"_d4", PS_GL_QUARTER_BIT}, {"_d8", PS_GL_EIGHTH_BIT}};
    // At most one scale applies; saturation is a separate bit and can be combined with it.
    for (const NameValue &m : kMods)
        if (strstr(opText, m.name)) {
            mod = m.value;
            break;
        }
    if (strstr(opText, "_sat"))
        mod |= PS_GL_SATURATE_BIT;
    // PS_GL_NONE stands for no restriction, so a bare register and ".rgba" give the same mask.
    u32 mask = PS_GL_NONE;
    if (const char *dot = strchr(dst, '.')) {
        const char *m = dot + 1;
        if (strcmp(m, "rgba") == 0)
            mask = PS_GL_NONE;
        else if (strcmp(m, "rgb") == 0)
            mask = PS_GL_RED_BIT | PS_GL_GREEN_BIT | PS_GL_BLUE_BIT;
        else if (strcmp(m, "a") == 0)
            alpha = true;
        else
            for (int i = 0; i < 3 && m[i]; i++)
                mask |= m[i] == 'r' ? PS_GL_RED_BIT : m[i] == 'g' ? PS_GL_GREEN_BIT : m[i] == 'b' ? PS_GL_BLUE_BIT : 0u;
    }
    char op[16];
    snprintf(op, sizeof op, "%s", opText);
    // Cuts the suffixes, now that they are in mod: "mul_x2_sat" becomes "mul", the form both
    // tables know.
    if (char *u = strchr(op, '_'))
        *u = 0;
    const char d[3] = {dst[0], dst[1], 0};
    const u32 dv = ps_LookupName(d), ov = ps_LookupName(op);
    const i32 arity = arityOf(op);
    // The two extra fields are the opcode and the destination, so mad with its three sources needs
    // exactly five.
    if (arity < 0 || r.fields != arity + 2) {
        lineError(r.line, "incorrect instruction");
        return;
    }
    SourceArg a[3] = {};
    for (i32 i = 0; i < arity; i++)
        a[i] = parseSource(r.field[2 + i]);
    // The shader text puts the condition first, the GL call last. For "cmp r0, r1, r2, r3" the
    // arguments become r2, r3, r1.
    if (strcmp(op, "cmp") == 0 || strcmp(op, "cnd") == 0) {
        const SourceArg first = a[0];
        a[0] = a[1];
        a[1] = a[2];
        a[2] = first;
    }
    // Dot products get the colour call even when only alpha is asked for, and the alpha call
    // follows it.
    const bool dot = ov == PS_GL_DOT3 || ov == PS_GL_DOT4 || ov == PS_GL_DOT2_ADD;
    if (!alpha || dot) {
        if (arity == 1)
            g_calls->colorOp1(ov, dv, mask, mod, a[0].reg, a[0].replicate, a[0].mod);
        else if (arity == 2)
            g_calls->colorOp2(ov, dv, mask, mod, a[0].reg, a[0].replicate, a[0].mod, a[1].reg, a[1].replicate,
                              a[1].mod);
        else
            g_calls->colorOp3(ov, dv, mask, mod, a[0].reg, a[0].replicate, a[0].mod, a[1].reg, a[1].replicate, a[1].mod,
                              a[2].reg, a[2].replicate, a[2].mod);
    }
    if (alpha) {
        if (arity == 1)
            g_calls->alphaOp1(ov, dv, mod, a[0].reg, a[0].replicate, a[0].mod);
        else if (arity == 2)
            g_calls->alphaOp2(ov, dv, mod, a[0].reg, a[0].replicate, a[0].mod, a[1].reg, a[1].replicate, a[1].mod);
        else
            g_calls->alphaOp3(ov, dv, mod, a[0].reg, a[0].replicate, a[0].mod, a[1].reg, a[1].replicate, a[1].mod,
                              a[2].reg, a[2].replicate, a[2].mod);
    }
    if (!g_lastPass) {
        const i32 k = registerIndex(dst);
        if (k >= 0)
            g_passWritten[k] = true;
    }
}

// Constants come first, then each pass with its texture routing ahead of its arithmetic. Errors
// are collected without stopping, so one run can report several lines, and some calls may already
// have been made by then.
void generate(const Parser &p)
{
    memset(g_passWritten, 0, sizeof g_passWritten);
    g_lastPass = !p.twoPass;
    for (const Definition &d : p.definitions) {
        if (d.reg[0] == 'c')
            g_calls->setConstant(PS_GL_CON_0 + (u32)(d.reg[1] - '0'), d.value);
        else
            lineError(d.line, "def lines must use constant registers");
    }
    for (const Instruction &r : p.textures[0])
        textureOp(r);
    for (const Instruction &r : p.arithmetic[0])
        arithmeticOp(r);
    // Must be set before the second pass's texture instructions, because they clear their marks
    // only when this is true.
    g_lastPass = true;
    if (!p.twoPass)
        return;
    for (const Instruction &r : p.textures[1])
        textureOp(r);
    // A register keeps its first-pass result in the second pass only if it is routed again, and
    // that has to happen before the arithmetic. If the first pass wrote r0 and r1 and the second
    // loads r1 with texld, only r0 is passed on. The swizzle carries three components.
    for (u32 i = 0; i < 6; i++)
        if (g_passWritten[i])
            g_calls->passTexCoord(PS_GL_REG_0 + i, PS_GL_REG_0 + i, PS_GL_SWIZZLE_STR);
    for (const Instruction &r : p.arithmetic[1])
        arithmeticOp(r);
}

} // namespace

// Exact, case-sensitive comparison; 0 for an unknown name.
u32 ps_LookupName(const char *text)
{
    for (const NameValue &n : kNames)
        if (strcmp(n.name, text) == 0)
            return n.value;
    return 0;
}

i32 ps_ErrorCount(void) { return g_errorCount; }

// The string stays owned by the error table and is valid until the next ps_Compile. Null for an
// index out of range.
const char *ps_GetError(i32 index) { return index >= 0 && index < g_errorCount ? g_errors[index] : nullptr; }

// Returns 0 on success, 1 when any error was recorded or the text was not accepted, and -1 when
// the text or the calls are missing. Earlier errors are discarded in all three cases.
i32 ps_Compile(const char *text, const PsAtiCalls *calls)
{
    clearErrors();
    g_scan = Scanner();
    if (!text || !*text || !calls)
        return -1;
    // The scanner reads a copy, so the caller's text may change meanwhile.
    char *copy = strdup(text);
    if (!copy) {
        addError("out of dynamic memory in the scanner");
        return 1;
    }
    g_scan.p = copy;
    Parser parser;
    parser.token = T_END;
    parser.failed = false;
    parser.twoPass = false;
    g_parser = &parser;
    g_calls = calls;
    // The whole text is parsed before anything is generated, so a syntax error leads to no GL
    // calls at all.
    const bool accepted = program();
    if (accepted)
        generate(parser);
    // The parser is about to go out of scope, and the global must not outlive it.
    g_parser = nullptr;
    free(copy);
    return (!accepted || g_errorCount) ? 1 : 0;
}
