// Helpers of the file tests and the test environment: the disk driver is
// current, the gzip driver installed, and log lines are recorded instead of
// going to the desktop's log file.
#include "files_fixture.h"

#include "archive.h"
#include "gzip.h"
#include "system_context.h"

#include <gtest/gtest.h>

// Sets up the drivers once for the whole test program and builds the data the tests feed them. Log
// text arrives through a hook and collects in this one list, which the tests share: nothing here
// empties it, so a test that looks for a line clears it first through the reference from
// files_Logs. The image builders work purely in memory; a test writes their result to a file
// itself.
static std::vector<std::string> s_logs;

static void ORQ_CALL files_Hook(const char *text) { s_logs.push_back(text); }

std::vector<std::string> &files_Logs() { return s_logs; }

bool files_LogHas(const char *part)
{
    for (const std::string &line : s_logs)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

namespace {
class FilesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Set before the start-up call so that lines logged during start-up are caught too.
        g_sys.printHook = files_Hook;
        fio_Startup(0);
        gzfs_Install();
    }
};
// The variable exists only to run the registration before main. The test framework owns the object
// and deletes it.
const ::testing::Environment *s_env = ::testing::AddGlobalTestEnvironment(new FilesEnvironment);
} // namespace

Bytes files_Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes files_Pattern(size_t size, u32 seed)
{
    static const char words[] = "star moon planet comet orbit nebula galaxy sky ";
    Bytes data(size);
    u32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        data[i] = (x >> 28) < 12 ? (u8)words[(i + (x >> 20)) % (sizeof words - 1)] : (u8)(x >> 16);
    }
    return data;
}

Bytes files_Archive(const EntryList &entries, u32 headerWord)
{
    u32 count = (u32)entries.size();
    Bytes image(wad_DataOffset(count));
    wad_PutHeader(image.data(), count, headerWord);
    // Offsets count from the start of the image: entries of 10 and 20 bytes lie at offset and
    // offset + 10, in the order given.
    u32 offset = (u32)image.size();
    for (u32 i = 0; i < count; i++) {
        EXPECT_EQ(wad_PutEntry(&image[WAD_HEADER_SIZE + i * WAD_ENTRY_SIZE], entries[i].first.c_str(),
                               (u32)entries[i].second.size(), offset),
                  0);
        offset += (u32)entries[i].second.size();
    }
    for (const auto &e : entries)
        image.insert(image.end(), e.second.begin(), e.second.end());
    return image;
}

Bytes files_Appended(const Bytes &host, const Bytes &archive)
{
    Bytes image = host;
    image.insert(image.end(), archive.begin(), archive.end());
    u8 word[4];
    // The length word counts itself: an archive of 1000 bytes stores 1004, the distance from the
    // end of the file back to the archive.
    wad_PutU32(word, (u32)archive.size() + 4);
    image.insert(image.end(), word, word + 4);
    return image;
}
