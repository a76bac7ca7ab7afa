// The search index: list order, categories by kind, ordinals that are never
// renumbered, removal by data, clearing, and null names.
#include "search_index.h"

#include <gtest/gtest.h>

namespace {

struct IndexTest : ::testing::Test {
    SearchIndex index;
    void SetUp() override { index_Init(&index); }
    void TearDown() override { index_Clear(&index); }
};

int g_objects[8];

TEST_F(IndexTest, ItemsKeepOrderAndTakeTheFirstCategoryOfTheirKind)
{
    IndexCategory *stars = index_AddCategory(&index, OBJECT_STAR, "Stars");
    IndexCategory *deep = index_AddCategory(&index, OBJECT_DEEP_SKY, "Deep sky");
    index_AddCategory(&index, OBJECT_STAR, "Stars again");
    IndexItem *a = index_Add(&index, OBJECT_STAR, "Sirius", &g_objects[0]);
    IndexItem *b = index_Add(&index, OBJECT_DEEP_SKY, "M31", &g_objects[1]);
    IndexItem *c = index_Add(&index, OBJECT_COMET, "Halley", &g_objects[2]);
    EXPECT_EQ(a->category, stars);
    EXPECT_EQ(b->category, deep);
    EXPECT_EQ(c->category, nullptr); // no comet category registered
    EXPECT_EQ(index.firstItem, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(index.lastItem, c);
    EXPECT_EQ(index.firstCategory, stars);
    EXPECT_EQ(index.lastCategory->next, nullptr);
    EXPECT_EQ(index_Count(&index), 3);
}

TEST_F(IndexTest, OrdinalsAfterRemovals)
{
    EXPECT_EQ(index_LastOrdinal(&index), 0);
    IndexItem *first = index_Add(&index, OBJECT_STAR, "a", &g_objects[0]);
    EXPECT_EQ(index_LastOrdinal(&index), 0); // one item: the same as empty
    index_Add(&index, OBJECT_STAR, "b", &g_objects[1]);
    index_Add(&index, OBJECT_STAR, "c", &g_objects[2]);
    EXPECT_EQ(index_LastOrdinal(&index), 2);

    // Removing the last item: the next one takes the last-but-one's + 1.
    EXPECT_TRUE(index_Remove(&index, &g_objects[2]));
    EXPECT_EQ(index_LastOrdinal(&index), 1);
    IndexItem *d = index_Add(&index, OBJECT_STAR, "d", &g_objects[3]);
    EXPECT_EQ(d->ordinal, 2);

    // Removing from the middle leaves a gap; nothing is renumbered.
    EXPECT_TRUE(index_Remove(&index, &g_objects[1]));
    EXPECT_EQ(first->next, d);
    IndexItem *e = index_Add(&index, OBJECT_STAR, "e", &g_objects[4]);
    EXPECT_EQ(first->ordinal, 0);
    EXPECT_EQ(d->ordinal, 2);
    EXPECT_EQ(e->ordinal, 3);

    // Removing the head, then everything: a new list starts again at 0.
    EXPECT_TRUE(index_Remove(&index, &g_objects[0]));
    EXPECT_EQ(index.firstItem, d);
    EXPECT_TRUE(index_Remove(&index, &g_objects[3]));
    EXPECT_TRUE(index_Remove(&index, &g_objects[4]));
    EXPECT_EQ(index.firstItem, nullptr);
    EXPECT_EQ(index_Add(&index, OBJECT_STAR, "f", &g_objects[5])->ordinal, 0);
}

TEST_F(IndexTest, RemoveOfAnUnknownObjectChangesNothing)
{
    index_Add(&index, OBJECT_STAR, "a", &g_objects[0]);
    EXPECT_FALSE(index_Remove(&index, &g_objects[1]));
    EXPECT_FALSE(index_Remove(&index, nullptr));
    EXPECT_EQ(index_Count(&index), 1);
    // Two items with one data pointer: only the first goes.
    index_Add(&index, OBJECT_STAR, "b", &g_objects[0]);
    EXPECT_TRUE(index_Remove(&index, &g_objects[0]));
    ASSERT_NE(index.firstItem, nullptr);
    EXPECT_STREQ(index.firstItem->name, "b");
}

TEST_F(IndexTest, ClearEmptiesBothListsAndTheIndexCanBeRefilled)
{
    index_AddCategory(&index, OBJECT_STAR, "Stars");
    index_Add(&index, OBJECT_STAR, "a", &g_objects[0]);
    index_Add(&index, OBJECT_STAR, "b", &g_objects[1]);
    index_Clear(&index);
    EXPECT_EQ(index.firstItem, nullptr);
    EXPECT_EQ(index.firstCategory, nullptr);
    EXPECT_EQ(index_LastOrdinal(&index), 0);
    IndexItem *a = index_Add(&index, OBJECT_STAR, "a", &g_objects[0]);
    EXPECT_EQ(a->ordinal, 0);
    EXPECT_EQ(a->category, nullptr); // the old category is gone
}

TEST_F(IndexTest, NullNamesCountAsEmptyAndNeverMatch)
{
    IndexItem *unnamed = index_Add(&index, OBJECT_CONSTELLATION, nullptr, &g_objects[0]);
    IndexItem *named = index_Add(&index, OBJECT_CONSTELLATION, "Ursa Major", &g_objects[1]);
    EXPECT_STREQ(index_ItemName(unnamed), "");
    EXPECT_FALSE(index_Matches(unnamed, "a"));
    EXPECT_TRUE(index_Matches(named, "URSA"));
    EXPECT_TRUE(index_Matches(named, "a ma"));
    EXPECT_FALSE(index_Matches(named, "Minor"));
    EXPECT_FALSE(index_Matches(named, "")); // an empty search field is no search
}

} // namespace
