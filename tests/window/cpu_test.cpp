// Processor identification rules on recorded CPUID words, the clock-speed
// arithmetic, and identification of the processor this runs on.
#include "cpu.h"

#include <gtest/gtest.h>

#include <map>
#include <string.h>
#include <string>

namespace {

// One CPUID answer in the order EAX, EBX, ECX, EDX.
struct Leaf {
    u32 r[4];
};

// A processor described by the CPUID words it answers; unlisted leaves read 0.
struct ScriptedCpu {
    bool hasCpuid = true;
    std::map<u32, Leaf> leaves;
    u32 mhz = 0;
    // Counts calls of the clock callback, so a test can prove that the clock was not measured at
    // all, which an mhz of 0 alone would not show.
    int measureCalls = 0;

    void set(u32 leaf, u32 a, u32 b, u32 c, u32 d) { leaves[leaf] = Leaf{{a, b, c, d}}; }

    // Reads exactly 12 characters, so text must have at least that many. "GenuineIntel" splits
    // into "Genu", "ineI" and "ntel", and the last two trade places because CPUID returns the
    // middle part in EDX. EAX of leaf 0 stays 1 even in tests that script leaves 2 and 3, and
    // those tests still expect the caches and the serial number.
    void vendor(const char *text)
    {
        u32 w[3];
        memcpy(w, text, 12);
        set(0, 1, w[0], w[2], w[1]); // EBX, EDX, ECX order
    }

    // Spreads 48 bytes over leaves 0x80000002 to 0x80000004, 16 bytes each. At most 47 characters
    // are copied into a zeroed buffer, so the text is terminated here; a test of an unterminated
    // string has to set the leaves itself.
    void brand(const char *text)
    {
        char buffer[48] = {0};
        strncpy(buffer, text, 47);
        u32 w[12];
        memcpy(w, buffer, 48);
        for (u32 i = 0; i < 3; i++)
            set(0x80000002u + i, w[i * 4], w[i * 4 + 1], w[i * 4 + 2], w[i * 4 + 3]);
    }

    // The lambdas capture nothing, so they can serve as plain function pointers, and their state
    // comes in through the user pointer. That pointer is this object, which must therefore outlive
    // the returned source.
    CpuidSource source()
    {
        return CpuidSource{this, [](void *u) -> i32 { return static_cast<ScriptedCpu *>(u)->hasCpuid ? -1 : 0; },
                           [](void *u, u32 out[4], u32 leaf) {
                               auto &m = static_cast<ScriptedCpu *>(u)->leaves;
                               // A lookup with find leaves the map as it is, where operator[]
                               // would add an entry for each leaf asked about.
                               auto it = m.find(leaf);
                               for (int i = 0; i < 4; i++)
                                   out[i] = it == m.end() ? 0 : it->second.r[i];
                           },
                           [](void *u) -> u32 {
                               auto *s = static_cast<ScriptedCpu *>(u);
                               s->measureCalls++;
                               return s->mhz;
                           }};
    }

    CpuInfo identify()
    {
        CpuInfo info;
        memset(&info, 0xCD, sizeof info); // identification must clear it
        CpuidSource src = source();
        cpu_IdentifyFrom(&info, &src);
        return info;
    }
};

// Packs leaf 1's EAX with stepping 0: family 6, model 8 gives 0x680. Both values must stay below
// 16, or they spill into the neighbouring field.
u32 eaxFor(u32 family, u32 model) { return (family << 8) | (model << 4); }

// Leaf-2 words from up to 15 descriptor bytes after the count byte 0x01.
void descriptors(ScriptedCpu &cpu, std::initializer_list<u8> bytes)
{
    // The count byte lands in the low byte of EAX and the descriptors follow upwards: {0x43, 0x7C}
    // gives EAX 0x007C4301. Unused places stay 0, the null descriptor.
    u8 b[16] = {0x01};
    int i = 1;
    for (u8 d : bytes)
        b[i++] = d;
    u32 w[4];
    memcpy(w, b, 16);
    cpu.set(2, w[0], w[1], w[2], w[3]);
}

// Adds up to 0x41B, the flags expected of each scripted processor that has CPUID, before cache and
// serial bits. Of these, 0x400 is also set without CPUID.
const u32 kFlagsWithCpuid = 0x400 | 0x8 | 0x1 | 0x2 | 0x10;

// With no CPUID there is nothing to ask, so the result is fixed: no vendor, no clock measurement
// and a single feature flag. The empty vendor also shows that the 0xCD fill was cleared.
TEST(CpuIdentify, WithoutCpuidIsAn386)
{
    ScriptedCpu cpu;
    cpu.hasCpuid = false;
    CpuInfo info = cpu.identify();
    EXPECT_STREQ(info.name, "i386");
    EXPECT_EQ(info.familyCode, 4u);
    EXPECT_EQ(info.featureFlags, 0x400u);
    EXPECT_EQ(info.cpuClass, 1u);
    EXPECT_EQ(info.cpuCount, 1u);
    EXPECT_EQ(info.mhz, 0u);
    EXPECT_EQ(info.vendor[0], 0);
    EXPECT_EQ(cpu.measureCalls, 0);
}

TEST(CpuIdentify, IntelWithSse3TakesTheBrandStringAndMeasuresTheClock)
{
    ScriptedCpu cpu;
    cpu.vendor("GenuineIntel");
    // Family 6 with extended model 9 and model 0xE. SSE3 is what lifts the result to family code
    // 11 and class 8; the next test, with SSE2 alone, gets 10 and 7.
    cpu.set(1, 0x000906EA, 0x11, CPU_ECX_SSE3, CPU_EDX_TSC | CPU_EDX_MMX | CPU_EDX_SSE2);
    cpu.brand("      Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    // One descriptor for each level: 0x0C is 16 KB of level 1, 0x43 is 512 KB of level 2 and 0x22
    // is 512 KB of level 3. They account for the flags 0x80, 0x100 and 0x200 in that order.
    descriptors(cpu, {0x0C, 0x43, 0x22});
    // Differs from the 3.20GHz in the brand string, so the expected 4800 can only come from the
    // measurement.
    cpu.mhz = 4800;
    CpuInfo info = cpu.identify();
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_STREQ(info.name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(info.familyCode, 11u);
    EXPECT_EQ(info.cpuClass, 8u);
    EXPECT_EQ(info.leaf1[0], 0x000906EAu);
    EXPECT_EQ(info.leaf1[3], CPU_EDX_TSC | CPU_EDX_MMX | CPU_EDX_SSE2);
    EXPECT_EQ(info.l1CacheKb, 16u);
    EXPECT_EQ(info.l2CacheKb, 512u);
    EXPECT_EQ(info.l3CacheKb, 512u);
    EXPECT_EQ(info.featureFlags, kFlagsWithCpuid | 0x80 | 0x100 | 0x200);
    EXPECT_EQ(info.mhz, 4800u);
    EXPECT_EQ(cpu.measureCalls, 1);
}

TEST(CpuIdentify, IntelLaterDescriptorOverwritesEarlier)
{
    // The last level-2 descriptor wins, not the largest: 0x43 (512 KB) then 0x7C (1024 KB) gives
    // 1024, and the reverse gives 512. Descriptor 0x40 says that there is no level-2 cache, which
    // still counts as an answer: the size is 0 but flag 0x100 is set.
    struct Case {
        std::initializer_list<u8> bytes;
        u32 l2;
    } cases[] = {{{0x43, 0x7C}, 1024}, {{0x7C, 0x43}, 512}, {{0x40}, 0}};
    for (const Case &c : cases) {
        ScriptedCpu cpu;
        cpu.vendor("GenuineIntel");
        cpu.set(1, eaxFor(6, 8), 0, 0, CPU_EDX_SSE2);
        descriptors(cpu, c.bytes);
        CpuInfo info = cpu.identify();
        EXPECT_EQ(info.l2CacheKb, c.l2);
        EXPECT_TRUE(info.featureFlags & 0x100);
        EXPECT_EQ(info.featureFlags & 0x80, 0u);
        EXPECT_EQ(info.familyCode, 10u);
        EXPECT_EQ(info.cpuClass, 7u);
    }
}

TEST(CpuIdentify, IntelPreSse2NamesFromFamilyModelAndCache)
{
    // Family and model alone do not settle the name. Model 5 is a Celeron with 128 KB or no
    // level-2 cache but a Pentium II with 512 KB, and model 6 splits in the same way between 128
    // and 256 KB. The class follows MMX: 1 without it, 2 with it.
    struct Case {
        u32 family, model;
        u8 l2Descriptor; // 0: none
        bool mmx;
        const char *name;
        u32 familyCode, cpuClass;
    } cases[] = {
        {5, 2, 0, false, "Intel Pentium", 5, 1},        {5, 4, 0, true, "Intel Pentium MMX", 5, 2},
        {6, 1, 0x42, false, "Intel Pentium Pro", 6, 1}, {6, 3, 0x43, true, "Intel Pentium II", 7, 2},
        {6, 5, 0x41, true, "Intel Celeron", 7, 2},    // 128 KB
        {6, 5, 0x43, true, "Intel Pentium II", 7, 2}, // 512 KB
        {6, 5, 0x40, true, "Intel Celeron", 7, 2},    // no level-2 cache
        {6, 6, 0x41, true, "Intel Celeron A", 7, 2},    {6, 6, 0x42, true, "Intel Pentium II PE", 7, 2},
        {6, 8, 0x82, true, "Intel Pentium II", 7, 2},
    };
    for (const Case &c : cases) {
        ScriptedCpu cpu;
        cpu.vendor("GenuineIntel");
        cpu.set(1, eaxFor(c.family, c.model), 0, 0, c.mmx ? CPU_EDX_MMX : 0);
        // Without a descriptor leaf 2 is left unscripted and reads as zeros. The row for no
        // level-2 cache is different: its 0x40 is not 0, so it is written.
        if (c.l2Descriptor)
            descriptors(cpu, {c.l2Descriptor});
        CpuInfo info = cpu.identify();
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.familyCode, c.familyCode);
        EXPECT_EQ(info.cpuClass, c.cpuClass);
        EXPECT_EQ(info.mhz, 0u); // no time-stamp counter reported
        EXPECT_EQ(cpu.measureCalls, 0);
    }
}

TEST(CpuIdentify, IntelSerialNumberIsReadWhenPresent)
{
    ScriptedCpu cpu;
    cpu.vendor("GenuineIntel");
    cpu.set(1, eaxFor(6, 7), 0, 0, CPU_EDX_SERIAL | CPU_EDX_MMX);
    cpu.set(3, 0, 0, 0x33333333, 0x44444444);
    CpuInfo info = cpu.identify();
    EXPECT_TRUE(info.featureFlags & 0x4);
    // The serial number's three words are EAX of leaf 1, then EDX and ECX of leaf 3.
    EXPECT_EQ(info.serial[0], eaxFor(6, 7));
    EXPECT_EQ(info.serial[1], 0x44444444u);
    EXPECT_EQ(info.serial[2], 0x33333333u);

    // Answers leaf 3 with the same words but does not report the serial bit, so it is the bit and
    // not the content that decides whether the serial is read.
    ScriptedCpu plain;
    plain.vendor("GenuineIntel");
    plain.set(1, eaxFor(6, 7), 0, 0, CPU_EDX_MMX);
    plain.set(3, 0, 0, 0x33333333, 0x44444444);
    CpuInfo none = plain.identify();
    EXPECT_EQ(none.featureFlags & 0x4, 0u);
    EXPECT_EQ(none.serial[1], 0u);
}

TEST(CpuIdentify, AmdThreeDNowLevelsAndCaches)
{
    struct Case {
        u32 extEdx;
        u32 cpuClass, familyCode;
    } cases[] = {{0, 2, 5}, {CPU_EXT_EDX_3DNOW, 4, 16}, {CPU_EXT_EDX_3DNOW | CPU_EXT_EDX_3DNOW_EXT, 5, 17}};
    for (const Case &c : cases) {
        ScriptedCpu cpu;
        cpu.vendor("AuthenticAMD");
        cpu.set(1, eaxFor(6, 4), 0, 0, CPU_EDX_MMX | CPU_EDX_TSC);
        cpu.set(0x80000001u, 0x11, 0x22, 0x33, c.extEdx);
        // Level 1 size is the top byte of ECX and level 2 size the upper half of ECX in the next
        // leaf. The low bits 0x123 and 0x456 are filler that must be shifted out, leaving 64 and
        // 512.
        cpu.set(0x80000005u, 0, 0, 64u << 24 | 0x123, 0);
        cpu.set(0x80000006u, 0, 0, 512u << 16 | 0x456, 0);
        cpu.brand("AMD Athlon(tm) Processor");
        cpu.mhz = 1400;
        CpuInfo info = cpu.identify();
        EXPECT_STREQ(info.name, "AMD Athlon(tm) Processor");
        EXPECT_EQ(info.cpuClass, c.cpuClass);
        EXPECT_EQ(info.familyCode, c.familyCode);
        EXPECT_EQ(info.extLeaf1[0], 0x11u);
        EXPECT_EQ(info.extLeaf1[3], c.extEdx);
        EXPECT_EQ(info.l1CacheKb, 64u);
        EXPECT_EQ(info.l2CacheKb, 512u);
        EXPECT_EQ(info.featureFlags, kFlagsWithCpuid | 0x80 | 0x100);
        EXPECT_EQ(info.mhz, 1400u);
    }
}

TEST(CpuIdentify, OtherVendors)
{
    struct Case {
        const char *vendor;
        u32 eax, edx;
        u32 maxExtended; // 0x80000000 EAX
        u32 extEdx;
        const char *name;
        u32 cpuClass;
        // Cyrix rows expect no cache flags even where the sizes are filled in, while Centaur and
        // Transmeta rows that take the brand string expect 0x80 and 0x100 together.
        u32 cacheFlags;
    } cases[] = {
        {"CyrixInstead", eaxFor(5, 2), 0, 0, 0, "Cyrix", 1, 0},
        {"CyrixInstead", eaxFor(6, 0), CPU_EDX_MMX, 0, 0, "Cyrix MII", 2, 0},
        {"CyrixInstead", eaxFor(6, 0), CPU_EDX_MMX, 0x80000006u, 1u << 24, "Brand", 6, 0},
        {"CyrixInstead", eaxFor(6, 0), CPU_EDX_MMX, 0x80000006u, CPU_EXT_EDX_3DNOW, "Brand", 4, 0},
        {"CentaurHauls", eaxFor(5, 4), 0, 0, 0, "IDT C6", 1, 0},
        {"CentaurHauls", eaxFor(6, 9), CPU_EDX_MMX, 0x80000006u, 0, "VIA", 2, 0},
        // Model 7 with extended leaves: the brand string, and MMX decides the class last.
        {"CentaurHauls", eaxFor(6, 7), 0, 0x80000006u, CPU_EXT_EDX_3DNOW, "Brand", 4, 0x180},
        {"CentaurHauls", eaxFor(6, 7), CPU_EDX_MMX, 0x80000006u, CPU_EXT_EDX_3DNOW, "Brand", 2, 0x180},
        {"GenuineTMx86", eaxFor(5, 4), CPU_EDX_MMX, 0, 0, "Crusoe", 2, 0},
        {"GenuineTMx86", eaxFor(5, 4), CPU_EDX_MMX, 0x80000006u, 0, "Brand", 2, 0x180},
        {"SomeNewChip!", eaxFor(5, 0), 0, 0, 0, "SomeNewChip!", 1, 0},
        {"SomeNewChip!", eaxFor(5, 0), CPU_EDX_MMX, 0, 0, "MMX", 2, 0},
    };
    for (const Case &c : cases) {
        ScriptedCpu cpu;
        cpu.vendor(c.vendor);
        cpu.set(1, c.eax, 0, 0, c.edx);
        // The extended leaves below are answered in every row; this maximum alone tells the code
        // whether it may use them. With 0, the name comes from the vendor, model or MMX even
        // though a brand string is there.
        cpu.set(0x80000000u, c.maxExtended, 0, 0, 0);
        cpu.set(0x80000001u, 0, 0, 0, c.extEdx);
        cpu.set(0x80000005u, 0, 0, 32u << 24, 0);
        cpu.set(0x80000006u, 0, 0, 256u << 16, 0);
        cpu.brand("Brand");
        CpuInfo info = cpu.identify();
        SCOPED_TRACE(std::string(c.vendor) + " -> " + c.name);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.cpuClass, c.cpuClass);
        EXPECT_EQ(info.featureFlags, kFlagsWithCpuid | c.cacheFlags);
        EXPECT_EQ(info.familyCode, 5u);
        // The name "Brand" marks the rows that went through the extended leaves, where the sizes
        // 32 and 256 must have been picked up.
        if (strcmp(c.name, "Brand") == 0) {
            EXPECT_EQ(info.l1CacheKb, 32u);
            EXPECT_EQ(info.l2CacheKb, 256u);
        }
    }
}

TEST(CpuIdentify, BrandStringWithoutTerminatorStaysTerminated)
{
    ScriptedCpu cpu;
    cpu.vendor("AuthenticAMD");
    cpu.set(1, eaxFor(15, 1), 0, 0, 0);
    // All 48 bytes are non-zero, so no terminator arrives from the processor. Giving up the last
    // byte for one leaves 47 characters, and dropping the leading space leaves 46.
    std::string full(48, 'X');
    full[0] = ' ';
    u32 w[12];
    memcpy(w, full.data(), 48);
    for (u32 i = 0; i < 3; i++)
        cpu.set(0x80000002u + i, w[i * 4], w[i * 4 + 1], w[i * 4 + 2], w[i * 4 + 3]);
    CpuInfo info = cpu.identify();
    EXPECT_EQ(strlen(info.name), 46u);
    EXPECT_EQ(info.name[0], 'X');
}

TEST(CpuMhz, SixtyFourBitDifferenceDoesNotWrapAboveFourGigahertz)
{
    // The counter values are taken one second apart, so ticks divided by a million are MHz. Cut to
    // 32 bits, the 4500000000 ticks of the next line would come out as 205.
    EXPECT_EQ(cpu_MhzFromTicks(1000, 1000 + 2400000000ull), 2400u);
    EXPECT_EQ(cpu_MhzFromTicks(0, 4500000000ull), 4500u); // past 2^32 ticks
    EXPECT_EQ(cpu_MhzFromTicks(0xFFFFFFFFull - 5, 0xFFFFFFFFull - 5 + 5200000000ull), 5200u);
    const u64 nearEnd = ~0ull - 1000000000ull; // counter wraps in the second
    // The end value wraps past zero to 3299999999, yet the unsigned subtraction still gives
    // 4300000000 ticks.
    EXPECT_EQ(cpu_MhzFromTicks(nearEnd, nearEnd + 4300000000ull), 4300u);
}

TEST(CpuIdentify, ThisProcessor)
{
    // The real processor is unknown to the test, so results are compared with direct CPUID calls
    // or held to wide ranges.
    CpuInfo info;
    cpu_Identify(&info);
    ASSERT_TRUE(info.featureFlags & 0x8) << "every machine this runs on has CPUID";
    CpuInfo direct;
    memset(&direct, 0, sizeof direct);
    cpu_GetVendor(&direct);
    EXPECT_STREQ(info.vendor, direct.vendor);
    EXPECT_EQ(strlen(info.vendor), 12u);
    u32 leaf1[4];
    cpu_Cpuid(leaf1, 1);
    // EAX and EDX are compared, but not EBX, which carries the APIC id of the core that answers
    // and can change between two calls.
    EXPECT_EQ(info.leaf1[0], leaf1[0]);
    EXPECT_EQ(info.leaf1[3], leaf1[3]);
    EXPECT_NE(info.name[0], 0);
    EXPECT_NE(info.name[0], ' ');
    if (info.leaf1[2] & CPU_ECX_SSE3) {
        char brand[48];
        cpu_GetBrandString(brand);
        EXPECT_STREQ(info.name, brand);
    }
    // Without a time-stamp counter there is no clock to check, as the scripted processors without
    // one report 0 MHz.
    if (info.leaf1[3] & CPU_EDX_TSC) {
        EXPECT_GT(info.mhz, 100u);
        EXPECT_LT(info.mhz, 20000u);
    }
    std::printf("processor: %s / %s, %u MHz, class %u, family code %u\n", info.vendor, info.name, info.mhz,
                info.cpuClass, info.familyCode);
}

} // namespace
