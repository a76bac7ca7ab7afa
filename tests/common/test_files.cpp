// File helpers shared by the test programs (see test_files.h).
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

// The folder is relative to the working directory, and the returned path has forward slashes on
// Windows too: "a" gives "scratch/a".
std::string tst_Scratch(const std::string &name)
{
    fs::path p = fs::path("scratch") / name;
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p.generic_string();
}

void tst_WriteFile(const std::string &path, const Bytes &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    // A failed assertion returns from this function only; the calling test runs on unless it
    // checks for fatal failures itself.
    ASSERT_NE(f, nullptr) << path;
    // An empty vector may have a null data pointer, so the write is skipped; the file is still
    // created, with length 0.
    if (!data.empty()) {
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    }
    fclose(f);
}

Bytes tst_ReadFile(const std::string &path)
{
    Bytes data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    u8 buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

bool tst_FileExists(const std::string &path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool tst_CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = fopen(to.c_str(), "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    char buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ok && fwrite(buffer, 1, n, out) == n;
    fclose(in);
    // The output is closed even after a failed write, and the close counts towards the result
    // because it flushes the last buffered bytes.
    return fclose(out) == 0 && ok;
}
