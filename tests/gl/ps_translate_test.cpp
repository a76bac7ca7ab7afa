// The ps.1.4 translator with recording stand-ins for the ATI entry points:
// what it accepts, the calls each instruction makes (argument order,
// masks, modifiers, replicates, swizzles), the pass-through between the two
// passes, and every message with its line number.
#include <gtest/gtest.h>

#include "ps_translate.h"

#include <stdarg.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Runs ps_Compile on short shader texts with a table of functions that only print their arguments,
// and compares the printed lines with the expected ones. compile() empties the log and puts the
// header in front of a body; errors() then reads the messages that run left in the translator. The
// log is global and grows with every call, so a test that calls ps_Compile directly and checks the
// calls has to clear it first.
std::vector<std::string> g_calls;

// Declared apart from its definition because GCC refuses the attribute in this place on a
// definition. It has the compiler check the arguments from the second on against the format.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_calls.push_back(line);
}

// The entries fill PsAtiCalls by position, so their order must follow its members. The lambdas
// capture nothing, which lets them convert to plain function pointers. Numbers are logged in hex
// without a prefix, the floats of a constant with %g.
const PsAtiCalls kCalls = {
    [](u32 d, const float *v) { record("const %x %g %g %g %g", d, v[0], v[1], v[2], v[3]); },
    [](u32 d, u32 s, u32 sw) { record("sample %x %x %x", d, s, sw); },
    [](u32 d, u32 s, u32 sw) { record("pass %x %x %x", d, s, sw); },
    [](u32 op, u32 d, u32 m, u32 mod, u32 a, u32 ar, u32 am) {
        record("color1 %x %x %x %x | %x %x %x", op, d, m, mod, a, ar, am);
    },
    [](u32 op, u32 d, u32 m, u32 mod, u32 a, u32 ar, u32 am, u32 b, u32 br, u32 bm) {
        record("color2 %x %x %x %x | %x %x %x | %x %x %x", op, d, m, mod, a, ar, am, b, br, bm);
    },
    [](u32 op, u32 d, u32 m, u32 mod, u32 a, u32 ar, u32 am, u32 b, u32 br, u32 bm, u32 c, u32 cr, u32 cm) {
        record("color3 %x %x %x %x | %x %x %x | %x %x %x | %x %x %x", op, d, m, mod, a, ar, am, b, br, bm, c, cr, cm);
    },
    [](u32 op, u32 d, u32 mod, u32 a, u32 ar, u32 am) { record("alpha1 %x %x %x | %x %x %x", op, d, mod, a, ar, am); },
    [](u32 op, u32 d, u32 mod, u32 a, u32 ar, u32 am, u32 b, u32 br, u32 bm) {
        // Alpha operations take no write mask, so three numbers stand before the first bar where
        // colour operations have four.
        record("alpha2 %x %x %x | %x %x %x | %x %x %x", op, d, mod, a, ar, am, b, br, bm);
    },
    [](u32 op, u32 d, u32 mod, u32 a, u32 ar, u32 am, u32 b, u32 br, u32 bm, u32 c, u32 cr, u32 cm) {
        record("alpha3 %x %x %x | %x %x %x | %x %x %x | %x %x %x", op, d, mod, a, ar, am, b, br, bm, c, cr, cm);
    },
};

using Lines = std::vector<std::string>;

Lines errors()
{
    Lines out;
    // Each message is copied into a string, so the list doesn't depend on the translator's own
    // storage. The count bounds the loop because an index past the last message gives null.
    for (i32 i = 0; i < ps_ErrorCount(); i++)
        out.push_back(ps_GetError(i));
    return out;
}

i32 compile(const std::string &body)
{
    g_calls.clear();
    return ps_Compile(("ps.1.4\n" + body).c_str(), &kCalls);
}

TEST(PsTranslate, InstructionsMakeTheirCalls)
{
    // Reading the numbers: r0, r1, r2 count up from 8921 and c0, c1 from 8941. A missing mask is
    // 0, .rgb is 7 and .rb is 5, one bit a channel. Source modifiers add up as well: _x2 is 1, 1-
    // is 2 and _bias is 8, so -r1_bx2 gives d, which is 8 + 1 and 4 for the minus sign.
    struct Case {
        const char *text;
        Lines calls;
    } cases[] = {
        {"mov r0, v0\n", {"color1 8961 8921 0 0 | 8577 0 0"}},
        // An alpha mask or a '+' makes only the alpha operation.
        {"mov r0.a, v0\n", {"alpha1 8961 8921 0 | 8577 0 0"}},
        {"+mov r0, v0\n", {"alpha1 8961 8921 0 | 8577 0 0"}},
        // Dot products write colour and alpha.
        {"dp3 r0.a, r1, r2\n",
         {"color2 8966 8921 0 0 | 8922 0 0 | 8923 0 0", "alpha2 8966 8921 0 | 8922 0 0 | 8923 0 0"}},
        // cnd takes its condition last; a replicated alpha.
        {"cnd r0, r1.a, r2, r3\n", {"color3 896a 8921 0 0 | 8923 0 0 | 8924 0 0 | 8922 1906 0"}},
        // Negate, bias and 2x with the blue replicate; a saturated 4x result.
        {"mul_x4_sat r0.rb, -r1_bx2.b, 1-c0\n", {"color2 8964 8921 5 42 | 8922 1905 d | 8941 0 2"}},
        {"mad r1.rgb, r0, c1_x2.x, v1_bias\n", {"color3 8968 8922 7 0 | 8921 0 0 | 8942 1903 1 | 896d 0 8"}},
        {"def c3, 1.0, -0.5, .25, 2\nmov r0, c3\n", {"const 8944 1 -0.5 0.25 2", "color1 8961 8921 0 0 | 8944 0 0"}},
        {"texld r0, t0\ntexcrd r1.rgb, t1.xyw\nmov r0, r0\n",
         {"sample 8921 84c0 8976", "pass 8922 84c1 8977", "color1 8961 8921 0 0 | 8921 0 0"}},
        {"texld r0, t0_dw.xyw\nmov r0, r0\n", {"sample 8921 84c0 8979", "color1 8961 8921 0 0 | 8921 0 0"}},
        {"texld r0, t0_dz\nmov r0, r0\n", {"sample 8921 84c0 8978", "color1 8961 8921 0 0 | 8921 0 0"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compile(c.text), 0) << c.text << (ps_ErrorCount() ? ps_GetError(0) : "");
        // Compares the whole list, so an extra, missing or reordered call fails too.
        EXPECT_EQ(g_calls, c.calls) << c.text;
    }
    // Keywords in either header spelling; comments end lines.
    g_calls.clear();
    // Calls ps_Compile directly, since compile() would put its own header before this one.
    EXPECT_EQ(ps_Compile("Ps_1_4 // header\n; a comment\nmov r0, v0 ; why\n", &kCalls), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST(PsTranslate, TwoPassShadersCarryTheFirstPassThrough)
{
    EXPECT_EQ(compile("texld r0, t0\nmov r1, r0\nmov r2, r0\nphase\ntexld r2, r1\nmov r0, r1\n"), 0)
        << (ps_ErrorCount() ? ps_GetError(0) : "");
    // r2 is loaded by the second pass's texld, so only r0 and r1 are passed through, each onto
    // itself. r0 is passed even though the second pass just overwrites it. The sample reads its
    // coordinates from r1 (8922) instead of a texture coordinate set.
    EXPECT_EQ(g_calls, (Lines{"sample 8921 84c0 8976", "color1 8961 8922 0 0 | 8921 0 0",
                              "color1 8961 8923 0 0 | 8921 0 0", "sample 8923 8922 8976", "pass 8921 8921 8976",
                              "pass 8922 8922 8976", "color1 8961 8921 0 0 | 8922 0 0"}));
    // The colour interpolators belong to the last pass.
    EXPECT_EQ(compile("mov r1, v0\nphase\ntexld r2, r1\nmov r0, v0\n"), 1);
    // Only the v0 before the phase is reported; the one after it is allowed.
    EXPECT_EQ(
        errors(),
        (Lines{"error on line 2: color interpolator registers can only be used in the last pass of a 2 pass shader"}));
}

TEST(PsTranslate, MessagesNameTheirLines)
{
    struct Case {
        const char *text;
        i32 result;
        Lines messages;
    } cases[] = {
        {"ps.1.1\nmov r0, v0\n", 1, {"parser error on line 0"}},
        {"\nps.1.4\nmov r0, v0\n", 1, {"parser error on line 1"}},
        {"ps.1.4\nmov r0, v0", 1, {"parser error on line 1"}},
        {"ps.1.4\ndef c8, 1, 2, 3, 4\nmov r0, v0\n", 1, {"parser error on line 1"}},
        {"ps.1.4\ndef r0, 1, 2, 3, 4\nmov r0, v0\n", 1, {"error on line 2: def lines must use constant registers"}},
        {"ps.1.4\ntexld t0, t0\nmov r0, v0\n",
         1,
         {"error on line 2: incorrect register type for destination of textue address"}},
        {"ps.1.4\ntexld r0, c0\nmov r0, v0\n",
         1,
         {"error on line 2: incorrect register type for source of texture address"}},
        {"ps.1.4\ntexld r0, t0_dz.xyw\nmov r0, v0\n", 1, {"error on line 2: invalid swizzle for texture register"}},
        {"ps.1.4\n\n\nmov t0, v0\nmul r0, v0\n",
         1,
         {"error on line 2: destination must be a temporary register", "error on line 3: incorrect instruction"}},
        {"", -1, {}},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        EXPECT_EQ(ps_Compile(c.text, &kCalls), c.result) << c.text;
        // The empty text follows a case with two messages, so its empty list also shows that a new
        // run drops the old ones.
        EXPECT_EQ(errors(), c.messages) << c.text;
    }
    EXPECT_EQ(ps_Compile(nullptr, &kCalls), -1);
    // An erroneous line makes no call; the others still do.
    EXPECT_EQ(compile("mov t0, v0\nmov r0, v0\n"), 1);
    EXPECT_EQ(g_calls, (Lines{"color1 8961 8921 0 0 | 8577 0 0"}));
    // At most 32 messages are kept.
    std::string many;
    // Eight lines more than the limit, each with one error.
    for (int i = 0; i < 40; i++)
        many += "mov t0, v0\n";
    EXPECT_EQ(compile(many), 1);
    EXPECT_EQ(ps_ErrorCount(), PS_MAX_ERRORS);
    // The last valid index is PS_MAX_ERRORS - 1; the one after it gives null.
    EXPECT_EQ(ps_GetError(PS_MAX_ERRORS), nullptr);
    // A long text is scanned whole.
    std::string long_;
    // About 168,000 characters. Each line makes one call, so text lost or cut at some inner
    // boundary would show as an error or a wrong count.
    for (int i = 0; i < 3000; i++)
        long_ += "add r0, r0, c1   // and a comment to make the text long\n";
    EXPECT_EQ(compile(long_), 0);
    EXPECT_EQ(g_calls.size(), 3000u);
}

} // namespace
