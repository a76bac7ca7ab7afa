// Processor identification from CPUID words, and the x86 instructions it
// reads them with. The rules run over a CpuidSource so that they can be
// checked on recorded words of processors this machine is not.
#include "cpu.h"
#include "timer.h"

#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define ORQ_X86 1
#else
#define ORQ_X86 0
#endif

namespace {

// One leaf-2 descriptor byte and the cache size it means. A size of 0 still counts as a match, so
// byte 0x40 marks the level as known with no cache.
struct CacheDescriptor {
    u8 code;
    u32 kb;
};

// Intel leaf-2 descriptor bytes by cache level.
const CacheDescriptor kLevel1[] = {
    {0x0A, 8}, {0x0C, 16}, {0x66, 8}, {0x67, 16}, {0x68, 32},
};
const CacheDescriptor kLevel2[] = {
    {0x0A, 8},   {0x0C, 16},  {0x40, 0},   {0x41, 128},  {0x42, 256}, {0x43, 512}, {0x44, 1024}, {0x45, 2048},
    {0x79, 128}, {0x7A, 256}, {0x7B, 512}, {0x7C, 1024}, {0x82, 256}, {0x83, 512}, {0x84, 1024}, {0x85, 2048},
};
const CacheDescriptor kLevel3[] = {
    {0x22, 512}, {0x23, 1024}, {0x25, 2048}, {0x25, 2048}, {0x40, 0},
};

// Searches one descriptor table for every leaf-2 byte; a later byte's
// match overwrites an earlier one. Returns 1 when any byte matched.
template <size_t N>
i32 lookUpCache(const CacheDescriptor (&table)[N], const u8 bytes[16], u32 *kb)
{
    i32 found = 0;
    for (u32 i = 0; i < 16; i++) {
        for (size_t j = 0; j < N; j++) {
            // Without a match *kb keeps its value. For kLevel2, the bytes 0x41 and later 0x43
            // leave 512.
            if (table[j].code == bytes[i]) {
                *kb = table[j].kb;
                found = 1;
            }
        }
    }
    return found;
}

void setName(CpuInfo *info, const char *text)
{
    // strncpy writes no terminator when the text is cut, so the last byte is set by hand.
    strncpy(info->name, text, sizeof info->name - 1);
    info->name[sizeof info->name - 1] = 0;
}

// Leaves 0x80000002..4 into the name, leading blanks removed.
void readBrand(CpuInfo *info, const CpuidSource *src)
{
    // Three leaves of four registers give the 48 bytes of the brand text.
    u32 words[12];
    for (u32 i = 0; i < 3; i++)
        src->cpuid(src->user, &words[i * 4], 0x80000002u + i);
    memcpy(info->name, words, 48);
    // The processor terminates the text within the 48 bytes; a record that
    // does not must still leave a terminated name.
    info->name[47] = 0;
    // Each pass moves the text and its terminator one place left, so a name of blanks alone ends
    // up empty.
    while (info->name[0] == ' ')
        memmove(info->name, info->name + 1, 47);
}

// Level-1 and level-2 sizes from the AMD-style extended leaves.
void readExtendedCaches(CpuInfo *info, const CpuidSource *src, i32 setFlags)
{
    u32 r[4];
    src->cpuid(src->user, r, 0x80000005u);
    // The level-1 data cache size is in the top 8 bits of ECX, the level-2 size in the top 16:
    // 0x40020140 gives 64 KB, and 0x02006140 gives 512 KB.
    info->l1CacheKb = r[2] >> 24;
    src->cpuid(src->user, r, 0x80000006u);
    info->l2CacheKb = r[2] >> 16;
    // identifyCyrix passes 0 and so gets the sizes without the flags that mark them as known.
    if (setFlags)
        info->featureFlags |= CPU_FEATURE_L1_KNOWN | CPU_FEATURE_L2_KNOWN;
}

// Leaf 0x80000000 returns the highest extended leaf, so a greater value means that at least
// 0x80000001 can be asked for.
i32 hasExtendedLeaves(const CpuidSource *src)
{
    u32 r[4];
    src->cpuid(src->user, r, 0x80000000u);
    return r[0] > 0x80000000u;
}

// Works from the leaf-1 words that cpu_IdentifyFrom stored. The cache sizes are read first because
// the names of the older models depend on the level-2 size.
void identifyIntel(CpuInfo *info, const CpuidSource *src)
{
    const u32 eax = info->leaf1[0], ecx = info->leaf1[2], edx = info->leaf1[3];
    u32 r[4];
    src->cpuid(src->user, r, 2);
    u8 bytes[16];
    memcpy(bytes, r, 16);
    if (lookUpCache(kLevel1, bytes, &info->l1CacheKb))
        info->featureFlags |= CPU_FEATURE_L1_KNOWN;
    if (lookUpCache(kLevel2, bytes, &info->l2CacheKb))
        info->featureFlags |= CPU_FEATURE_L2_KNOWN;
    if (lookUpCache(kLevel3, bytes, &info->l3CacheKb))
        info->featureFlags |= CPU_FEATURE_L3_KNOWN;
    if (edx & CPU_EDX_SERIAL) {
        src->cpuid(src->user, r, 3);
        info->featureFlags |= CPU_FEATURE_SERIAL;
        // The 96-bit serial number is the leaf-1 signature followed by EDX and ECX of leaf 3.
        info->serial[0] = eax;
        info->serial[1] = r[3];
        info->serial[2] = r[2];
    }
    // SSE3 is tested before SSE2, because a processor with SSE3 also has SSE2 and would otherwise
    // get the lower class.
    if (ecx & CPU_ECX_SSE3) {
        readBrand(info, src);
        info->familyCode = 11;
        info->cpuClass = 8;
        return;
    }
    if (edx & CPU_EDX_SSE2) {
        readBrand(info, src);
        info->familyCode = 10;
        info->cpuClass = 7;
        return;
    }
    // In the signature 0x665, bits 8 to 11 give family 6 and bits 4 to 7 give model 6.
    const u32 family = (eax >> 8) & 0xF, model = (eax >> 4) & 0xF;
    if (family != 6) {
        if (edx & CPU_EDX_MMX) {
            setName(info, "Intel Pentium MMX");
            info->cpuClass = 2;
        } else {
            setName(info, "Intel Pentium");
        }
        return;
    }
    info->familyCode = 6;
    setName(info, "Intel Pentium Pro");
    // Later tests replace earlier names. Model 6 with 128 KB of level-2 cache passes through
    // Pentium Pro and Pentium II and ends as Celeron A.
    if (model >= 3) {
        info->familyCode = 7;
        setName(info, "Intel Pentium II");
        // A level-2 size that no descriptor gave is 0 and also passes this test.
        if (model == 5 && info->l2CacheKb < 129)
            setName(info, "Intel Celeron");
        if (model == 6)
            setName(info, info->l2CacheKb == 128 ? "Intel Celeron A" : "Intel Pentium II PE");
    }
    if (edx & CPU_EDX_MMX)
        info->cpuClass = 2;
}

// The class starts from MMX and rises to 4 with 3DNow! or 5 with its extension; the name comes
// from the brand text.
void identifyAmd(CpuInfo *info, const CpuidSource *src)
{
    if (info->leaf1[3] & CPU_EDX_MMX)
        info->cpuClass = 2;
    src->cpuid(src->user, info->extLeaf1, 0x80000001u);
    const u32 ext = info->extLeaf1[3];
    if (ext & CPU_EXT_EDX_3DNOW) {
        if (ext & CPU_EXT_EDX_3DNOW_EXT) {
            info->cpuClass = 5;
            info->familyCode = 17;
        } else {
            info->cpuClass = 4;
            info->familyCode = 16;
        }
    }
    readBrand(info, src);
    readExtendedCaches(info, src, 1);
}

void identifyCyrix(CpuInfo *info, const CpuidSource *src)
{
    setName(info, "Cyrix");
    if (!(info->leaf1[3] & CPU_EDX_MMX))
        return;
    info->cpuClass = 2;
    setName(info, "Cyrix MII");
    // Without extended leaves the fixed name and the MMX class stand.
    if (!hasExtendedLeaves(src))
        return;
    src->cpuid(src->user, info->extLeaf1, 0x80000001u);
    if (info->extLeaf1[3] & CPU_EXT_EDX_3DNOW)
        info->cpuClass = 4;
    // This test comes after the 3DNow! one, so class 6 wins when both bits are set.
    if (info->extLeaf1[3] & (1u << 24))
        info->cpuClass = 6;
    readBrand(info, src);
    readExtendedCaches(info, src, 0);
}

void identifyCentaur(CpuInfo *info, const CpuidSource *src)
{
    const u32 family = (info->leaf1[0] >> 8) & 0xF, model = (info->leaf1[0] >> 4) & 0xF;
    // This name stands unless family 5 or the brand text replaces it.
    setName(info, "VIA");
    if (family == 5)
        setName(info, "IDT C6");
    if (family == 6 && model == 7 && hasExtendedLeaves(src)) {
        src->cpuid(src->user, info->extLeaf1, 0x80000001u);
        if (info->extLeaf1[3] & CPU_EXT_EDX_3DNOW)
            info->cpuClass = 4;
        readBrand(info, src);
        readExtendedCaches(info, src, 1);
    }
    if (info->leaf1[3] & CPU_EDX_MMX)
        info->cpuClass = 2;
}

void identifyTransmeta(CpuInfo *info, const CpuidSource *src)
{
    // The fallback name, replaced by the brand text when there are extended leaves.
    setName(info, "Crusoe");
    if (info->leaf1[3] & CPU_EDX_MMX)
        info->cpuClass = 2;
    if (hasExtendedLeaves(src)) {
        src->cpuid(src->user, info->extLeaf1, 0x80000001u);
        readBrand(info, src);
        readExtendedCaches(info, src, 1);
    }
}

// These three fit the machine's own functions to CpuidSource; they need no user pointer.
i32 realHasCpuid(void *) { return cpu_HasCpuid(); }
void realCpuid(void *, u32 out[4], u32 leaf) { cpu_Cpuid(out, leaf); }
u32 realMeasureMhz(void *) { return cpu_MeasureMhz(); }

} // namespace

i32 cpu_HasCpuid(void)
{
#if defined(__i386__)
    // Flips bit 21 of EFLAGS and reads the flags back: the bit changes only on a processor that
    // has CPUID. The last push and pop restore the original flags.
    u32 before, after;
    __asm__ volatile("pushfl\n\t"
                     "popl %0\n\t"
                     "movl %0, %1\n\t"
                     "xorl $0x200000, %1\n\t"
                     "pushl %1\n\t"
                     "popfl\n\t"
                     "pushfl\n\t"
                     "popl %1\n\t"
                     "pushl %0\n\t"
                     "popfl\n\t"
                     : "=&r"(before), "=&r"(after)
                     :
                     : "cc");
    return ((before ^ after) & 0x200000) ? -1 : 0;
#elif defined(__x86_64__)
    return -1; // every 64-bit x86 processor has CPUID
#else
    return 0;
#endif
}

void cpu_Cpuid(u32 out[4], u32 leaf)
{
#if ORQ_X86
    unsigned a, b, c, d;
    // Subleaf 0 is passed explicitly, since some leaves also read ECX. The results are stored in
    // the order EAX, EBX, ECX, EDX.
    __cpuid_count(leaf, 0, a, b, c, d);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
#else
    out[0] = out[1] = out[2] = out[3] = 0;
    (void)leaf;
#endif
}

void cpu_GetVendor(CpuInfo *info)
{
    u32 r[4];
    cpu_Cpuid(r, 0);
    // The vendor text lies in EBX, EDX, ECX, in that order: Genu, ineI, ntel. The vendor field
    // needs 13 bytes with the terminator.
    memcpy(info->vendor, &r[1], 4);
    memcpy(info->vendor + 4, &r[3], 4);
    memcpy(info->vendor + 8, &r[2], 4);
    info->vendor[12] = 0;
}

// The same steps as readBrand, on this machine's processor; name must have room for 48 bytes.
void cpu_GetBrandString(char *name)
{
    u32 words[12];
    for (u32 i = 0; i < 3; i++)
        cpu_Cpuid(&words[i * 4], 0x80000002u + i);
    memcpy(name, words, 48);
    name[47] = 0;
    while (name[0] == ' ')
        memmove(name, name + 1, 47);
}

u64 cpu_ReadTsc(void)
{
#if ORQ_X86
    return __rdtsc();
#else
    return 0;
#endif
}

// The two readings must be one second apart: a difference of 3,000,000,000 ticks gives 3000.
u32 cpu_MhzFromTicks(u64 first, u64 second)
{
    // The full 64-bit difference: a clock above 4294 MHz passes 2^32 ticks
    // in the measured second.
    return (u32)((second - first) / 1000000u);
}

// Counts ticks over one second in a busy loop, so the caller is blocked for that long.
u32 cpu_MeasureMhz(void)
{
    u32 start = sys_Milliseconds();
    // The wait ends just as the millisecond count steps, so the measured second starts close to
    // the beginning of a millisecond. The unsigned differences stay right when the counter wraps.
    while (sys_Milliseconds() - start < 2) {
    }
    const u32 begin = sys_Milliseconds();
    const u64 first = cpu_ReadTsc();
    while (sys_Milliseconds() - begin < 1000) {
    }
    return cpu_MhzFromTicks(first, cpu_ReadTsc());
}

// Sets defaults, reads the vendor and leaf 1, lets the vendor's own method refine the result, and
// measures the speed last. It asks the processor only through src, whose three functions must all
// be set.
void cpu_IdentifyFrom(CpuInfo *info, const CpuidSource *src)
{
    memset(info, 0, sizeof *info);
    info->cpuClass = 1;
    info->familyCode = 3;
    info->cpuCount = 1;
    info->featureFlags = CPU_FEATURE_ALWAYS;
    // Without CPUID nothing more can be asked, so the speed stays 0 as well.
    if (!src->hasCpuid(src->user)) {
        setName(info, "i386");
        info->familyCode = 4;
        return;
    }
    info->featureFlags |= CPU_FEATURE_CPUID | CPU_FEATURE_CPUID_A | CPU_FEATURE_CPUID_B | CPU_FEATURE_CPUID_C;
    u32 r[4];
    src->cpuid(src->user, r, 0);
    memcpy(info->vendor, &r[1], 4);
    memcpy(info->vendor + 4, &r[3], 4);
    memcpy(info->vendor + 8, &r[2], 4);
    info->vendor[12] = 0;
    // Must come before the vendor methods, which take their feature bits and signature from
    // info->leaf1.
    src->cpuid(src->user, info->leaf1, 1);
    info->familyCode = 5;

    if (strcmp(info->vendor, "GenuineIntel") == 0) {
        identifyIntel(info, src);
    } else if (strcmp(info->vendor, "AuthenticAMD") == 0) {
        identifyAmd(info, src);
    } else if (strcmp(info->vendor, "CyrixInstead") == 0) {
        identifyCyrix(info, src);
    } else if (strcmp(info->vendor, "CentaurHauls") == 0) {
        identifyCentaur(info, src);
    } else if (strcmp(info->vendor, "GenuineTMx86") == 0) {
        identifyTransmeta(info, src);
    } else {
        // An unknown vendor's own text serves as the name until MMX replaces it.
        setName(info, info->vendor);
        if (info->leaf1[3] & CPU_EDX_MMX) {
            info->cpuClass = 2;
            setName(info, "MMX");
        }
    }

    // The speed is counted with the time-stamp counter, so it is measured only when leaf 1 reports
    // one.
    if ((info->featureFlags & CPU_FEATURE_CPUID) && (info->leaf1[3] & CPU_EDX_TSC))
        info->mhz = src->measureMhz(src->user);
}

// Takes about a second on a processor with a time-stamp counter, because of cpu_MeasureMhz.
void cpu_Identify(CpuInfo *info)
{
    const CpuidSource real = {nullptr, realHasCpuid, realCpuid, realMeasureMhz};
    cpu_IdentifyFrom(info, &real);
}
