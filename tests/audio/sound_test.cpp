// Sound samples without any codec plug-in beside the program: the format
// registry, the WAV reader's chunk rules and refusals, WAV round trips, the
// built-in codecs, whole-file decoding and the failing OGG binding, and the
// streams' close and stop on a recording driver record.
#include "audio_host.h"
#include "archive.h"
#include "fileio.h"
#include "memfile.h"
#include "memory_interface.h"
#include "system_context.h"
#include "test_files.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// Reads bytes as a file through the memory-file driver, as the archives'
// sounds are read.
struct Loaded {
    // The loader's code, 0 for success. It also stays 0 when the file could not be opened, where
    // only the failed expectation in loadBytes tells the difference.
    i32 result;
    // The caller frees its data with snd_FreeSampleData.
    SoundSample sample;
};

// Writes the bytes to a scratch file and runs a loader on it. With flags 1 the data is read; with
// 0 only the header is.
Loaded loadBytes(const WavBytes &bytes, u32 flags = 1, SoundLoadFn load = wav_Load)
{
    // Gives each call its own scratch folder, so one load never sees the file of another.
    static int n = 0;
    const std::string path = tst_Scratch("wav" + std::to_string(n++)) + "/in.wav";
    tst_WriteFile(path, bytes);
    Loaded out = {};
    out.sample.owner = &out.sample;
    FileSystemDriver *saved = g_sys.fileSystem;
    // Switched before the open and back after the close, so the loader reads the handle through
    // the driver that made it.
    g_sys.fileSystem = &g_memoryFileSystem;
    FileHandle h = memfs_Open(path.c_str(), "rb");
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(h, 0u);
    if (h) {
        out.result = load(h, flags, &out.sample);
        memfs_Close(h);
    }
    g_sys.fileSystem = saved;
    return out;
}

// Each byte is i * 7 + 3 modulo 256: 3, 10, 17, up to 255 at i = 36, then 6. As 7 is odd, a value
// comes back only after 256 bytes, so shifted data does not compare equal.
WavBytes ramp(u32 n)
{
    WavBytes d(n);
    for (u32 i = 0; i < n; i++)
        d[i] = (u8)(i * 7 + 3);
    return d;
}

TEST(SoundFormats, RegistryFillsThirtyTwoEntriesAndFindsByExtension)
{
    AudioState *state = snd_Install();
    // An emptied table puts WAV in slot 0 and OGG in slot 1, which the checks below count on.
    memset(state->formats, 0, sizeof state->formats);
    wav_Register();
    ogg_Register();
    EXPECT_STREQ(state->formats[0].description, "Windows waveform");
    EXPECT_STREQ(state->formats[1].description, "Ogg Vorbis");
    // OGG has no writer, so code that saves must expect an empty Save slot.
    EXPECT_EQ(state->formats[1].Save, nullptr);
    EXPECT_EQ(snd_FindFormat("media/Click.WAV"), &state->formats[0]);
    EXPECT_EQ(snd_FindFormat("a.ogg"), &state->formats[1]);
    EXPECT_EQ(snd_FindFormat("a.mp3"), nullptr);
    EXPECT_EQ(snd_FindFormat("wav"), &state->formats[0]) << "a name without a dot is its own extension";

    // A four-character extension has no terminator in its entry.
    EXPECT_EQ(snd_RegisterFormat("aiff", wav_Load, nullptr, std::string(40, 'd').c_str()), 1);
    // Compared with memcmp, since a string function would run past the four characters.
    EXPECT_EQ(memcmp(state->formats[2].ext, "aiff", 4), 0);
    // 40 characters are cut to 31, leaving room for the terminator.
    EXPECT_EQ(strlen(state->formats[2].description), 31u);
    EXPECT_EQ(snd_FindFormat("x.AIFF"), &state->formats[2]);
    // Fills the remaining slots so that the next registration meets a full table, is refused with
    // 0 and leaves no entry to find.
    for (int i = 3; i < AUDIO_FORMAT_SLOTS; i++)
        EXPECT_EQ(snd_RegisterFormat("x", wav_Load, nullptr, "x"), 1);
    EXPECT_EQ(snd_RegisterFormat("y", wav_Load, nullptr, "33rd"), 0);
    EXPECT_EQ(snd_FindFormat("a.y"), nullptr);

    // Puts the two real formats back for the tests that follow.
    memset(state->formats, 0, sizeof state->formats);
    wav_Register();
    ogg_Register();
}

// The chunk walk: what loads and what is refused, with the code.
TEST(WavLoad, ChunkRulesAndRefusals)
{
    const WavBytes data = ramp(64);
    // Joins the chunks in the given order and wraps them in a RIFF header, so a row controls which
    // chunks exist and where.
    auto withChunks = [](std::initializer_list<std::pair<const char *, WavBytes>> chunks) {
        WavBytes b;
        for (const auto &c : chunks)
            wav_Chunk(b, c.first, c.second);
        return wav_Riff(b);
    };
    // 4 + 1 = 5 bytes, an odd size. RIFF aligns chunks to even offsets, so a walk that ignored
    // this would miss the fmt chunk behind it.
    WavBytes fact;
    wav_Put32(fact, 1234);
    fact.push_back(9);
    WavBytes cutHeader = wav_Simple(1, 1, 8000, 8, data);
    // The RIFF header takes 12 bytes and the chunk header 8, so 10 of the 16 fmt bytes remain.
    cutHeader.resize(30); // ends inside the fmt chunk
    WavBytes noData = withChunks({{"fmt ", wav_Fmt(1, 1, 8000, 8)}});
    WavBytes hugeSkip;
    // The last argument is the size written in the chunk header, here far more than the 4 bytes
    // present.
    wav_Chunk(hugeSkip, "LIST", WavBytes(4), 0x7FFFFFF0);
    hugeSkip = wav_Riff(hugeSkip);
    WavBytes hugeFmt;
    // The largest 32-bit size: added to an offset of 20 it would wrap to 19 and seem to lie inside
    // the file.
    wav_Chunk(hugeFmt, "fmt ", wav_Fmt(1, 1, 8000, 8), 0xFFFFFFFF);
    hugeFmt = wav_Riff(hugeFmt);
    WavBytes rifx = wav_Simple(1, 1, 8000, 8, data);
    rifx[3] = 'X';
    WavBytes avi = wav_Simple(1, 1, 8000, 8, data);
    memcpy(&avi[8], "AVI ", 4);

    // Code -11 stands for a broken or incomplete file, -12 for a sound file whose format tag
    // cannot be decoded here. Lengths are in bytes, so 64 bytes of 16-bit stereo still count as
    // 64.
    struct Case {
        const char *what;
        WavBytes bytes;
        i32 result;
        u32 length; // when the result is 0
        u16 flags;
    } const cases[] = {
        {"plain 8-bit mono", wav_Simple(1, 1, 8000, 8, data), 0, 64, 0},
        {"16-bit stereo", wav_Simple(1, 2, 44100, 16, data), 0, 64, 0x12},
        {"4-bit", wav_Simple(1, 1, 8000, 4, data), 0, 64, 0x4},
        {"32-bit", wav_Simple(1, 1, 8000, 32, data), 0, 64, 0x20},
        {"18-byte fmt", withChunks({{"fmt ", wav_Fmt(1, 1, 8000, 8, 2)}, {"data", data}}), 0, 64, 0},
        {"LIST before fmt and data",
         withChunks({{"LIST", WavBytes(10)}, {"fmt ", wav_Fmt(1, 1, 8000, 8)}, {"LIST", WavBytes(6)}, {"data", data}}),
         0, 64, 0},
        {"fact before fmt", withChunks({{"fact", fact}, {"fmt ", wav_Fmt(1, 1, 8000, 8)}, {"data", data}}), 0, 64, 0},
        {"empty data", wav_Simple(1, 1, 8000, 8, {}), 0, 0, 0},
        {"float tag 3", wav_Simple(3, 1, 8000, 32, data), -12, 0, 0},
        {"tag 0x55", wav_Simple(0x55, 1, 8000, 8, data), -12, 0, 0},
        {"ADPCM tag 2 without its codec", wav_Simple(2, 1, 8000, 4, data), -12, 0, 0},
        {"IMA ADPCM tag 0x69 without its codec", wav_Simple(0x69, 2, 8000, 4, data), -12, 0, 0},
        {"not RIFF", rifx, -11, 0, 0},
        {"not WAVE", avi, -11, 0, 0},
        {"empty file", {}, -11, 0, 0},
        {"RIFF header only", WavBytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, -11, 0, 0},
        {"ends inside the fmt chunk", cutHeader, -11, 0, 0},
        {"no data chunk", noData, -11, 0, 0},
        {"zero fmt chunk", withChunks({{"fmt ", {}}, {"data", data}}), -11, 0, 0},
        {"short fmt chunk", withChunks({{"fmt ", WavBytes(14)}, {"data", data}}), -11, 0, 0},
        {"fmt size past the end", hugeFmt, -11, 0, 0},
        {"skipped chunk past the end", hugeSkip, -11, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = loadBytes(c.bytes);
        EXPECT_EQ(l.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(l.sample.length, c.length);
            EXPECT_EQ(l.sample.flags, c.flags);
            // Empty data is a success of length 0, and whether a block is allocated for it is left
            // open.
            if (c.length) {
                ASSERT_NE(l.sample.data, nullptr);
                EXPECT_EQ(memcmp(l.sample.data, data.data(), c.length), 0);
            }
        } else {
            // A refused load must leave no block behind, whichever step refused it.
            EXPECT_EQ(l.sample.data, nullptr);
        }
        snd_FreeSampleData(&l.sample);
    }
}

// A data chunk that claims more than the file holds is cut to the bytes
// present; without the read flag nothing is allocated.
TEST(WavLoad, LongDataChunkIsCutAndHeaderOnlyReadsNoData)
{
    WavBytes chunks;
    wav_Chunk(chunks, "fmt ", wav_Fmt(1, 1, 22050, 16));
    // The header claims 0x40000000 bytes but only 40 follow, so the length becomes 40.
    wav_Chunk(chunks, "data", ramp(40), 0x40000000);
    Loaded l = loadBytes(wav_Riff(chunks));
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.sample.length, 40u);
    EXPECT_EQ(l.sample.rate, 22050u);
    snd_FreeSampleData(&l.sample);

    // Length and flags come from the header alone, so a caller can size a sound without loading
    // it.
    l = loadBytes(wav_Simple(1, 2, 11025, 16, ramp(100)), 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.sample.length, 100u);
    EXPECT_EQ(l.sample.flags, 0x12);
    EXPECT_EQ(l.sample.data, nullptr);
}

// An allocator that refuses blocks of 500 bytes, the data block below.
MemoryInterface *g_realMemory;
// Other sizes go through to the real allocator. The file is longer than 500 bytes because of its
// headers, so reading it is not refused, only the sample's block.
void *ORQ_CALL refuseAlloc(u32 size) { return size == 500 ? nullptr : g_realMemory->Alloc(size); }

TEST(WavLoad, FailedAllocationIsAnErrorWithoutData)
{
    MemoryInterface refusing = *g_sys.memory;
    refusing.Alloc = refuseAlloc;
    MemoryInterface *saved = g_sys.memory;
    // Must be set before the switch, since refuseAlloc calls through it.
    g_realMemory = saved;
    g_sys.memory = &refusing;
    Loaded l = loadBytes(wav_Simple(1, 1, 8000, 8, ramp(500)));
    // Put back before the function ends, because refusing is a local record.
    g_sys.memory = saved;
    EXPECT_EQ(l.result, SOUND_NO_MEMORY);
    EXPECT_EQ(l.sample.data, nullptr);
    // The header had already given 500 bytes; after the failure the length must not promise data
    // that is not there.
    EXPECT_EQ(l.sample.length, 0u);
}

// Tag 7 is decoded with the built-in mu-law codec: the sample holds the
// 16-bit PCM and says so.
TEST(WavLoad, MulawIsDecodedToSixteenBitPcm)
{
    WavBytes codes;
    // 13 is odd, so the 5000 codes run through all 256 values.
    for (u32 i = 0; i < 5000; i++)
        codes.push_back((u8)(i * 13));
    Loaded l = loadBytes(wav_Simple(7, 1, 8000, 8, codes));
    ASSERT_EQ(l.result, 0);
    // One code byte becomes one 16-bit sample: 5000 * 2 = 10000 bytes.
    EXPECT_EQ(l.sample.length, 10000u);
    EXPECT_EQ(l.sample.flags, SOUND_16BIT);
    // The codec has to change along with the data, or a later user would decode the PCM a second
    // time.
    EXPECT_STREQ(l.sample.codec->name, "PCM");
    ASSERT_NE(l.sample.data, nullptr);
    const i16 *pcm = (const i16 *)l.sample.data;
    for (u32 i = 0; i < codes.size(); i++)
        ASSERT_EQ(pcm[i], mulaw_Expand(codes[i])) << i;
    snd_FreeSampleData(&l.sample);
}

TEST(WavSave, RoundTripsRateFlagsLengthAndData)
{
    const std::string folder = tst_Scratch("save");
    struct Case {
        u16 flags;
        u32 rate;
    } const cases[] = {{0x12, 44100}, {0x10, 22050}, {0x2, 11025}, {0x0, 8000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        WavBytes data = ramp(4000);
        SoundSample s = {};
        // Borrowed from the vector, so this sample must not be given to snd_FreeSampleData.
        s.data = data.data();
        s.length = (u32)data.size();
        s.rate = c.rate;
        s.flags = c.flags;
        const std::string path = folder + "/out.wav";
        ASSERT_EQ(wav_Save(path.c_str(), &s), 0);
        const Bytes file = tst_ReadFile(path);
        // The header is 12 bytes for RIFF, 24 for fmt and 8 for the data chunk, 44 in all, so each
        // file here has 4044 bytes.
        ASSERT_EQ(file.size(), 44u + data.size());
        Loaded l = loadBytes(WavBytes(file.begin(), file.end()));
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.sample.rate, c.rate);
        EXPECT_EQ(l.sample.flags, c.flags);
        EXPECT_EQ(l.sample.length, data.size());
        ASSERT_NE(l.sample.data, nullptr);
        EXPECT_EQ(memcmp(l.sample.data, data.data(), data.size()), 0);
        snd_FreeSampleData(&l.sample);
    }
    SoundSample s = {};
    EXPECT_EQ(wav_Save((folder + "/no/such/folder/x.wav").c_str(), &s), -4);
}

// Loading by name from the sound folder through the current file system.
TEST(SoundLoad, FindsTheFileInTheSoundFolder)
{
    const std::string folder = tst_Scratch("media");
    tst_WriteFile(folder + "/click.wav", wav_Simple(1, 1, 22050, 16, ramp(200)));
    // Valid WAV content under an unregistered extension: the refusal below can come only from the
    // name.
    tst_WriteFile(folder + "/click.xyz", wav_Simple(1, 1, 22050, 16, ramp(200)));
    snd_SetDirectory(folder.c_str());
    // Installing again keeps the folder set one line above, which the load needs.
    snd_Install()->streamBufferKb = 3;
    SoundSample s = {};
    s.owner = &s;
    EXPECT_EQ(snd_LoadSample(&s, "click.wav"), 0);
    EXPECT_EQ(s.length, 200u);
    EXPECT_EQ(s.rate, 22050u);
    EXPECT_EQ(s.codec, snd_Codec(CODEC_PCM));
    EXPECT_EQ(s.streamBufferBytes, 3u * 1024);
    snd_FreeSampleData(&s);
    EXPECT_EQ(s.data, nullptr);

    // A sample read whole goes to the driver, whose answer is the result.
    AudioDriver driver = {};
    // Gives 7 only when the first argument is 0 and the data has been read already, so the 7 below
    // proves both the order and that the answer is passed on.
    driver.PrepareSample = [](i32 zero, SoundSample *sample) -> i32 { return zero == 0 && sample->data ? 7 : -7; };
    AudioDriver *saved = snd_Install()->driver;
    snd_Install()->driver = &driver;
    SoundSample p = {};
    EXPECT_EQ(snd_LoadSample(&p, "click.wav"), 7);
    snd_FreeSampleData(&p);
    // The driver record is local, so the global pointer must not outlive it.
    snd_Install()->driver = saved;

    SoundSample t = {};
    EXPECT_EQ(snd_LoadSample(&t, "missing.wav"), SOUND_NOT_FOUND);
    EXPECT_EQ(snd_LoadSample(&t, "click.xyz"), SOUND_NO_FORMAT);
    EXPECT_EQ(t.data, nullptr);
    // Folder and stream buffer size are global and would carry over into other tests.
    snd_SetDirectory("media");
    snd_Install()->streamBufferKb = 0;
}

TEST(Codecs, BuiltInDecodersOnSmallTables)
{
    u8 big16[] = {1, 2, 3, 4, 5};
    // Without an output buffer the bytes are swapped in place. The fifth has no partner and stays
    // as it is, yet still counts in the result.
    EXPECT_EQ(codec_DecodeBlock(snd_Codec(CODEC_PCM_BIG16), 0, big16, 5, nullptr), 5u);
    const u8 swapped[] = {2, 1, 4, 3, 5};
    EXPECT_EQ(memcmp(big16, swapped, 5), 0);

    u8 big8[] = {0x00, 0x7F, 0x80, 0xFF};
    u8 out[4] = {};
    EXPECT_EQ(codec_DecodeBlock(snd_Codec(CODEC_PCM_BIG8), 0, big8, 4, out), 4u);
    // Signed to unsigned by flipping the top bit: 0x00 becomes 0x80 and 0xFF becomes 0x7F.
    const u8 flipped[] = {0x80, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(memcmp(out, flipped, 4), 0);

    u8 plain[] = {9, 8, 7};
    EXPECT_EQ(snd_Codec(CODEC_PCM)->Copy(0, plain, out, 3), 3u);
    EXPECT_EQ(memcmp(out, plain, 3), 0);
    EXPECT_STREQ(snd_Codec(CODEC_PCM_BIG8)->name, "PCM Big8");
    EXPECT_STREQ(snd_Codec(CODEC_PCM_BIG16)->name, "PCM Big16");

    // G.711 mu-law: the ends of each segment and both signs.
    struct Mu {
        u8 code;
        i16 value;
    } const mu[] = {{0xFF, 0},   {0x7F, 0},    {0x00, -32124}, {0x80, 32124}, {0xEF, 132},
                    {0xF0, 120}, {0x70, -120}, {0xDF, 396},    {0x8F, 16764}, {0x0F, -16764}};
    for (const Mu &m : mu)
        EXPECT_EQ(mulaw_Expand(m.code), m.value) << (int)m.code;
    SoundCodec *mulaw = snd_Codec(CODEC_MULAW);
    // Opened for blocks of 4 codes, which is what makes the call with 5 fail further down.
    const uintptr_t h = mulaw->Open(4, &g_sys);
    ASSERT_NE(h, 0u);
    u8 codes[] = {0x00, 0x80, 0xFF, 0xEF};
    i16 pcm[4] = {};
    // The result counts output bytes, 4 codes * 2.
    EXPECT_EQ(codec_DecodeBlock(mulaw, h, codes, 4, pcm), 8u);
    EXPECT_EQ(pcm[0], -32124);
    EXPECT_EQ(pcm[3], 132);
    // A size query is not held to the block size: 10 codes give 20 although the block is 4.
    EXPECT_EQ(codec_DecodeBlock(mulaw, h, nullptr, 10, nullptr), 20u) << "no input: only the size";
    u8 tooMany[5] = {};
    EXPECT_EQ(codec_DecodeBlock(mulaw, h, tooMany, 5, pcm), 0u) << "more than the block would overrun";
    EXPECT_EQ(mulaw->Close(h), 1);
}

TEST(Codecs, SelectionByCodecBits)
{
    SoundSample s = {};
    // Bits that describe the sample layout must not affect the choice, so this and plain 0 both
    // select PCM.
    s.flags = 0x12;
    EXPECT_EQ(snd_SelectCodec(&s), snd_Codec(CODEC_PCM));
    s.flags = 0;
    EXPECT_EQ(snd_SelectCodec(&s), snd_Codec(CODEC_PCM));
}

// Without sonvi_ogg.dll the OGG record never gets a decoder: the load
// fails cleanly instead of calling an empty slot, and can be tried again.
TEST(OggLoad, MissingCodecPluginFailsTheLoadCleanly)
{
    WavBytes bytes = {'T', 'O', 'G', 'G'};
    wav_Put32(bytes, 8000);
    wav_Put32(bytes, 4);
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    // The second round shows that a failed binding leaves nothing behind that changes the next
    // answer.
    for (int attempt = 0; attempt < 2; attempt++) {
        Loaded l = loadBytes(bytes, 1, ogg_Load);
        EXPECT_EQ(l.result, SOUND_UNSUPPORTED);
        EXPECT_EQ(l.sample.data, nullptr);
        EXPECT_EQ(l.sample.length, 0u);
        // The codec and the stream buffer size, 0x10000 or 64 KB, are filled in although the load
        // fails, so neither is a sign of success.
        EXPECT_EQ(l.sample.codec, snd_Codec(CODEC_OGG));
        EXPECT_EQ(l.sample.streamBufferBytes, 0x10000u);
    }
    // Without the read flag no decoder is needed, so the same bytes are accepted for streaming.
    Loaded streamed = loadBytes(bytes, 0, ogg_Load);
    EXPECT_EQ(streamed.result, SOUND_STREAMED);
    EXPECT_EQ(snd_Codec(CODEC_OGG)->Decode, nullptr);
    EXPECT_FALSE(snd_BindAdpcm(1));
}

// A recording driver record for the streams.
std::vector<std::string> g_calls;
// Stops and closes go into one list, so their order relative to each other can be checked.
void ORQ_CALL recStreamStop(i32 h) { g_calls.push_back("stop " + std::to_string(h)); }
void ORQ_CALL recStreamClose(i32 h) { g_calls.push_back("close " + std::to_string(h)); }
i32 g_codecCloses;
// Returns the running count.
i32 ORQ_CALL recCodecClose(uintptr_t) { return ++g_codecCloses; }

TEST(SoundStreams, CloseAndStopReachEveryDriverStream)
{
    AudioState *state = snd_Install();
    AudioDriver driver = {};
    driver.StreamStop = recStreamStop;
    driver.StreamClose = recStreamClose;
    AudioDriver *savedDriver = state->driver;
    state->driver = &driver;
    SoundCodec codec = {};
    codec.Close = recCodecClose;

    const std::string path = tst_Scratch("stream") + "/s.raw";
    tst_WriteFile(path, ramp(16));
    SoundStream *s = snd_GetStream(3);
    ASSERT_NE(s, nullptr);
    // Index 8 is out of range and gives null, so callers must check the result.
    EXPECT_EQ(snd_GetStream(8), nullptr);
    // The stream is filled in by hand as if it had been opened and started, with two driver
    // handles.
    s->flags = SOUND_STREAM_OPEN | SOUND_STREAM_PLAYING;
    s->count = 2;
    s->handles[0] = 5;
    s->handles[1] = 6;
    // Taken from the system heap because closing the stream releases the buffers and clears the
    // pointers.
    s->buffers[0] = g_sys.heap->Alloc(64);
    s->buffers[1] = g_sys.heap->Alloc(64);
    s->header.codec = &codec;
    s->file = g_sys.fileSystem->Open(path.c_str(), "rb");
    ASSERT_NE(s->file, 0u);
    // No archive: the file was opened directly.
    s->archive = nullptr;

    // Stopping leaves the playing bit; stopping the voices clears it.
    snd_StopStream(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stop 5", "stop 6"}));
    EXPECT_TRUE(s->flags & SOUND_STREAM_PLAYING);
    g_calls.clear();
    snd_StopStreamVoices(s);
    EXPECT_FALSE(s->flags & SOUND_STREAM_PLAYING);
    // Drops the calls of the voice stop, so the next comparison sees only those made by the close.
    g_calls.clear();

    // Closing must leave the current archive selection as it was.
    WadArchive *current = wad_GetCurrent();
    snd_CloseStream(3);
    // Both handles are stopped before the first is closed, and the stops are sent although the
    // playing bit is already clear.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stop 5", "stop 6", "close 5", "close 6"}));
    // Two codec closes, matching the stream's count of 2.
    EXPECT_EQ(g_codecCloses, 2);
    EXPECT_EQ(s->flags & SOUND_STREAM_OPEN, 0u);
    EXPECT_EQ(s->buffers[0], nullptr);
    EXPECT_EQ(s->file, 0u);
    EXPECT_EQ(wad_GetCurrent(), current);

    // A closed stream is left alone.
    g_calls.clear();
    snd_CloseStream(3);
    snd_StopStream(3);
    EXPECT_TRUE(g_calls.empty());
    // The recording driver is local to this test, so the earlier pointer goes back before it
    // disappears.
    state->driver = savedDriver;
}

} // namespace
