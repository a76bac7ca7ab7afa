// Gzip streams and the gzip driver: what they write is standard gzip, what
// they read includes optional header fields, several members and plain
// files, and damaged input gives errors instead of data.
#include "files_fixture.h"

#include "archive.h"
#include "gzip.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <zlib.h>

// Compresses data into one gzip member with zlib's own gzip writer; the
// optional header fields are set when asked for.
static Bytes gz_Member(const Bytes &data, bool headerFields = false)
{
    // Zeroed so that zlib uses its own allocation functions.
    z_stream z = {};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own format.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // zlib keeps a pointer to this structure and reads it when deflate writes the header, so it
    // must outlive the block that fills it in.
    gz_header header = {};
    static Bytef extra[] = {'O', 'Q', 3, 0, 1, 2, 3};
    static char name[] = "scene.xml", comment[] = "made for the test";
    if (headerFields) {
        header.extra = extra;
        header.extra_len = sizeof extra;
        header.name = (Bytef *)name;
        header.comment = (Bytef *)comment;
        header.hcrc = 1;
        EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
    }
    // The bound is asked for after the header is set. A single deflate call has to finish the
    // stream, which works only if all the output fits.
    Bytes out(deflateBound(&z, (uLong)data.size()) + 256);
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decompresses one gzip member with zlib; empty on any error.
static Bytes gz_Inflate(const Bytes &gz)
{
    z_stream z = {};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    Bytes out;
    u8 chunk[65536];
    z.next_in = (Bytef *)gz.data();
    z.avail_in = (uInt)gz.size();
    int r;
    // Z_OK means there may be more to come. If the input ends too early, the next call makes no
    // progress, returns another code and so ends the loop.
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (r == Z_OK);
    inflateEnd(&z);
    // Only a stream whose trailer was present and correct counts. Data that unpacked well before
    // an error is thrown away, which the test of failed writes relies on.
    return r == Z_STREAM_END ? out : Bytes();
}

class Gzip : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The prefix keeps these folders apart from those of tests with the same name in other
        // fixtures.
        dir = tst_Scratch("gzip_" + name);
        path = dir + "/f.gz";
    }
    // The current archive and file system are global. They are reset here and not in the tests
    // because this also runs after a failed ASSERT has left a test early.
    void TearDown() override
    {
        wad_SetCurrent(nullptr);
        fio_UseDisk();
    }
    FileHandle OpenRead(const Bytes &fileBytes)
    {
        tst_WriteFile(path, fileBytes);
        return gzfs_Open(path.c_str(), "rb");
    }
    // Reads a stream to its end in pieces of the given size.
    static Bytes ReadAll(FileHandle h, u32 piece, i32 *last = nullptr)
    {
        Bytes out, buffer(piece);
        i32 n;
        // A handle from the gzip driver is the stream pointer itself, so the tests can pass it to
        // the gz_ functions after a cast.
        while ((n = gz_Read((GzStream *)h, buffer.data(), piece)) > 0)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        // Hands out the result that ended the loop, 0 at a proper end or negative after an error,
        // since the bytes alone do not show which it was.
        if (last)
            *last = n;
        return out;
    }
    std::string dir, path;
};

TEST_F(Gzip, WritesStandardGzip)
{
    Bytes data = files_Pattern(300000, 5);
    FileHandle h = gzfs_Open(path.c_str(), "wb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(gzfs_Write(data.data(), 1, 1000, h), 1000u);
    // Items of four bytes: 1000 + 4 * 74749 = 299996. One byte from Putc and one item of three
    // bytes then complete the 300000.
    EXPECT_EQ(gzfs_Write(data.data() + 1000, 4, 74749, h), 74749u);
    EXPECT_EQ(gzfs_Putc(data[299996], h), 1);
    EXPECT_EQ(gzfs_Write(data.data() + 299997, 3, 1, h), 1u);
    EXPECT_EQ(gzfs_Tell(h), 300000u);
    EXPECT_EQ(gzfs_Flush(h), 0);
    EXPECT_EQ(gzfs_Close(h), 0);
    Bytes file = tst_ReadFile(path);
    // A gzip header takes 10 bytes and the trailer 8. Stopping here also protects the slice of the
    // first ten bytes below.
    ASSERT_GT(file.size(), 18u);
    // The whole header is fixed, with no time or name in it, so the same data and settings do not
    // give different headers from one run to the next.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gz_Inflate(file), data);
#ifndef _WIN32
    // The system's own gzip has to accept the file too, so the check does not rest on zlib alone.
    std::string cmd = "gzip -dc " + path + " > " + dir + "/unpacked && gzip -t " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(tst_ReadFile(dir + "/unpacked"), data);
#endif
}

TEST_F(Gzip, ModeLettersChooseLevelAndStrategy)
{
    Bytes data = files_Pattern(50000, 6);
    for (const char *mode : {"w9", "a1", "wh", "wf0"}) {
        // Opening with "wb" empties the file left by the previous mode, whichever letter the
        // stream itself is given.
        FileHandle f = diskfs_Open(path.c_str(), "wb");
        GzStream *s = gz_Open(f, mode);
        ASSERT_NE(s, nullptr) << mode;
        EXPECT_EQ(gz_Write(s, data.data(), (u32)data.size()), data.size());
        EXPECT_EQ(gz_Close(s), 0);
        // The modes may pack the data differently, so only the unpacked result is compared.
        EXPECT_EQ(gz_Inflate(tst_ReadFile(path)), data) << mode;
    }
    FileHandle f = diskfs_Open(path.c_str(), "wb");
    EXPECT_EQ(gz_Open(f, "b9"), nullptr); // no mode letter
    EXPECT_EQ(gz_Open(f, nullptr), nullptr);
    EXPECT_EQ(gz_Open(0, "rb"), nullptr);
    // A refused gz_Open leaves the file open, so the test closes it. In the loop above gz_Close
    // was the only close needed.
    diskfs_Close(f);
}

TEST_F(Gzip, PlainFilesReadUnchanged)
{
    Bytes text = files_Text("first line\nsecond line\nno newline");
    FileHandle h = OpenRead(text);
    ASSERT_NE(h, 0u);
    // Without the gzip magic at the start, the stream passes the bytes of the file through as they
    // are.
    EXPECT_EQ(((GzStream *)h)->transparent, 1);
    char line[64];
    EXPECT_STREQ(gzfs_Gets(line, sizeof line, h), "first line\n");
    EXPECT_EQ(gzfs_Tell(h), 11u);
    EXPECT_EQ(gzfs_Seek(h, 3, 0), 3);
    // Offset 3 is the 's' of "first", so the seek went back from 11 to the right place.
    EXPECT_EQ(gzfs_Getc(h), 's');
    EXPECT_EQ(gzfs_Seek(h, 0, 0), 0);
    EXPECT_EQ(ReadAll(h, 5), text);
    // Even after everything has been read, Eof stays 0 on such a stream; the end shows in the
    // results of the reads.
    EXPECT_EQ(gzfs_Eof(h), 0);
    EXPECT_EQ(gzfs_Close(h), 0);

    h = OpenRead(Bytes{'x'}); // shorter than a gzip magic
    // Looking for the two magic bytes must not swallow the only byte there is.
    EXPECT_EQ(gzfs_Getc(h), 'x');
    EXPECT_EQ(gzfs_Getc(h), -1);
    gzfs_Close(h);
}

TEST_F(Gzip, EmptyFileIsAnEmptyStream)
{
    FileHandle h = OpenRead({});
    ASSERT_NE(h, 0u);
    u8 b[8];
    EXPECT_EQ(gz_Read((GzStream *)h, b, 8), 0);
    // Reading again at the end gives 0 once more and does not turn into an error.
    EXPECT_EQ(gz_Read((GzStream *)h, b, 8), 0);
    EXPECT_EQ(gzfs_Read(b, 1, 8, h), 0u);
    gzfs_Close(h);
    EXPECT_EQ(gzfs_Open((dir + "/missing.gz").c_str(), "rb"), 0u);
}

TEST_F(Gzip, MembersAndHeaderFieldsReadAsOneStream)
{
    Bytes a = files_Pattern(40000, 7), b = files_Pattern(25000, 8);
    Bytes file = gz_Member(a, true), second = gz_Member(b);
    file.insert(file.end(), second.begin(), second.end());
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Each size makes one read cross from the first member into the second at byte 40000. With 7,
    // the read starting at 39998 takes two bytes from the first and five from the second; with
    // 100000, a single call has room for all 65000.
    for (u32 piece : {7u, 16384u, 100000u}) {
        FileHandle h = OpenRead(file);
        ASSERT_NE(h, 0u);
        i32 last;
        EXPECT_EQ(ReadAll(h, piece, &last), both) << piece;
        EXPECT_EQ(last, 0);
        EXPECT_EQ(gzfs_Close(h), 0);
    }
}

TEST_F(Gzip, CorruptCrcGivesAnErrorUntilRewound)
{
    Bytes data = files_Pattern(20000, 9);
    Bytes file = gz_Member(data);
    // The trailer is the last eight bytes, the checksum and then the length, so this changes the
    // first byte of the checksum and leaves the data intact.
    file[file.size() - 8] ^= 0x55;
    FileHandle h = OpenRead(file);
    GzStream *s = (GzStream *)h;
    i32 last;
    Bytes got = ReadAll(h, 65536, &last);
    EXPECT_EQ(got, data); // the bytes themselves come out before the trailer is checked
    EXPECT_EQ(last, -1);
    // The error stays: a further read does not go on as if the data had simply ended.
    EXPECT_EQ(gz_Read(s, got.data(), 10), -1);
    EXPECT_NE(gz_GetMessage(s), nullptr);
    EXPECT_EQ(gz_Seek(s, 0, 0), -1); // seeking is refused after an error
    // Rewinding clears the error, and the start of the file can be read again because the damage
    // lies only at its end.
    EXPECT_EQ(gz_Rewind(s), 0);
    u8 first[10];
    EXPECT_EQ(gz_Read(s, first, 10), 10);
    EXPECT_EQ(Bytes(first, first + 10), Bytes(data.begin(), data.begin() + 10));
    EXPECT_EQ(gzfs_Close(h), 0);
}

TEST_F(Gzip, CutShortFileReturnsWhatItHasThenErrors)
{
    Bytes data = files_Pattern(200000, 10);
    Bytes full = gz_Member(data);
    struct Case {
        const char *what;
        size_t keep;
    } cases[] = {
        {"inside the data", full.size() * 6 / 10},
        {"inside the trailer", full.size() - 3},
        {"inside the header", 5},
    };
    for (const Case &c : cases) {
        FileHandle h = OpenRead(Bytes(full.begin(), full.begin() + (long)c.keep));
        ASSERT_NE(h, 0u);
        Bytes buffer(300000);
        i32 n = gz_Read((GzStream *)h, buffer.data(), (u32)buffer.size());
        // Separates the two long cuts from the one of 5 bytes. Cuts in the data or the trailer
        // first deliver a correct beginning of the data, while a cut in the header has nothing to
        // deliver and fails at once.
        if (c.keep > 100) {
            ASSERT_GT(n, 0) << c.what;
            EXPECT_LE((size_t)n, data.size());
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), Bytes(data.begin(), data.begin() + n));
        } else {
            EXPECT_EQ(n, -1) << c.what;
        }
        // After the bytes that could be saved comes the error, not a 0 that would pass the file
        // off as complete. The second call shows that it stays.
        EXPECT_EQ(gz_Read((GzStream *)h, buffer.data(), 100), -1) << c.what;
        EXPECT_EQ(gz_Read((GzStream *)h, buffer.data(), 100), -1) << c.what;
        gzfs_Close(h);
    }
}

TEST_F(Gzip, BadHeadersAreDataErrors)
{
    Bytes good = gz_Member(files_Text("hello"));
    Bytes badMethod = good, reserved = good;
    // Byte 2 of a gzip header is the method, and 8 for deflate is the only one in use.
    badMethod[2] = 7;
    // Byte 3 holds the flags, and this bit is reserved, so a reader cannot know what would follow
    // the header.
    reserved[3] = 0x20;
    for (const Bytes &file : {badMethod, reserved}) {
        FileHandle h = OpenRead(file);
        ASSERT_NE(h, 0u);
        u8 b[8];
        EXPECT_EQ(gz_Read((GzStream *)h, b, 8), -1);
        // The driver call counts items in an unsigned value, so an error appears as 0 items; only
        // gz_Read tells it from the end.
        EXPECT_EQ(gzfs_Read(b, 1, 8, h), 0u);
        gzfs_Close(h);
    }
    Bytes garbage = good;
    garbage[20] ^= 0xFF; // inside the deflate data
    FileHandle h = OpenRead(garbage);
    i32 last;
    ReadAll(h, 64, &last);
    EXPECT_EQ(last, -1);
    gzfs_Close(h);
}

TEST_F(Gzip, SeekingReadStreams)
{
    Bytes data = files_Pattern(100000, 11);
    FileHandle h = OpenRead(gz_Member(data));
    GzStream *s = (GzStream *)h;
    u8 b[16];
    EXPECT_EQ(gzfs_Seek(h, 70000, 0), 70000);
    EXPECT_EQ(gz_Read(s, b, 16), 16);
    EXPECT_EQ(Bytes(b, b + 16), Bytes(data.begin() + 70000, data.begin() + 70016));
    EXPECT_EQ(gzfs_Seek(h, 10, 0), 10); // backwards: rewinds and reads again
    EXPECT_EQ(gz_Read(s, b, 16), 16);
    EXPECT_EQ(Bytes(b, b + 16), Bytes(data.begin() + 10, data.begin() + 26));
    // The last read began at 10 and took 16 bytes, so the position is 26 and the seek ends at
    // 1026.
    EXPECT_EQ(gzfs_Seek(h, 1000, 1), 1026);
    EXPECT_EQ(gzfs_Tell(h), 1026u);
    // Seeking from the end is refused, whatever the offset.
    EXPECT_EQ(gzfs_Seek(h, 0, 2), -1);
    // The target would be 1026 - 2000, before the start of the data.
    EXPECT_EQ(gzfs_Seek(h, -2000, 1), -1);
    EXPECT_EQ(gzfs_Seek(h, 200000, 0), -1); // past the end
    // The failed seek past the end does not spoil the stream for good: after a rewind all of it
    // can be read.
    EXPECT_EQ(gz_Rewind(s), 0);
    EXPECT_EQ(ReadAll(h, 4096), data);
    gzfs_Close(h);
}

TEST_F(Gzip, SeekingWriteStreamsFillsZeros)
{
    FileHandle h = gzfs_Open(path.c_str(), "wb");
    GzStream *s = (GzStream *)h;
    EXPECT_EQ(gz_Write(s, "abc", 3), 3u);
    // A stream being written can only move forward, and does so by packing zeros: 39997 of them
    // from position 3 to 40000.
    EXPECT_EQ(gz_Seek(s, 40000, 0), 40000);
    EXPECT_EQ(gz_Seek(s, 10, 0), -1); // backwards
    EXPECT_EQ(gz_Seek(s, 0, 2), -1);
    EXPECT_EQ(gz_Write(s, "z", 1), 1u);
    // Reading a stream opened for writing gives -2, apart from the -1 of damaged data. The buffer
    // may be null because the call is refused before it would be filled.
    EXPECT_EQ(gz_Read(s, nullptr, 1), -2);
    EXPECT_EQ(gz_Rewind(s), -1);
    EXPECT_EQ(gzfs_Close(h), 0);
    Bytes want = files_Text("abc");
    // Growing the vector adds the same zeros that the seek is expected to write.
    want.resize(40000, 0);
    want.push_back('z');
    EXPECT_EQ(gz_Inflate(tst_ReadFile(path)), want);
}

// A disk driver whose writes stop after a budget of bytes, and that counts closes.
static u32 s_budget;
// Lets the test see whether a failed open gives its file back.
static i32 s_closed;
static u32 ORQ_CALL limited_Write(const void *buffer, u32 size, u32 count, FileHandle h)
{
    u32 bytes = size * count;
    // With 4 bytes left, a request for 10 writes 4 and later ones write nothing, as on a disk that
    // fills up.
    if (bytes > s_budget)
        bytes = s_budget;
    s_budget -= bytes;
    return g_diskFileSystem.Write(buffer, 1, bytes, h) / size;
}
static i32 ORQ_CALL counted_Close(FileHandle h)
{
    s_closed++;
    return g_diskFileSystem.Close(h);
}

TEST_F(Gzip, FailedWritesAreReported)
{
    // A copy of the real driver with two functions replaced, so everything else still works on the
    // real disk.
    FileSystemDriver limited = g_diskFileSystem;
    limited.Write = limited_Write;
    limited.Close = counted_Close;
    FileSystemDriver *saved = g_sys.diskFileSystem;
    g_sys.diskFileSystem = &limited;

    s_budget = 4; // not even the header fits
    s_closed = 0;
    EXPECT_EQ(gzfs_Open(path.c_str(), "wb"), 0u);
    // The caller gets no handle from a failed open, so the driver itself must close the file, and
    // do so once.
    EXPECT_EQ(s_closed, 1);

    // Far less than the 200000 bytes of noise below, which hardly compress, so the budget runs out
    // in the middle of writing.
    s_budget = 20000;
    Bytes noise(200000);
    u32 x = 12345;
    for (u8 &byte : noise) {
        x = x * 1664525u + 1013904223u;
        byte = (u8)(x >> 24);
    }
    FileHandle h = gzfs_Open(path.c_str(), "wb");
    ASSERT_NE(h, 0u);
    u32 items = gzfs_Write(noise.data(), 1, (u32)noise.size(), h);
    EXPECT_LT(items, noise.size());
    EXPECT_EQ(gzfs_Write(noise.data(), 1, 10, h), 0u); // the stream stays failed
    s_budget = 1u << 30;                               // even when the disk would take the rest now
    EXPECT_EQ(gzfs_Close(h), Z_ERRNO);
    // The real driver comes back only after the stream is closed, since closing still writes and
    // closes through the local one.
    g_sys.diskFileSystem = saved;
    EXPECT_TRUE(gz_Inflate(tst_ReadFile(path)).empty()); // no trailer passes it off as whole
}

// Streams on archive entries read through the archive, also when another
// file system is current later, and give their slot back when closed.
TEST_F(Gzip, StreamsOnArchiveEntries)
{
    Bytes scene = files_Pattern(60000, 12);
    std::string zpk = dir + "/data.zpk";
    // The second entry is itself a gzip file, so reading it passes through the archive driver and
    // then through the gzip reader.
    tst_WriteFile(zpk, files_Archive({{"plain.txt", files_Text("plain text")}, {"scene.gz", gz_Member(scene)}}));
    WadArchive *a = wad_Open(zpk.c_str(), 0);
    ASSERT_NE(a, nullptr);
    fio_UseArchive();
    // Each open stream on an entry holds one slot of the archive, so this many streams use them
    // all up.
    FileHandle h[WAD_SLOT_COUNT];
    for (FileHandle &x : h) {
        x = gzfs_Open("scene.gz", "rb");
        ASSERT_NE(x, 0u);
    }
    EXPECT_EQ(gzfs_Open("scene.gz", "rb"), 0u);
    // Closing frees the slot that the next open needs. The result here is 1, whereas streams on
    // disk files gave 0.
    EXPECT_EQ(gzfs_Close(h[0]), 1);
    h[0] = gzfs_Open("plain.txt", "rb");
    ASSERT_NE(h[0], 0u);
    EXPECT_EQ(ReadAll(h[0], 100), files_Text("plain text"));

    fio_UseDisk();
    // The stream goes on reading from the archive because it keeps to the file system it was
    // opened on, not the one current now.
    EXPECT_EQ(ReadAll(h[1], 5000), scene);
    EXPECT_EQ(gzfs_Seek(h[1], 100, 0), 100); // rewinds inside the entry
    u8 b[4];
    EXPECT_EQ(gz_Read((GzStream *)h[1], b, 4), 4);
    EXPECT_EQ(Bytes(b, b + 4), Bytes(scene.begin() + 100, scene.begin() + 104));
    // With no archive current, the closes below still have to find the slots of this one.
    wad_SetCurrent(nullptr);
    for (FileHandle x : h)
        EXPECT_EQ(gzfs_Close(x), 1);
    // A slot without an entry is free, so this proves that no stream kept one. It has to be
    // checked before the archive is closed.
    for (const WadSlot &slot : a->slots)
        EXPECT_EQ(slot.entry, nullptr);
    wad_Close(a);
}
