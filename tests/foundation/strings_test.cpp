// String helpers: comparisons, extension replacement, hashing, hex parsing
// and case-insensitive search.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "orq_string.h"

namespace {

// Feeds short literal texts to the string helpers and compares results, return values and buffer
// contents. Larger sets of inputs sit in local case tables, and the tests share no state, so they
// can run in any order. Bytes from 0x80 up need care: mem_Compare and str_Compare take them as
// unsigned, while str_ICompare and str_FormatHash take them as signed.
TEST(Strings, MemCompareByUnsignedBytes)
{
    EXPECT_EQ(mem_Compare("abc", "abc", 3), 0);
    EXPECT_EQ(mem_Compare("abc", "abd", 3), -1);
    EXPECT_EQ(mem_Compare("abd", "abc", 3), 1);
    EXPECT_EQ(mem_Compare("a", "b", 0), 0);
    // 0x80 is 128 unsigned and so greater than 127; as a signed character it would be -128 and the
    // result would flip.
    EXPECT_EQ(mem_Compare("\x80", "\x7f", 1), 1) << "bytes compare unsigned";
    EXPECT_EQ(mem_Compare("ab\0x", "ab\0y", 4), -1) << "NUL does not stop the comparison";
}

TEST(Strings, CompareByUnsignedBytes)
{
    EXPECT_EQ(str_Compare("same", "same"), 0);
    EXPECT_EQ(str_Compare("a", "b"), -1);
    EXPECT_EQ(str_Compare("b", "a"), 1);
    // The 'b' is compared with the other text's terminator, so a longer text sorts after its own
    // prefix. The result is 1, not the byte difference 98.
    EXPECT_EQ(str_Compare("ab", "a"), 1);
    EXPECT_EQ(str_Compare("\xe9", "z"), 1);
}

// The result is the difference of the original characters, not of the
// upper-cased ones, and characters count as signed.
TEST(Strings, ICompareIgnoresCaseAndReturnsTheUnfoldedDifference)
{
    // For "ab" and "AC" the first pair matches without case, then 'b' - 'C' is 98 - 67 = 31,
    // although b comes before c. The sign is therefore no alphabetical order when the cases
    // differ; only zero is a dependable answer.
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Hello", "hELLO", 0}, {"ab", "AC", 'b' - 'C'}, {"AB", "ac", 'B' - 'c'},
        {"abc", "ab", 'c'},    {"", "x", -'x'},         {"\xe9", "a", -23 - 'a'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str_ICompare(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(str_ICompareAlias(c.a, c.b), c.expected);
    }
    EXPECT_GT(str_ICompare("ab", "AC"), 0);
}

TEST(Strings, SetExtensionCutsAtTheLastDotAnywhere)
{
    // In "a.b/c" the last dot belongs to the folder name, so everything after it is lost and "a.x"
    // remains. An empty extension still leaves the dot.
    struct Case {
        const char *src, *ext, *expected;
    } cases[] = {
        {"data/sky", "png", "data/sky.png"},
        {"data/sky.jpg", "png", "data/sky.png"},
        {"a.b/c", "x", "a.x"},
        {"name", "", "name."},
        {"archive.tar.gz", "bz2", "archive.tar.bz2"},
    };
    for (const Case &c : cases) {
        char out[64];
        path_SetExtension(out, c.src, c.ext);
        EXPECT_STREQ(out, c.expected) << c.src;
    }
    // Source and destination may be the same buffer.
    char same[64] = "in/place.txt";
    path_SetExtension(same, same, "dat");
    EXPECT_STREQ(same, "in/place.dat");
}

TEST(Strings, FormatHashIsStableAndSignExtendsCharacters)
{
    // Each step is h * 31 + character, starting at 0: 97, then 97 * 31 + 98 = 3105, then 3105 * 31
    // + 99 = 96354.
    EXPECT_EQ(str_FormatHash("abc"), 96354u);
    EXPECT_EQ(str_FormatHash("%s", ""), 0u);
    // The hash is taken over the formatted text, so the way it was put together does not matter.
    EXPECT_EQ(str_FormatHash("%c%d", 'a', 7), str_FormatHash("a7"));
    EXPECT_EQ(str_FormatHash("\xe9"), (u32)-23);
    // 300 characters hash like their first 255.
    std::string longText(300, 'q');
    EXPECT_EQ(str_FormatHash("%s", longText.c_str()), str_FormatHash("%s", longText.substr(0, 255).c_str()));
    // Wrap-around: 8 x 'z' overflows 32 bits.
    u32 h = 0;
    for (int i = 0; i < 8; i++)
        h = h * 31u + 'z';
    EXPECT_EQ(str_FormatHash("zzzzzzzz"), h);
}

TEST(Strings, ParseHexReadsLikeScanf)
{
    // Leading blanks and a 0x prefix are accepted, and reading stops at the first character that
    // is not a hex digit. Without any digit the result is 0, the same as for a real zero.
    struct Case {
        const char *text;
        u32 expected;
    } cases[] = {
        {"ff", 0xff}, {"0x1A", 0x1a}, {"  7fffFFFF", 0x7fffffff}, {"12zz", 0x12},
        {"zz", 0},    {"", 0},        {"DEADBEEF", 0xdeadbeef},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str_ParseHex(c.text), c.expected) << c.text;
}

TEST(Strings, CopyAppendFormatLengthToLower)
{
    char buffer[64];
    EXPECT_EQ(str_Copy(buffer, "Sky"), buffer);
    EXPECT_EQ(str_Append(buffer, "Map"), buffer);
    EXPECT_STREQ(buffer, "SkyMap");
    EXPECT_EQ(str_Length(buffer), 6u);
    EXPECT_EQ(str_Length(""), 0u);
    // Success is reported as 0, not as the number of characters written.
    EXPECT_EQ(str_Format(buffer, "%s-%03d", "m", 42), 0);
    EXPECT_STREQ(buffer, "m-042");
    char mixed[] = "MiXeD 123 \xc9";
    EXPECT_EQ(str_ToLower(mixed), mixed);
    // Only the ASCII letters change; the byte 0xC9 stays as it is.
    EXPECT_STREQ(mixed, "mixed 123 \xc9");
}

// The one cut copy of the log, message and folder texts: always
// terminated inside the buffer, never a byte past it.
TEST(Strings, CopyCutFitsTheBufferAndAlwaysTerminates)
{
    // The size counts the terminator: the 9 characters of "debug.log" need 10 bytes, and a size of
    // 9 keeps only 8 of them. A null source gives an empty text.
    struct Case {
        const char *src;
        u32 size;
        const char *want;
    } cases[] = {
        {"debug.log", 16, "debug.log"}, {"debug.log", 10, "debug.log"}, // exactly fits with its terminator
        {"debug.log", 9, "debug.lo"},   {"debug.log", 1, ""},           {nullptr, 8, ""},
    };
    for (const Case &c : cases) {
        char buffer[20];
        memset(buffer, '#', sizeof buffer);
        str_CopyCut(buffer, c.src, c.size);
        EXPECT_STREQ(buffer, c.want) << c.size;
        for (u32 i = c.size; i < sizeof buffer; i++)
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " past a buffer of " << c.size;
    }
    char untouched[4] = {'a', 'b', 'c', 'd'};
    // With size 0 there is no room even for a terminator, so nothing is written. The array has no
    // terminator of its own, hence memcmp.
    str_CopyCut(untouched, "xyz", 0);
    EXPECT_EQ(memcmp(untouched, "abcd", 4), 0);
}

TEST(Strings, IFindMatchesWithBothSidesOredWith0x20)
{
    const char *hay = "The Orion Nebula";
    EXPECT_EQ(str_IFind(hay, "ORION"), hay + 4);
    EXPECT_EQ(str_IFind(hay, "nebula"), hay + 10);
    EXPECT_EQ(str_IFind(hay, "Nebulae"), nullptr) << "a match may not run past the end";
    EXPECT_EQ(str_IFind(hay, "comet"), nullptr);
    EXPECT_EQ(str_IFind("", "a"), nullptr);
    // An empty search text is not found, unlike with strstr, which returns the start.
    EXPECT_EQ(str_IFind("", ""), nullptr);
    const char *at = "a@b";
    // '@' is 0x40, and with 0x20 set it becomes 0x60, the code of '`'.
    EXPECT_EQ(str_IFind(at, "`"), at + 1) << "OR-ing 0x20 folds '@' onto '`'";
}

} // namespace
