// Memory interfaces: zero-filling, alignment, clean failure of impossible
// requests, mem_GrowArray, and the leak tracker's records, report and
// breakpoint.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "box_answerer.h"
#include "orq_memory.h"
#include "orq_log.h"
#include "system_context.h"

namespace {

// Runs the allocators through the MemoryInterface calls and checks contents, alignment, counters
// and printed reports. g_sys.memory names the active allocator: Start on the leak tracker puts the
// tracker there, and Report(0) puts the default allocator back. The tracker tests therefore run
// Start, allocations, Report(0), and free what is left either before the report as a group or
// after it one by one. Report lines travel through g_sys.printHook into s_printed, where a test
// compares them with text built by Format.
std::vector<std::string> s_printed;

// The hook receives only the text and no user pointer, so the lines have to land in a file-level
// list. push_back builds a std::string, so an entry stays valid after the caller's buffer is
// reused.
void ORQ_CALL Capture(const char *text) { s_printed.push_back(text); }

// Installs the capturing print hook for one test and takes it back.
struct CapturePrints {
    // The list is emptied before the hook goes in, so index 0 is the first line printed in this
    // scope.
    CapturePrints()
    {
        s_printed.clear();
        g_sys.printHook = Capture;
    }
    // Runs even when a failed ASSERT leaves the test early. It sets null instead of the previous
    // hook, so captures must not be nested: the inner one would end the outer one too.
    ~CapturePrints() { g_sys.printHook = nullptr; }
};

bool IsZero(const void *p, u32 n)
{
    const u8 *b = (const u8 *)p;
    for (u32 i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

// The alignment must be a power of two, since alignment - 1 serves as a mask of the low bits. For
// 16 the mask is 15, so address 0x1008 leaves 8 and is not aligned.
bool IsAligned(const void *p, u32 alignment) { return ((uintptr_t)p & (alignment - 1)) == 0; }

// Expected report lines contain addresses, and the spelling of %p depends on the C runtime, so
// they are formatted at run time. Text beyond 511 characters would be cut.
std::string Format(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Dirty blocks are freed first, so a reused block would show stale bytes
// unless the allocator zero-fills it.
TEST(DefaultAllocator, ZeroFillsPlainAndAlignedBlocksOfAnySize)
{
    MemoryInterface *m = &g_defaultAllocator;
    // Apart from 100, the sizes are not multiples of 4, so a zero-fill that works in whole words
    // would leave stale bytes at the tail.
    const u32 sizes[] = {1, 3, 7, 13, 100, 4097};
    for (u32 size : sizes) {
        void *dirty = m->Alloc(size);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xAA, size);
        m->Free(dirty);
        void *p = m->Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsZero(p, size)) << "plain, size " << size;
        m->Free(p);

        dirty = m->AllocAligned(size, 16);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xAA, size);
        m->FreeAligned(dirty);
        p = m->AllocAligned(size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsZero(p, size)) << "aligned, size " << size;
        m->FreeAligned(p);
    }
}

TEST(DefaultAllocator, CountsEveryAllocationAndIgnoresNullFrees)
{
    MemoryInterface *m = &g_defaultAllocator;
    u32 before = 0, peak = 0;
    m->GetStats(&before, &peak);
    void *a = m->Alloc(10);
    void *b = m->AllocAligned(30, 32);
    u32 after = 0;
    m->GetStats(&after, &peak);
    // 10 + 30 requested bytes; the padding for the 32-byte alignment is not counted. Only the
    // difference is checked, because earlier tests have already raised the total.
    EXPECT_EQ(after - before, 40u);
    m->Free(a);
    m->FreeAligned(b);
    m->GetStats(&after, &peak);
    EXPECT_EQ(after - before, 40u) << "the default allocator never subtracts";
    // There is no result to compare for null frees: getting through these four calls without a
    // crash is the check.
    m->Free(nullptr);
    m->FreeAligned(nullptr);
    g_leakTracker.Free(nullptr);
    g_leakTracker.FreeAligned(nullptr);
}

TEST(HeapInterface, AlignedBlocksKeepAlignmentAndContentsAcrossReallocation)
{
    MemoryInterface *h = &g_heapInterface;
    const u32 alignments[] = {1, 2, 4, 8, 16, 64, 4096};
    for (u32 alignment : alignments) {
        u8 *p = (u8 *)h->AllocAligned(37, alignment);
        ASSERT_NE(p, nullptr) << alignment;
        EXPECT_TRUE(IsAligned(p, alignment)) << alignment;
        // For i from 0 to 36 the pattern runs from 1 to 253, so the bytes are all different and
        // none is zero. A shifted copy or a cleared byte therefore shows up.
        for (u32 i = 0; i < 37; i++)
            p[i] = (u8)(i * 7 + 1);
        // A successful reallocation takes over the old block. From here on only q, and later r,
        // may be used, and only r is freed.
        u8 *q = (u8 *)h->ReallocAligned(p, 5000, alignment);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, alignment));
        for (u32 i = 0; i < 37; i++)
            ASSERT_EQ(q[i], (u8)(i * 7 + 1)) << "grown, alignment " << alignment << ", byte " << i;
        u8 *r = (u8 *)h->ReallocAligned(q, 9, alignment);
        ASSERT_NE(r, nullptr);
        for (u32 i = 0; i < 9; i++)
            ASSERT_EQ(r[i], (u8)(i * 7 + 1)) << "shrunk, alignment " << alignment;
        h->FreeAligned(r);
    }
    u8 *p = (u8 *)h->Alloc(3);
    ASSERT_NE(p, nullptr);
    // Three bytes include the terminator, which the string comparison after the growth relies on.
    memcpy(p, "ab", 3);
    p = (u8 *)h->Realloc(p, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ((char *)p, "ab");
    h->Free(p);
}

// Requests that can never be met (more than the address space, sizes that
// wrap around with the alignment overhead, alignments that are not powers of
// two) give null and change nothing.
TEST(HeapInterface, ImpossibleRequestsFailCleanly)
{
    MemoryInterface *h = &g_heapInterface;
    EXPECT_EQ(h->Alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(h->AllocAligned(0xFFFFFFFFu, 16), nullptr);
    // 0xFFFFFFF0 + 16 is exactly 2^32 and wraps to 0 in 32 bits, so an unchecked sum would ask the
    // heap for next to nothing and succeed.
    EXPECT_EQ(h->AllocAligned(0xFFFFFFF0u, 16), nullptr);
    // Zero needs its own check, because the usual test x & (x - 1) == 0 lets it through. 48 is a
    // multiple of 16 but still not a power of two.
    EXPECT_EQ(h->AllocAligned(64, 0), nullptr);
    EXPECT_EQ(h->AllocAligned(64, 3), nullptr);
    EXPECT_EQ(h->AllocAligned(64, 48), nullptr);

    char *p = (char *)h->Alloc(16);
    ASSERT_NE(p, nullptr);
    strcpy(p, "kept");
    // After a failed reallocation the caller still owns the old block, so p is read and freed
    // below.
    EXPECT_EQ(h->Realloc(p, 0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(p, "kept");
    h->Free(p);

    p = (char *)h->AllocAligned(16, 16);
    ASSERT_NE(p, nullptr);
    strcpy(p, "kept");
    // With 16 added this size wraps to 8, which would give a block smaller than the 16 bytes
    // already held.
    EXPECT_EQ(h->ReallocAligned(p, 0xFFFFFFF8u, 16), nullptr);
    EXPECT_STREQ(p, "kept");
    h->FreeAligned(p);

    u32 before = 0, after = 0, peak = 0;
    mem_GetStats(&before, &peak);
    EXPECT_EQ(g_defaultAllocator.Alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(g_defaultAllocator.AllocAligned(0xFFFFFFF0u, 16), nullptr);
    mem_GetStats(&after, &peak);
    EXPECT_EQ(after, before) << "a failed allocation is not counted";
}

TEST(MemWrappers, AllocIsSixteenByteAligned)
{
    // None of these sizes is a multiple of 16, so the alignment cannot come from the sizes
    // themselves.
    for (u32 size : {1u, 24u, 1000u}) {
        void *p = mem_Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 16));
        mem_Free(p);
    }
}

TEST(MemGrowArray, KeepsSmallerArraysAndCopiesIntoLargerOnes)
{
    u32 *old = (u32 *)g_sys.memory->AllocAligned(4 * sizeof(u32), 16);
    ASSERT_NE(old, nullptr);
    for (u32 i = 0; i < 4; i++)
        old[i] = 100 + i;
    // A smaller count (3 against 4) hands back the same pointer, and the array is not shrunk.
    EXPECT_EQ(mem_GrowArray(old, 4, 3, sizeof(u32), 16), old);

    // On success the old block belongs to mem_GrowArray, so the test never frees old itself. The
    // four old values are copied and the remaining 6 x 4 = 24 bytes must be zero.
    u32 *grown = (u32 *)mem_GrowArray(old, 4, 10, sizeof(u32), 16);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(IsAligned(grown, 16));
    for (u32 i = 0; i < 4; i++)
        EXPECT_EQ(grown[i], 100 + i);
    EXPECT_TRUE(IsZero(grown + 4, 6 * sizeof(u32)));

    // For an equal count only the contents are checked, not the address, so callers should go on
    // with the returned pointer.
    u32 *same = (u32 *)mem_GrowArray(grown, 10, 10, sizeof(u32), 16);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same[3], 103u);

    // A null array with count 0 acts as a first allocation.
    u32 *fresh = (u32 *)mem_GrowArray(nullptr, 0, 8, sizeof(u32), 16);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(IsZero(fresh, 8 * sizeof(u32)));
    g_sys.memory->FreeAligned(fresh);
    g_sys.memory->FreeAligned(same);
}

// Overflowing counts and failed allocations return null and leave the old
// block allocated and unchanged (ASan reports it if it was freed).
TEST(MemGrowArray, OverflowOrFailedAllocationKeepsTheOldBlock)
{
    u32 *old = (u32 *)g_sys.memory->AllocAligned(2 * sizeof(u32), 16);
    ASSERT_NE(old, nullptr);
    old[0] = 7;
    old[1] = 8;
    struct Case {
        u32 count, size;
    } cases[] = {
        {0x10000u, 0x10001u}, // count x size wraps around 32 bits
        {0xFFFFFFFFu, 2u},
        {0x3C000000u, 4u}, // 3.75 GB: fits in 32 bits, never allocatable
    };
    // The first case multiplies to 0x100010000, whose low 32 bits are 0x10000. Without an overflow
    // check that would be an ordinary 64 KB request, and it would succeed with far too little
    // room.
    for (const Case &c : cases) {
        EXPECT_EQ(mem_GrowArray(old, 2, c.count, c.size, 16), nullptr) << c.count << " x " << c.size;
        EXPECT_EQ(old[0], 7u);
        EXPECT_EQ(old[1], 8u);
    }
    g_sys.memory->FreeAligned(old);
}

TEST(LeakTracker, ReportsALiveBlockAndRestoresTheDefaultAllocator)
{
    g_leakTracker.Start(0);
    ASSERT_EQ(g_sys.memory, &g_leakTracker);
    void *p = g_sys.memory->Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsZero(p, 100));
    {
        CapturePrints capture;
        g_leakTracker.Report(0);
        ASSERT_EQ(s_printed.size(), 1u);
        // The two numbers are the group given to Start and the count of live blocks when this one
        // was recorded, here none.
        EXPECT_EQ(s_printed[0], Format("LMR: 100 bytes @ %p were allocated by 0, 0 ...\n", p));
    }
    EXPECT_EQ(g_sys.memory, &g_defaultAllocator);
    // Report only lists the block and does not free it, so it is released here through the
    // allocator that is now active.
    g_sys.memory->Free(p);
}

TEST(LeakTracker, FollowsFreesReallocationsAndStatistics)
{
    g_leakTracker.Start(0);
    MemoryInterface *m = g_sys.memory;
    void *a = m->Alloc(10);
    void *b = m->AllocAligned(20, 16);
    u32 current = 0, peak = 0;
    m->GetStats(&current, &peak);
    EXPECT_EQ(current, 30u);
    EXPECT_EQ(peak, 30u);
    m->Free(a);
    m->GetStats(&current, &peak);
    // Only the current figure falls by the 10 freed bytes; the peak keeps the highest value.
    EXPECT_EQ(current, 20u);
    EXPECT_EQ(peak, 30u);

    void *c = m->Alloc(5);
    void *d = m->Realloc(c, 50);
    ASSERT_NE(d, nullptr);
    void *e = m->ReallocAligned(b, 64, 16);
    ASSERT_NE(e, nullptr);
    m->GetStats(&current, &peak);
    // The 5-byte block became 50 and the 20-byte block became 64. A reallocation replaces the old
    // size instead of adding to it: 50 + 64 = 114.
    EXPECT_EQ(current, 114u);
    {
        CapturePrints capture;
        g_leakTracker.Report(0);
        ASSERT_EQ(s_printed.size(), 2u);
        // Sequence numbers are live-block counts: one block was live each
        // time d and e were recorded.
        EXPECT_EQ(s_printed[0], Format("LMR: 50 bytes @ %p were allocated by 0, 1 ...\n", d));
        EXPECT_EQ(s_printed[1], Format("LMR: 64 bytes @ %p were allocated by 0, 1 ...\n", e));
    }
    g_sys.memory->Free(d);
    g_sys.memory->FreeAligned(e);
}

// Blocks of a group are released through the matching heap operation (ASan
// in the native build rejects an aligned block handed to the plain free).
TEST(LeakTracker, FreeGroupReleasesOnlyThatGroup)
{
    g_leakTracker.Start(0);
    void *keep = g_sys.memory->Alloc(8);
    g_leakTracker.Start(7);
    // Both pointers are dropped on purpose: the tracker's records are the only way to reach these
    // blocks, and FreeGroup has to work from them.
    g_sys.memory->AllocAligned(24, 64);
    g_sys.memory->Alloc(40);
    g_leakTracker.FreeGroup(7);
    {
        CapturePrints capture;
        g_leakTracker.Report(7);
        EXPECT_TRUE(s_printed.empty());
        g_leakTracker.Report(0);
        ASSERT_EQ(s_printed.size(), 1u);
        EXPECT_EQ(s_printed[0], Format("LMR: 8 bytes @ %p were allocated by 0, 0 ...\n", keep));
    }
    g_sys.memory->Free(keep);
}

TEST(LeakTracker, BreakpointFiresOnTheThirdBlock)
{
    // Cleared so that text left by an earlier error cannot satisfy the comparison below.
    g_sys.lastError[0] = '\0';
    g_leakTracker.Start(0);
    // Counts start at 0, so group 0 with count 2 means the third block while the first two are
    // still live.
    g_leakTracker.SetBreakpoint(0, 2);
    void *blocks[3] = {};
    {
        CapturePrints capture;
        blocks[0] = g_sys.memory->Alloc(11);
        blocks[1] = g_sys.memory->Alloc(22);
        EXPECT_TRUE(s_printed.empty());
        // The answerer must exist before the allocation, because Alloc itself brings up the error
        // box and goes on only once it is answered.
        BoxAnswerer answer("Error", SYS_BOX_IGNORE);
        blocks[2] = g_sys.memory->Alloc(33);
        ASSERT_TRUE(answer.Wait());
        const char *expected = "LMR: Breakpoint reached at 0, 2 (size=33)";
        EXPECT_STREQ(g_sys.lastError, expected);
        // One line is the log entry, the other is the message with its leading '*' and the Retry
        // hint.
        ASSERT_EQ(s_printed.size(), 2u);
        EXPECT_EQ(s_printed[0], expected);
        EXPECT_EQ(s_printed[1],
                  std::string("*") + expected + "\n\n(Press Retry to debug application -JIT must be enabled)");
        if (BoxAnswerer::k_real) {
            EXPECT_EQ(answer.text.substr(0, strlen(expected)), expected);
        }
    }
    EXPECT_NE(blocks[2], nullptr) << "the allocation carries on after the breakpoint";
    // Takes the breakpoint away again; otherwise later tests that put three blocks into group 0
    // would stop at an error box.
    g_leakTracker.SetBreakpoint(-1, -1);
    g_leakTracker.FreeGroup(0);
    CapturePrints capture;
    g_leakTracker.Report(0);
    EXPECT_TRUE(s_printed.empty());
}

// A full table leaves further blocks unrecorded but usable; the tracker does
// not release what it does not know, so the test frees it on the heap.
TEST(LeakTracker, FullTableLeavesBlocksUnrecorded)
{
    g_leakTracker.Start(0);
    std::vector<void *> blocks;
    // 16384 blocks fill the table, so the next one has no record.
    for (int i = 0; i < 16384; i++)
        blocks.push_back(g_sys.memory->Alloc(1));
    u8 *extra = (u8 *)g_sys.memory->Alloc(3);
    ASSERT_NE(extra, nullptr);
    extra[2] = 5;
    u32 current = 0, peak = 0;
    g_sys.memory->GetStats(&current, &peak);
    // 16384 blocks of one byte each; the 3 bytes of the extra block are missing from the total.
    EXPECT_EQ(current, 16384u);
    g_sys.memory->Free(extra); // not recorded: left alone
    EXPECT_EQ(extra[2], 5);
    g_sys.heap->Free(extra);
    // Releases the recorded blocks, so the pointers in the vector are dangling from here on.
    g_leakTracker.FreeGroup(0);
    g_leakTracker.Report(0);
    EXPECT_EQ(g_sys.memory, &g_defaultAllocator);
}

} // namespace
