// The static system context: its initial values as every plug-in first sees
// them (snapshotted before main, since other tests change some fields).
#include <gtest/gtest.h>

#include <string.h>

#include "fileio.h"
#include "orq_memory.h"
#include "system_context.h"

namespace {

// g_sys is constant-initialised, so this copy holds its load-time values.
const SystemContext s_initial = g_sys;

bool AllZero(const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

TEST(SystemContext, InitialValues)
{
    const SystemContext &s = s_initial;
    EXPECT_EQ(s.size, sizeof(SystemContext));
    EXPECT_EQ(s.memory, &g_defaultAllocator);
    EXPECT_EQ(s.heap, &g_heapInterface);
    EXPECT_EQ(s.leakTracker, &g_leakTracker);
    EXPECT_EQ(s.fileSystem, &g_diskFileSystem);
    EXPECT_EQ(s.diskFileSystem, &g_diskFileSystem);
    EXPECT_EQ(s.gzipFileSystem, nullptr);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_TRUE(AllZero(&s.cpu, sizeof s.cpu));
    EXPECT_EQ(s.osPlatform, 0u);
    EXPECT_STREQ(s.osName, "");
    EXPECT_STREQ(s.osExtra, "");
    EXPECT_EQ(s.directXVersion, 0u);
    EXPECT_EQ(s.printHook, nullptr);
    EXPECT_STREQ(s.lastError, "");
    EXPECT_EQ(s.displayFlags, 1u);
    EXPECT_EQ(s.displayOpenArg, 0u);
    EXPECT_EQ(s.renderFlags, 5u);
    EXPECT_EQ(s.rendererChoice, 0u);
    EXPECT_EQ(s.renderOpenOptions, 0u);
    EXPECT_EQ(s.mouse, nullptr);
    EXPECT_EQ(s.keyboard, nullptr);
    EXPECT_EQ(s.joystick, nullptr);
    EXPECT_EQ(s.tracker, nullptr);
    EXPECT_EQ(s.inputFlags, 3u);
    EXPECT_EQ(s.audioDevice, 0u);
    EXPECT_EQ(s.audioDriverFlags, 0u);
    EXPECT_STREQ(s.appName, "Default");
    EXPECT_STREQ(s.appSignature, "application/x-orq");
    ASSERT_NE(s.makerName, nullptr);
    EXPECT_NE(strstr(s.makerName, "Morvane"), nullptr);
    EXPECT_EQ(s.window, nullptr);
    EXPECT_EQ(s.app, nullptr);
}

// The three tables have their slots where the plug-ins look for them: the
// heap has no statistics or tracker slots, the default allocator only
// statistics, the tracker all but the reserved one.
TEST(SystemContext, MemoryTablesHaveTheirSlots)
{
    const MemoryInterface *tables[3] = {&g_heapInterface, &g_defaultAllocator, &g_leakTracker};
    for (const MemoryInterface *t : tables) {
        EXPECT_NE(t->Alloc, nullptr);
        EXPECT_NE(t->Free, nullptr);
        EXPECT_NE(t->Realloc, nullptr);
        EXPECT_NE(t->AllocAligned, nullptr);
        EXPECT_NE(t->FreeAligned, nullptr);
        EXPECT_NE(t->ReallocAligned, nullptr);
        EXPECT_EQ(t->Reserved, nullptr);
    }
    EXPECT_EQ(g_heapInterface.GetStats, nullptr);
    EXPECT_EQ(g_heapInterface.Start, nullptr);
    EXPECT_EQ(g_heapInterface.FreeGroup, nullptr);
    EXPECT_EQ(g_defaultAllocator.GetStats, &mem_GetStats);
    EXPECT_EQ(g_defaultAllocator.Start, nullptr);
    EXPECT_EQ(g_defaultAllocator.SetBreakpoint, nullptr);
    EXPECT_EQ(g_defaultAllocator.Report, nullptr);
    EXPECT_EQ(g_defaultAllocator.FreeGroup, nullptr);
    EXPECT_EQ(g_leakTracker.GetStats, &mem_GetStats);
    EXPECT_NE(g_leakTracker.Start, nullptr);
    EXPECT_NE(g_leakTracker.SetBreakpoint, nullptr);
    EXPECT_NE(g_leakTracker.Report, nullptr);
    EXPECT_NE(g_leakTracker.FreeGroup, nullptr);
    // The default allocator's slots differ from the heap's (it zero-fills).
    EXPECT_NE(g_defaultAllocator.Alloc, g_heapInterface.Alloc);
}

} // namespace
