// The DirectSound driver's portable rules: volume and pan scales, the
// primary format fall-back order behind its seam, FindFreeVoice's four
// rules on scripted voices, and the stream ring arithmetic.
#include "ds_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Checks pure rule functions against fixed tables, with no sound device involved. Scales and ring
// arithmetic are called directly. The format fall-back and the voice choice ask their questions
// through a callback and a user pointer, so a scripted object answers from its own lists and
// records the calls. Tests compare the returned index and those records, which pins down the order
// of the tries as well as the result.
TEST(DsScales, VolumeAndPanInHundredthsOfADecibel)
{
    // Half volume is 2000 * log10(0.5) = -602.06, cut to -602. The 0.999 row shows that the cut
    // goes toward zero: -0.87 becomes 0, where rounding would give -1.
    struct V {
        f32 volume;
        i32 db;
    } const volumes[] = {{0.5f, -602}, {0.0f, -10000}, {-1.0f, -10000}, {1.0f, 0},
                         {2.0f, 0},    {0.25f, -1204}, {0.01f, -4000},  {0.999f, 0}};
    for (const V &v : volumes)
        EXPECT_EQ(ds_VolumeToDb(v.volume), v.db) << v.volume;

    // Pan 0.5 leaves 1 - 0.5 = 0.5 for the other side, again 602 hundredths. A full pan would need
    // the logarithm of 0, so it gives the limit of 10000. Swap reverses the sign.
    struct P {
        f32 pan;
        bool swap;
        i32 db;
    } const pans[] = {{-1.0f, false, -10000}, {1.0f, false, 10000}, {-1.0f, true, 10000}, {1.0f, true, -10000},
                      {0.0f, false, 0},       {0.0f, true, 0},      {-0.5f, false, -602}, {0.5f, false, 602}};
    for (const P &p : pans)
        EXPECT_EQ(ds_PanToDb(p.pan, p.swap), p.db) << p.pan << " swap " << p.swap;
}

// A primary buffer that accepts only the formats of a set, recording tries.
struct ScriptedPrimary {
    std::set<u32> accepted; // rate * 1000 + channels * 100 + bits
    std::vector<u32> tried;
};

// 44100 Hz with 2 channels and 16 bits gives 44100000 + 200 + 16 = 44100216.
u32 code(const DsFormat &f) { return f.rate * 1000 + f.channels * 100 + f.bits; }

bool scriptedAccept(void *user, const DsFormat &f)
{
    ScriptedPrimary *p = (ScriptedPrimary *)user;
    p->tried.push_back(code(f));
    return p->accepted.count(code(f)) != 0;
}

TEST(DsFormats, FallBackOrderAndWhatIsKept)
{
    // The index divided by 4 picks the rate, and the remainder runs through 16-bit stereo, 16-bit
    // mono, 8-bit stereo and 8-bit mono. Index 6 is 1 remainder 2: 22050 Hz, stereo, 8-bit.
    const u32 order[16] = {44100216, 44100116, 44100208, 44100108, 22050216, 22050116, 22050208, 22050108,
                           11025216, 11025116, 11025208, 11025108, 8000216,  8000116,  8000208,  8000108};
    for (u32 i = 0; i < 16; i++)
        EXPECT_EQ(code(ds_ProbeFormat(i)), order[i]) << i;

    // Only 22050 Hz mono 8-bit: eight refusals, then it is set twice.
    ScriptedPrimary p;
    p.accepted = {22050108};
    DsFormat kept;
    EXPECT_EQ(ds_FallBackFormat(scriptedAccept, &p, &kept), 7);
    EXPECT_EQ(code(kept), 22050108u);
    // Indexes 0 to 7 are tried once each, then the accepted format is set again, which makes nine
    // calls.
    std::vector<u32> expected(order, order + 8);
    expected.push_back(22050108);
    EXPECT_EQ(p.tried, expected);

    // The first of two acceptable formats wins.
    ScriptedPrimary q;
    // 11025216 has index 8 in the fall-back order and 8000108 index 15, so the search must stop at
    // 8.
    q.accepted = {8000108, 11025216};
    EXPECT_EQ(ds_FallBackFormat(scriptedAccept, &q, &kept), 8);
    EXPECT_EQ(code(kept), 11025216u);

    // Nothing accepted: all 16 tried, the last one stays.
    ScriptedPrimary none;
    EXPECT_EQ(ds_FallBackFormat(scriptedAccept, &none, &kept), -1);
    EXPECT_EQ(none.tried.size(), 16u);
    EXPECT_EQ(code(kept), 8000108u);
}

// Scripted voices: buffer, stream mark, sample and playing state.
struct Script {
    std::vector<DsVoiceView> views;
    // Parallel to views: entry i answers for voice i.
    std::vector<i32> status; // 1 playing, 0 stopped, -1 unreadable
    int reads = 0;
};

i32 scriptedStatus(void *user, u32 voice)
{
    Script *s = (Script *)user;
    s->reads++;
    return s->status[voice];
}

TEST(DsVoices, FindFreeVoiceRulesInOrder)
{
    SoundSample click = {}, other = {}, high = {}, low = {};
    click.priority = 5;
    // Equal in priority to click but a different sample, so it separates rule 1 from rule 2 and
    // gives rule 3 its tie.
    other.priority = 5;
    high.priority = 9;
    low.priority = 1;
    enum { NONE, STOPPED, PLAYING, UNREADABLE };
    struct V {
        int buffer; // NONE or a status
        const SoundSample *sample;
        bool stream;
    };
    // In the stream row voice 0 is barred from rule 2 and voice 1 is a stream, so rule 3 takes
    // voice 2, whose priority 1 is below 5. In the rule 3 row priority 9 shuts out voice 2, and
    // the tie at 5 lets voice 1 win.
    struct Case {
        const char *what;
        std::vector<V> voices;
        const SoundSample *asked;
        i32 expected;
    } const cases[] = {
        {"rule 1: the last stopped voice holding the sample",
         {{STOPPED, &click, false}, {STOPPED, &other, false}, {STOPPED, &click, false}, {NONE, nullptr, false}},
         &click,
         2},
        {"rule 1 skips stream voices",
         {{NONE, nullptr, false}, {STOPPED, &click, true}, {PLAYING, &low, false}},
         &click,
         2},
        {"rule 2: the last idle voice above 0",
         {{NONE, nullptr, false}, {NONE, nullptr, false}, {STOPPED, &other, false}, {PLAYING, &low, false}},
         &click,
         2},
        {"rule 2 never takes voice 0", {{NONE, nullptr, false}, {PLAYING, &high, false}}, &click, 0},
        {"rule 3: the last playing voice of no higher priority",
         {{PLAYING, &low, false}, {PLAYING, &other, false}, {PLAYING, &high, false}},
         &click,
         1},
        {"rule 4: the first voice without a sample",
         {{UNREADABLE, nullptr, false}, {PLAYING, &high, false}, {UNREADABLE, nullptr, false}},
         &click,
         0},
        {"all playing higher priority", {{PLAYING, &high, false}, {PLAYING, &high, false}}, &click, -1},
        {"no sample: a bufferless voice above 0",
         {{PLAYING, nullptr, false}, {PLAYING, &high, false}, {NONE, nullptr, false}, {STOPPED, &low, false}},
         nullptr,
         2},
        {"no sample: voice 0 through rule 4", {{NONE, nullptr, false}, {STOPPED, &low, false}}, nullptr, 0},
        {"no sample: a buffered voice without a sample",
         {{STOPPED, &low, false}, {PLAYING, nullptr, false}},
         nullptr,
         1},
        {"no sample and every voice busy", {{STOPPED, &low, false}, {PLAYING, &high, true}}, nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        for (const V &v : c.voices) {
            // NONE gives a view without a buffer; the other states have one and differ only in
            // status.
            s.views.push_back({v.buffer != NONE, v.stream, v.sample});
            s.status.push_back(v.buffer == PLAYING ? 1 : v.buffer == UNREADABLE ? -1 : 0);
        }
        EXPECT_EQ(ds_ChooseVoice(s.views.data(), (u32)s.views.size(), c.asked, scriptedStatus, &s), c.expected);
        if (!c.asked) {
            EXPECT_EQ(s.reads, 0) << "without a sample no status is read";
        }
    }
}

// Every voice playing a higher-priority sample: none, and a count above
// the table's 32 voices never reads past it.
TEST(DsVoices, AllBusyAndTheCountIsBoundedByTheTable)
{
    SoundSample high = {}, click = {};
    high.priority = 200;
    click.priority = 10;
    Script s;
    // 64 entries stand behind a limit of 32, so a read past the limit stays in valid memory and
    // shows up as a wrong answer.
    for (int i = 0; i < 64; i++) {
        s.views.push_back({true, false, &high});
        s.status.push_back(1);
    }
    EXPECT_EQ(ds_ChooseVoice(s.views.data(), 32, &click, scriptedStatus, &s), -1);
    s.reads = 0;
    s.status[40] = 0;
    s.views[40].sample = &click;
    // 300 & 0xFF is 44, above the 32 voices. Voice 40 is now stopped and holds the asked sample,
    // so rule 1 would return 40 if the count were taken as given.
    EXPECT_EQ(ds_ChooseVoice(s.views.data(), 300 & 0xFF, &click, scriptedStatus, &s), -1);
    EXPECT_EQ(s.reads, 32);
}

TEST(DsStreams, RingArithmetic)
{
    EXPECT_EQ(ds_CursorDelta(100, 300, 1000), 200u);
    // The cursor wrapped: 1000 - 900 + 100 = 200.
    EXPECT_EQ(ds_CursorDelta(900, 100, 1000), 200u);
    EXPECT_EQ(ds_CursorDelta(500, 500, 1000), 0u);
    u32 a, b;
    // The ring ends 250 bytes after offset 750, so the first part takes 250 and the other 250 go
    // to the start.
    ds_SplitWrite(750, 500, 1000, &a, &b);
    EXPECT_EQ(a, 250u);
    EXPECT_EQ(b, 250u);
    ds_SplitWrite(0, 1000, 1000, &a, &b);
    EXPECT_EQ(a, 1000u);
    EXPECT_EQ(b, 0u);
    ds_SplitWrite(100, 50, 1000, &a, &b);
    EXPECT_EQ(a, 50u);
    EXPECT_EQ(b, 0u);
}

} // namespace
