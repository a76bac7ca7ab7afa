// The resource cache: the render state's fixed table of shared driver
// textures, texture streams and programs under 32-bit keys, with the
// reference counts their owners keep. Keys are str_FormatHash values of the
// resource's name or generating parameters.
#ifndef ORQ_RESOURCE_CACHE_H
#define ORQ_RESOURCE_CACHE_H

#include "render_state.h"

// Takes the lowest free entry and fills {kind, key, refCount 1, handle};
// null when every entry is in use. Existing entries with the same key are
// not looked for.
ResourceEntry *cache_Insert(ResourceCache *cache, u32 key, uintptr_t handle, u32 kind);
// The lowest entry whose kind and key both match; kind 0 finds free entries.
ResourceEntry *cache_Find(ResourceCache *cache, u32 key, u32 kind);
// The lowest entry in use whose handle matches.
ResourceEntry *cache_FindHandle(ResourceCache *cache, uintptr_t handle);
// Releases one entry of the render state's cache by its kind (the driver
// texture, the stream or the program goes with it) and frees it whatever
// its reference count; kinds outside 1 to 5 are left alone. Returns 0.
i32 cache_ReleaseEntry(ResourceEntry *entry);
// Releases every entry of the kind (0: every entry in use); returns capacity.
u32 cache_ReleaseAll(ResourceCache *cache, u32 kind);
// Advances every stream entry, in table order, to the render state's time.
void cache_TickStreams(ResourceCache *cache);
// Drops one reference to a resource by its handle: a cached one is released
// with its entry when the count reaches 0; one that is not in the table
// (left uncached because it was full) is released at once. Returns the
// references left (0 when released).
u32 cache_Unref(ResourceCache *cache, uintptr_t handle, u32 kind);
// Releases a resource of the kind through the installed driver, without
// any table entry.
void cache_ReleaseResource(u32 kind, uintptr_t handle);

// The name "/reslist" prints for a kind ("FREE", "TEXTURE", ...); "?" outside 0 to 5.
const char *cache_KindName(u32 kind);
// The "/reslist" report: one line "%x - %d, %s" (key, refCount, kind name)
// for each of the first count entries in table order, then "%d entries
// found, %d entries free." (count, capacity - count). Returns the lines sent.
typedef void(ORQ_CALL *CacheReportLine)(const char *line, void *user);
u32 cache_Report(const ResourceCache *cache, CacheReportLine line, void *user);

#endif
