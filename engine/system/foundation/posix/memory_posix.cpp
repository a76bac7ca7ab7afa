// The process heap of the native build: malloc blocks, and aligned blocks
// carved out of malloc blocks with a small header that remembers the base
// and the size (so that a reallocation can keep the contents).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "orq_memory.h"

// The target's user address space is 2 GB: larger requests can never succeed
// there, so the native build refuses them too and both builds fail alike.
static const u32 k_heapLimit = 0x7FFFFFFFu;

struct AlignedHeader {
    void *base;  // the malloc block
    size_t size; // bytes asked for
};

static bool heap_AlignedRequestOk(u32 size, u32 alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return false;
    return (u64)size + alignment + sizeof(AlignedHeader) <= k_heapLimit;
}

void *ORQ_CALL heap_Alloc(u32 size)
{
    if (size > k_heapLimit)
        return nullptr;
    return malloc(size ? size : 1);
}

void ORQ_CALL heap_Free(void *p) { free(p); }

// Resizes a block; a null block is allocated fresh, a failure keeps p.
void *ORQ_CALL heap_Realloc(void *p, u32 size)
{
    if (size > k_heapLimit)
        return nullptr;
    return realloc(p, size ? size : 1);
}

static AlignedHeader *heap_Header(void *p) { return (AlignedHeader *)((char *)p - sizeof(AlignedHeader)); }

void *ORQ_CALL heap_AllocAligned(u32 size, u32 alignment)
{
    if (!heap_AlignedRequestOk(size, alignment))
        return nullptr;
    if (alignment < alignof(AlignedHeader))
        alignment = alignof(AlignedHeader);
    char *base = (char *)malloc(size + alignment + sizeof(AlignedHeader));
    if (!base)
        return nullptr;
    uintptr_t start = (uintptr_t)(base + sizeof(AlignedHeader));
    char *p = (char *)((start + alignment - 1) & ~(uintptr_t)(alignment - 1));
    heap_Header(p)->base = base;
    heap_Header(p)->size = size;
    return p;
}

void ORQ_CALL heap_FreeAligned(void *p)
{
    if (p)
        free(heap_Header(p)->base);
}

// Moves an aligned block into a new one of the given size, keeping the
// contents up to the smaller size; on failure the old block stays.
void *ORQ_CALL heap_ReallocAligned(void *p, u32 size, u32 alignment)
{
    void *q = heap_AllocAligned(size, alignment);
    if (!q || !p)
        return q;
    size_t old = heap_Header(p)->size;
    memcpy(q, p, old < size ? old : size);
    heap_FreeAligned(p);
    return q;
}
