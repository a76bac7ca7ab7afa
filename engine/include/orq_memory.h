// Memory interfaces: the process heap, the zero-filling default allocator
// and the leak tracker ("LMR"), plus the class allocation wrappers.
#ifndef ORQ_MEMORY_H
#define ORQ_MEMORY_H

#include "memory_interface.h"

extern MemoryInterface g_heapInterface;    // SystemContext.heap
extern MemoryInterface g_defaultAllocator; // SystemContext.memory at start
extern MemoryInterface g_leakTracker;      // SystemContext.leakTracker

// 16-byte aligned blocks from the heap interface; the program's classes
// allocate through these.
void *mem_Alloc(u32 size);
void mem_Free(void *p);

// Grows an array to newCount elements through SystemContext.memory; returns
// old unchanged when newCount < oldCount, null (old left intact) when the
// size overflows or the allocation fails.
void *mem_GrowArray(void *old, u32 oldCount, u32 newCount, u32 elementSize, u32 alignment);

// Statistics shared by the default allocator and the leak tracker (bytes).
void ORQ_CALL mem_GetStats(u32 *current, u32 *peak);

// The process heap, implemented per platform (win32/, posix/). Plain blocks
// are not zeroed; every function returns null on failure and leaves the old
// block of a reallocation intact. Aligned blocks take a power-of-two
// alignment and must be released with heap_FreeAligned; a request that
// cannot be satisfied (too large, bad alignment) fails with null.
void *ORQ_CALL heap_Alloc(u32 size);
void ORQ_CALL heap_Free(void *p);
void *ORQ_CALL heap_Realloc(void *p, u32 size);
void *ORQ_CALL heap_AllocAligned(u32 size, u32 alignment);
void ORQ_CALL heap_FreeAligned(void *p);
void *ORQ_CALL heap_ReallocAligned(void *p, u32 size, u32 alignment);

#endif
