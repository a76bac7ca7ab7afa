// The codec plug-in binding with stand-in sonvi_ogg.dll and sonvi_ima.dll
// beside the program (each decodes byte b to the 16-bit sample
// (b - 128) x 256): OGG files decoded whole through the bound record, and
// WAV ADPCM tags accepted once their codec binds.
#include "audio_host.h"
#include "fileio.h"
#include "orq_log.h"
#include "memfile.h"
#include "system_context.h"
#include "test_files.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

i32 loadFile(const WavBytes &bytes, SoundLoadFn load, SoundSample *sample)
{
    static int n = 0;
    const std::string path = tst_Scratch("codec" + std::to_string(n++)) + "/in.bin";
    tst_WriteFile(path, bytes);
    FileSystemDriver *saved = g_sys.fileSystem;
    g_sys.fileSystem = &g_memoryFileSystem;
    FileHandle h = memfs_Open(path.c_str(), "rb");
    EXPECT_NE(h, 0u);
    const i32 result = h ? load(h, SOUND_LOAD_DATA, sample) : -99;
    if (h)
        memfs_Close(h);
    g_sys.fileSystem = saved;
    return result;
}

WavBytes toggFile(u32 rate, const WavBytes &body, u32 count)
{
    WavBytes b = {'T', 'O', 'G', 'G'};
    wav_Put32(b, rate);
    wav_Put32(b, count);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void expectDecoded(const SoundSample &s, const WavBytes &body, u32 count)
{
    ASSERT_NE(s.data, nullptr);
    const i16 *pcm = (const i16 *)s.data;
    for (u32 i = 0; i < count; i++)
        ASSERT_EQ(pcm[i], (i16)((body[i] - 128) * 256)) << i;
}

std::string besideProgram(const char *name)
{
    char folder[ORQ_MAX_PATH];
    sys_GetFolder(15, folder, sizeof folder);
    return std::string(folder) + (strchr(folder, '\\') ? "\\" : "/") + name;
}

TEST(OggCodec, BindsOnFirstUseAndDecodesTheWholeFile)
{
    EXPECT_EQ(snd_Codec(CODEC_OGG)->Decode, nullptr) << "nothing is bound before the first use";
    WavBytes body;
    for (u32 i = 0; i < 10000; i++)
        body.push_back((u8)(i * 31));

    // A codec plug-in of another interface version is not bound; the next
    // use tries again and binds the right one.
    const std::string good = besideProgram("sonvi_ogg.dll"), kept = besideProgram("sonvi_ogg.kept");
    if (!tst_FileExists(good))
        rename(kept.c_str(), good.c_str()); // left behind by an interrupted run
    ASSERT_EQ(rename(good.c_str(), kept.c_str()), 0);
    ASSERT_TRUE(tst_CopyFile(besideProgram("standin_ogg_v1020.dll"), good));
    SoundSample refused = {};
    EXPECT_EQ(loadFile(toggFile(22050, body, 100), ogg_Load, &refused), SOUND_UNSUPPORTED);
    EXPECT_EQ(refused.data, nullptr);
    EXPECT_EQ(snd_Codec(CODEC_OGG)->Decode, nullptr);
    ASSERT_EQ(remove(good.c_str()), 0) << "the refused plug-in was freed";
    ASSERT_EQ(rename(kept.c_str(), good.c_str()), 0);

    // Prepare says how many input bytes to decode: the output reserve is
    // the length it gives plus a hundredth, and that is the length.
    SoundSample s = {};
    s.owner = &s;
    ASSERT_EQ(loadFile(toggFile(22050, body, 6000), ogg_Load, &s), 0);
    EXPECT_STREQ(snd_Codec(CODEC_OGG)->name, "stand-in OGG");
    EXPECT_EQ(s.codec, snd_Codec(CODEC_OGG));
    EXPECT_EQ(s.rate, 22050u);
    EXPECT_EQ(s.flags, SOUND_16BIT);
    EXPECT_EQ(s.length, 12000u + 120u);
    EXPECT_EQ(s.streamBufferBytes, 0u);
    expectDecoded(s, body, 6000);
    const i16 *pcm = (const i16 *)s.data;
    EXPECT_EQ(pcm[6000], 0) << "input past the budget is not decoded";
    snd_FreeSampleData(&s);

    // A count of 0 decodes to the end of the file: the length is then what
    // was decoded, not the reserve.
    SoundSample t = {};
    ASSERT_EQ(loadFile(toggFile(8000, body, 0), ogg_Load, &t), 0);
    EXPECT_EQ(t.length, 20000u);
    expectDecoded(t, body, 10000);
    snd_FreeSampleData(&t);
}

TEST(AdpcmCodec, WavAdpcmTagsDecodeOnceTheCodecBinds)
{
    EXPECT_TRUE(snd_BindAdpcm(1));
    EXPECT_STREQ(snd_Codec(CODEC_ADPCM_MONO)->name, "stand-in ADPCM mono");
    EXPECT_STREQ(snd_Codec(CODEC_ADPCM_STEREO)->name, "stand-in ADPCM stereo");
    WavBytes body;
    for (u32 i = 0; i < 9000; i++)
        body.push_back((u8)(i * 5 + 1));
    for (u16 tag : {(u16)2, (u16)0x69}) {
        for (u16 channels : {(u16)1, (u16)2}) {
            SCOPED_TRACE(std::to_string(tag) + "/" + std::to_string(channels));
            SoundSample s = {};
            ASSERT_EQ(loadFile(wav_Simple(tag, channels, 11025, 4, body), wav_Load, &s), 0);
            EXPECT_EQ(s.length, 18000u);
            EXPECT_EQ(s.flags, (u16)(SOUND_16BIT | (channels == 2 ? (u32)SOUND_STEREO : 0u)));
            EXPECT_EQ(s.rate, 11025u);
            EXPECT_STREQ(s.codec->name, "PCM");
            expectDecoded(s, body, 9000);
            snd_FreeSampleData(&s);
        }
    }
}

} // namespace
