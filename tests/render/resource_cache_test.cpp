// The resource cache on the render state's table, with the recording
// renderer plug-in receiving the releases.
#include <gtest/gtest.h>

#include "orq_string.h"
#include "rec_fixture.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "system_context.h"

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The base SetUp runs first so that the recording driver is in place before entries are inserted,
// since releasing an entry calls into it. The cache is the one inside the global render state, not
// a copy.
class ResourceCacheTest : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        cache = &g_renderState.cache;
    }

    ResourceCache *cache = nullptr;
};

TEST_F(ResourceCacheTest, InsertTakesTheLowestFreeEntry)
{
    ResourceEntry *a = cache_Insert(cache, 1, 0x10, RESOURCE_TEXTURE);
    ResourceEntry *b = cache_Insert(cache, 2, 0x20, RESOURCE_TEXTURE);
    ResourceEntry *c = cache_Insert(cache, 3, 0x30, RESOURCE_TEXTURE);
    ResourceEntry *d = cache_Insert(cache, 4, 0x40, RESOURCE_TEXTURE);
    ASSERT_EQ(b, a + 1);
    ASSERT_EQ(d, a + 3);
    // Entries 2 and 3 become holes behind the live entries 0 and 1. The next insert takes entry 2,
    // where c was, even though its kind is different.
    cache_ReleaseEntry(c);
    cache_ReleaseEntry(d);
    EXPECT_EQ(cache->count, 2u);
    ResourceEntry *e = cache_Insert(cache, 5, 0x50, RESOURCE_STREAM);
    EXPECT_EQ(e, c);
    EXPECT_EQ(e->kind, (u32)RESOURCE_STREAM);
    EXPECT_EQ(e->key, 5u);
    EXPECT_EQ(e->refCount, 1u);
    EXPECT_EQ(e->handle, 0x50u);
    EXPECT_EQ(cache->count, 3u);
}

TEST_F(ResourceCacheTest, EqualKeysMakeTwoEntriesAndFindTakesTheLower)
{
    ResourceEntry *first = cache_Insert(cache, 77, 0x10, RESOURCE_TEXTURE);
    ResourceEntry *second = cache_Insert(cache, 77, 0x11, RESOURCE_TEXTURE);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache_Find(cache, 77, RESOURCE_TEXTURE), first);
    // Key and kind must both match, so a texture is not found when a vertex shader is asked for
    // under the same key.
    EXPECT_EQ(cache_Find(cache, 77, RESOURCE_VSHADER), nullptr);
    EXPECT_EQ(cache_Find(cache, 78, RESOURCE_TEXTURE), nullptr);
    EXPECT_EQ(cache_FindHandle(cache, 0x11), second);
    cache_ReleaseEntry(first);
    // A freed entry keeps its key: kind 0 finds it, a handle lookup does not.
    EXPECT_EQ(cache_Find(cache, 77, RESOURCE_FREE), first);
    EXPECT_EQ(cache_FindHandle(cache, 0x10), nullptr);
}

TEST_F(ResourceCacheTest, ReleaseByKindGoesThroughTheDriver)
{
    cache_Insert(cache, 1, 0x10, RESOURCE_TEXTURE);
    cache_Insert(cache, 2, 0x20, RESOURCE_VSHADER);
    cache_Insert(cache, 3, 0x30, RESOURCE_TEXTURE);
    cache_Insert(cache, 4, 0x40, RESOURCE_PSHADER);
    cache_Insert(cache, 5, 0, RESOURCE_MATERIAL);
    // The result is 512, the size of the table, and not the two entries released. The log prints
    // handles in decimal: 0x10 is 16 and 0x30 is 48.
    EXPECT_EQ(cache_ReleaseAll(cache, RESOURCE_TEXTURE), 512u);
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleaseTexture(0,0,16)", "ReleaseTexture(0,0,48)"}));
    EXPECT_EQ(cache->count, 3u);
    rec.clearLog();
    // RESOURCE_FREE as the filter releases entries of the remaining kinds together. The material
    // entry is freed without a call to the driver.
    EXPECT_EQ(cache_ReleaseAll(cache, RESOURCE_FREE), 512u);
    // Cached programs have no other owner: their entries release them.
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleaseVertexProgram(32)", "ReleasePixelProgram(64)"}));
    EXPECT_EQ(cache->count, 0u);
    EXPECT_EQ(cache_FindHandle(cache, 0x20), nullptr);
}

TEST_F(ResourceCacheTest, ReleaseEntryLeavesUnknownKindsAlone)
{
    // Kind 9 is none the cache can release, so the call returns 0 and the entry stays in use and
    // counted.
    ResourceEntry *e = cache_Insert(cache, 1, 0x10, 9);
    EXPECT_EQ(cache_ReleaseEntry(e), 0);
    EXPECT_EQ(e->kind, 9u);
    EXPECT_EQ(cache->count, 1u);
    ResourceEntry *t = cache_Insert(cache, 2, 0x20, RESOURCE_TEXTURE);
    t->refCount = 5; // the count is not consulted
    cache_ReleaseEntry(t);
    EXPECT_EQ(t->kind, (u32)RESOURCE_FREE);
    // The count stays at 1, which is the entry of kind 9. A second release must not lower it again
    // or reach the driver twice.
    cache_ReleaseEntry(t); // already free: nothing more
    EXPECT_EQ(cache->count, 1u);
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleaseTexture(0,0,32)"}));
}

// The user pointer carries the Lines object that cache_Report was given, so the callback needs no
// global.
void ORQ_CALL collectLine(const char *line, void *user) { static_cast<Lines *>(user)->push_back(line); }

TEST_F(ResourceCacheTest, SixHundredInsertReleaseCyclesLeaveItEmpty)
{
    // 600 cycles are more than the 512 entries, so the inserts keep succeeding only if released
    // entries are used again.
    for (u32 i = 0; i < 600; i++) {
        ResourceEntry *e = cache_Insert(cache, i, 0x1000 + i, RESOURCE_TEXTURE);
        ASSERT_NE(e, nullptr) << i;
        cache_ReleaseEntry(e);
    }
    EXPECT_EQ(cache->count, 0u);
    Lines report;
    EXPECT_EQ(cache_Report(cache, collectLine, &report), 1u);
    EXPECT_EQ(report, (Lines{"0 entries found, 512 entries free."}));
}

TEST_F(ResourceCacheTest, ReportShowsTheFirstCountEntriesInTableOrder)
{
    cache_Insert(cache, 0xabc, 1, RESOURCE_TEXTURE);
    ResourceEntry *b = cache_Insert(cache, 0x12, 2, RESOURCE_VSHADER);
    // Entries 0 and 2 stay live, so the count is 2 and the report lists table entries 0 and 1,
    // freed or not. Each line holds the key in hexadecimal, the reference count and the kind. The
    // last line counts 512 - 2 = 510 free.
    cache_Insert(cache, 0xffffffff, 3, RESOURCE_STREAM)->refCount = 3;
    cache_ReleaseEntry(b);
    Lines report;
    cache_Report(cache, collectLine, &report);
    EXPECT_EQ(report, (Lines{"abc - 1, TEXTURE", "12 - 1, FREE", "2 entries found, 510 entries free."}));
    EXPECT_STREQ(cache_KindName(RESOURCE_PSHADER), "PSHADER");
    EXPECT_STREQ(cache_KindName(RESOURCE_MATERIAL), "MATERIAL");
}

TEST_F(ResourceCacheTest, AFullTableLeavesResourcesUncachedButReleasable)
{
    for (u32 i = 0; i < cache->capacity; i++)
        ASSERT_NE(cache_Insert(cache, i, 0x100 + i, RESOURCE_TEXTURE), nullptr);
    // With no free entry the insert returns null and evicts nothing. Callers must be ready for a
    // resource that has no entry.
    EXPECT_EQ(cache_Insert(cache, 9999, 0x9999, RESOURCE_TEXTURE), nullptr);
    EXPECT_EQ(cache->count, 512u);
    // The uncached texture's owner lets go of it: it is released at once.
    EXPECT_EQ(cache_Unref(cache, 0x9999, RESOURCE_TEXTURE), 0u);
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleaseTexture(0,0,39321)"}));
    EXPECT_EQ(cache->count, 512u);
}

TEST_F(ResourceCacheTest, UnrefReleasesAtTheLastReference)
{
    ResourceEntry *e = cache_Insert(cache, 5, 0x77, RESOURCE_PSHADER);
    // The count goes from 2 to 1 without a driver call, then to 0, where the program is released
    // and the entry freed.
    e->refCount++; // a second owner shares it
    EXPECT_EQ(cache_Unref(cache, 0x77, RESOURCE_PSHADER), 1u);
    EXPECT_EQ(rec_Lines(rec), Lines{});
    EXPECT_EQ(cache_Unref(cache, 0x77, RESOURCE_PSHADER), 0u);
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleasePixelProgram(119)"}));
    EXPECT_EQ(e->kind, (u32)RESOURCE_FREE);
    EXPECT_EQ(cache->count, 0u);
}

TEST(ResourceKeys, HashOfTheTexts)
{
    EXPECT_EQ(str_FormatHash("%s", ""), 0u);
    // The hash starts at 0 and takes h * 31 + c for each character: 97 * 31 + 98 = 3105.
    EXPECT_EQ(str_FormatHash("%s", "ab"), 3105u);
    // The normal map's key continues the name's hash over the suffix.
    u32 h = str_FormatHash("%s", "rock.png");
    for (const char *p = "_NORMAL_MAP"; *p; p++)
        h = h * 31 + (u32)(i32)(signed char)*p;
    EXPECT_EQ(str_FormatHash("%s_NORMAL_MAP", "rock.png"), h);
    // Bytes above 0x7f count as negative: 0xe9 is -23, which adds 0xffffffe9. The explicit signed
    // char keeps the expected value the same on hosts where plain char is unsigned.
    EXPECT_EQ(str_FormatHash("%s", "\xe9"), (u32)(i32)(signed char)0xe9);
}

} // namespace
