// The search index's two singly linked lists. Items and categories come
// from the system context's current allocator, one small block each; names
// are borrowed, never copied.
#include "search_index.h"

#include "orq_string.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

// Keeps items and categories in two lists that grow at the tail, so both stay in the order of
// adding. Categories have to be added before the items of their kind, because an item looks up its
// category once, when it is added. The first pointers decide whether a list is empty; the last
// pointers serve appending. Emptying here frees nothing, unlike index_Clear.
void index_Init(SearchIndex *index)
{
    index->searchText[0] = '\0';
    index->firstItem = nullptr;
    index->firstCategory = nullptr;
    index->lastItem = nullptr;
    index->lastCategory = nullptr;
}

IndexCategory *index_AddCategory(SearchIndex *index, i32 kind, const char *name)
{
    IndexCategory *category = (IndexCategory *)g_sys.memory->Alloc(sizeof(IndexCategory));
    if (!category)
        return nullptr;
    category->next = nullptr;
    category->name = name;
    category->kind = kind;
    if (index->firstCategory)
        index->lastCategory->next = category;
    else
        index->firstCategory = category;
    index->lastCategory = category;
    return category;
}

IndexItem *index_Add(SearchIndex *index, i32 kind, const char *name, void *data)
{
    IndexItem *item = (IndexItem *)g_sys.memory->Alloc(sizeof(IndexItem));
    if (!item)
        return nullptr;
    item->next = nullptr;
    item->name = name;
    item->data = data;
    item->category = nullptr;
    // When several categories have the same kind, the earliest one wins. If none is found the item
    // is still added, with a null category.
    for (IndexCategory *c = index->firstCategory; c; c = c->next) {
        if (c->kind == kind) {
            item->category = c;
            break;
        }
    }
    if (index->firstItem) {
        // Counts on from the last item, not from the list's length: after removing 1 from 0, 1, 2
        // the next item gets 3, but after removing 2 it gets 2 again.
        item->ordinal = index->lastItem->ordinal + 1;
        index->lastItem->next = item;
    } else {
        item->ordinal = 0;
        index->firstItem = item;
    }
    index->lastItem = item;
    return item;
}

bool index_Remove(SearchIndex *index, void *data)
{
    IndexItem *previous = nullptr;
    for (IndexItem *item = index->firstItem; item; previous = item, item = item->next) {
        if (item->data != data)
            continue;
        if (previous)
            previous->next = item->next;
        else
            index->firstItem = item->next;
        // Removing the tail moves it back to the item before. For a sole item previous is null, so
        // both ends become null.
        if (index->lastItem == item)
            index->lastItem = previous;
        g_sys.memory->Free(item);
        return true;
    }
    return false;
}

void index_Clear(SearchIndex *index)
{
    for (IndexItem *item = index->firstItem; item;) {
        // Read before the free, since the item's memory is gone afterwards.
        IndexItem *next = item->next;
        g_sys.memory->Free(item);
        item = next;
    }
    for (IndexCategory *category = index->firstCategory; category;) {
        IndexCategory *next = category->next;
        g_sys.memory->Free(category);
        category = next;
    }
    // Both lists can be filled again after this; the search text is left as it was.
    index->firstItem = nullptr;
    index->lastItem = nullptr;
    index->firstCategory = nullptr;
    index->lastCategory = nullptr;
}

i32 index_LastOrdinal(const SearchIndex *index) { return index->firstItem ? index->lastItem->ordinal : 0; }

const char *index_ItemName(const IndexItem *item) { return item->name ? item->name : ""; }

bool index_Matches(const IndexItem *item, const char *searchText)
{
    if (!item->name || !item->name[0] || !searchText || !searchText[0])
        return false;
    return str_IFind(item->name, searchText) != nullptr;
}

i32 index_Count(const SearchIndex *index)
{
    i32 n = 0;
    for (const IndexItem *item = index->firstItem; item; item = item->next)
        ++n;
    return n;
}

SearchIndex *app_SearchIndex(void)
{
    // Zero-initialised static storage is an empty index.
    static SearchIndex s_index;
    // The same record is returned on each call, so entries added through one caller are seen by
    // the others.
    return &s_index;
}
