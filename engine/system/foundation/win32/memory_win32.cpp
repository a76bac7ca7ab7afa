// The process heap on Windows: plain blocks from the process heap, aligned
// blocks from the runtime's aligned allocator.
#include <windows.h>
#include <malloc.h>

#include "orq_memory.h"

// True when an aligned request can be handed to the runtime: a power-of-two
// alignment and a size whose bookkeeping does not wrap around 32 bits.
static bool heap_AlignedRequestOk(u32 size, u32 alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return false;
    return (u64)size + alignment + 2 * sizeof(void *) <= 0xFFFFFFFFu;
}

void *ORQ_CALL heap_Alloc(u32 size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void ORQ_CALL heap_Free(void *p)
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

// Resizes a heap block; a null block is allocated fresh.
void *ORQ_CALL heap_Realloc(void *p, u32 size)
{
    if (!p)
        return HeapAlloc(GetProcessHeap(), 0, size);
    return HeapReAlloc(GetProcessHeap(), 0, p, size);
}

void *ORQ_CALL heap_AllocAligned(u32 size, u32 alignment)
{
    if (!heap_AlignedRequestOk(size, alignment))
        return nullptr;
    return _aligned_malloc(size, alignment);
}

void ORQ_CALL heap_FreeAligned(void *p)
{
    if (p)
        _aligned_free(p);
}

// Resizes an aligned block keeping its contents. A size of 0 keeps a minimal
// block: the runtime would free the block and return null, which callers
// would take for a failure with the old block still theirs.
void *ORQ_CALL heap_ReallocAligned(void *p, u32 size, u32 alignment)
{
    if (!heap_AlignedRequestOk(size, alignment))
        return nullptr;
    if (!p)
        return _aligned_malloc(size, alignment);
    return _aligned_realloc(p, size ? size : 1, alignment);
}
