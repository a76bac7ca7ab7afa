// Registry values written around the accessors, as another program or a
// hand edit could leave them: unterminated texts, DWORDs of the wrong size,
// other types; and writes the registry refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "registry.h"

namespace {

const char *const k_key = "Software\\OrqTests\\Raw";

void SetRaw(const char *name, DWORD type, const void *data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, k_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, (const BYTE *)data, size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Windows hands back a REG_SZ stored without its NUL as it is; Wine's
// registry adds the terminator itself (and asks for one more byte), so under
// Wine these cases check the results rather than the terminating code.
TEST(RegistryRaw, UnterminatedTextsComeBackTerminated)
{
    SetRaw("Short", REG_SZ, "abc", 3);
    std::string fits(259, 'f');
    SetRaw("Fits", REG_SZ, fits.data(), 259);
    char text[300];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "Short"), 0);
    EXPECT_STREQ(text, "abc");
    memset(text, 'x', sizeof text);
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "Fits"), 0);
    EXPECT_EQ(strnlen(text, sizeof text), 259u);

    std::string full(260, 'g');
    SetRaw("Full", REG_SZ, full.data(), 260);
    memset(text, 'x', sizeof text);
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "Full"), -1);
    EXPECT_EQ(text[0], 'x');
}

TEST(RegistryRaw, WrongTypesAndSizesAreRefused)
{
    u16 half = 5;
    u32 four = 6;
    u64 eight = 7;
    SetRaw("HalfDword", REG_DWORD, &half, sizeof half);
    SetRaw("BinaryFour", REG_BINARY, &four, sizeof four);
    SetRaw("Qword", REG_QWORD, &eight, sizeof eight);
    SetRaw("Expand", REG_EXPAND_SZ, "%TEMP%", 7);
    SetRaw("Multi", REG_MULTI_SZ, "a\0b\0", 5);
    u32 value = 99;
    EXPECT_EQ(reg_GetDword(&value, REG_ROOT_CURRENT_USER, k_key, "HalfDword"), -1);
    EXPECT_EQ(reg_GetDword(&value, REG_ROOT_CURRENT_USER, k_key, "BinaryFour"), -1);
    EXPECT_EQ(reg_GetDword(&value, REG_ROOT_CURRENT_USER, k_key, "Qword"), -1);
    EXPECT_EQ(value, 99u);
    char text[260] = "kept";
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "Expand"), -1);
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "Multi"), -1);
    EXPECT_EQ(reg_GetString(text, REG_ROOT_CURRENT_USER, k_key, "BinaryFour"), -1);
    EXPECT_STREQ(text, "kept");
}

// A write the registry refuses is reported, whether the key cannot be made
// (a name part longer than the registry allows) or the value cannot be
// stored (a value name longer than the registry allows).
TEST(RegistryRaw, RefusedWritesReportMinusOne)
{
    std::string longPart = "Software\\OrqTests\\" + std::string(300, 'k');
    EXPECT_EQ(reg_SetDword(1, REG_ROOT_CURRENT_USER, longPart.c_str(), "V"), -1);
    EXPECT_EQ(reg_SetString("s", REG_ROOT_CURRENT_USER, longPart.c_str(), "V"), -1);
    std::string longName(20000, 'n');
    EXPECT_EQ(reg_SetDword(1, REG_ROOT_CURRENT_USER, k_key, longName.c_str()), -1);
    EXPECT_EQ(reg_SetString("s", REG_ROOT_CURRENT_USER, k_key, longName.c_str()), -1);
    EXPECT_EQ(reg_SetDword(1, 0x12345678u, k_key, "V"), -1) << "not a root key";
}

} // namespace
