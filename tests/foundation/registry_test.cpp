// Registry accessors and their codes, on the real registry of the test
// prefix in the Windows build and on the native in-memory registry.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "registry.h"

namespace {

const char *const k_key = "Software\\OrqTests\\Foundation";
const RegRoot k_user = REG_ROOT_CURRENT_USER;

TEST(Registry, DwordAndStringRoundTrip)
{
    ASSERT_EQ(reg_SetDword(0xDEADBEEFu, k_user, k_key, "Dword"), 0);
    u32 value = 0;
    EXPECT_EQ(reg_GetDword(&value, k_user, k_key, "Dword"), 0);
    EXPECT_EQ(value, 0xDEADBEEFu);
    ASSERT_EQ(reg_SetDword(7, k_user, k_key, "Dword"), 0);
    EXPECT_EQ(reg_GetDword(&value, k_user, k_key, "Dword"), 0);
    EXPECT_EQ(value, 7u);

    ASSERT_EQ(reg_SetString("English", k_user, k_key, "Text"), 0);
    char text[260];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(reg_GetString(text, k_user, k_key, "Text"), 0);
    EXPECT_STREQ(text, "English");
    ASSERT_EQ(reg_SetString("", k_user, k_key, "Empty"), 0);
    EXPECT_EQ(reg_GetString(text, k_user, k_key, "Empty"), 0);
    EXPECT_STREQ(text, "");
}

// -2 for a key that cannot be opened, -1 for a missing value or one of
// another type or size; the caller's value stays as it was.
TEST(Registry, MissingKeysValuesAndTypesGiveTheirCodes)
{
    ASSERT_EQ(reg_SetString("12", k_user, k_key, "NumberAsText"), 0);
    ASSERT_EQ(reg_SetDword(12, k_user, k_key, "NumberAsDword"), 0);
    u32 value = 99;
    char text[260] = "default";
    EXPECT_EQ(reg_GetDword(&value, k_user, "Software\\OrqTests\\NoSuchKey", "Dword"), -2);
    EXPECT_EQ(reg_GetString(text, k_user, "Software\\OrqTests\\NoSuchKey", "Text"), -2);
    EXPECT_EQ(reg_GetDword(&value, k_user, k_key, "NoSuchValue"), -1);
    EXPECT_EQ(reg_GetString(text, k_user, k_key, "NoSuchValue"), -1);
    EXPECT_EQ(reg_GetDword(&value, k_user, k_key, "NumberAsText"), -1);
    EXPECT_EQ(reg_GetString(text, k_user, k_key, "NumberAsDword"), -1);
    EXPECT_EQ(value, 99u);
    EXPECT_STREQ(text, "default");
}

// 259 characters and the terminator fill the 260 bytes exactly; one more
// character does not fit.
TEST(Registry, StringsLongerThan260BytesAreRefused)
{
    struct Case {
        size_t length;
        i32 expected;
    } cases[] = {{259, 0}, {260, -1}, {300, -1}};
    for (const Case &c : cases) {
        std::string value(c.length, 'r');
        ASSERT_EQ(reg_SetString(value.c_str(), k_user, k_key, "Long"), 0);
        char text[260 + 16];
        memset(text, 'x', sizeof text);
        EXPECT_EQ(reg_GetString(text, k_user, k_key, "Long"), c.expected) << c.length;
        if (c.expected == 0) {
            EXPECT_EQ(std::string(text), value);
        } else {
            EXPECT_EQ(text[0], 'x') << "a refused value is not copied";
        }
    }
}

TEST(Registry, SetCreatesNestedKeys)
{
    const char *nested = "Software\\OrqTests\\Foundation\\Deep\\Deeper";
    ASSERT_EQ(reg_SetDword(3, k_user, nested, "Level"), 0);
    u32 value = 0;
    EXPECT_EQ(reg_GetDword(&value, k_user, nested, "Level"), 0);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(reg_GetDword(&value, k_user, "Software\\OrqTests\\Foundation\\Deep", "Level"), -1)
        << "the key above exists, the value does not";
}

} // namespace
