// The memory service table. All engine memory, and all memory a plug-in
// hands to the host or takes from it, goes through one of these tables so
// that the allocator can be swapped at run time.
#ifndef ORQ_MEMORY_INTERFACE_H
#define ORQ_MEMORY_INTERFACE_H

#include "orq_types.h"

// Twelve slots in this order; a slot an instance does not provide is null.
struct MemoryInterface {
    void *(ORQ_CALL *Alloc)(u32 size); // null on failure
    void(ORQ_CALL *Free)(void *p);
    void *(ORQ_CALL *Realloc)(void *p, u32 size);            // null on failure, p kept
    void *(ORQ_CALL *AllocAligned)(u32 size, u32 alignment); // alignment: power of two
    void(ORQ_CALL *FreeAligned)(void *p);
    void *(ORQ_CALL *ReallocAligned)(void *p, u32 size, u32 alignment);
    void(ORQ_CALL *GetStats)(u32 *current, u32 *peak);      // bytes
    void(ORQ_CALL *Start)(u32 group);                       // leak tracker only
    void(ORQ_CALL *SetBreakpoint)(i32 group, i32 sequence); // leak tracker only
    void(ORQ_CALL *Report)(i32 group);                      // leak tracker only; 0 = all
    void(ORQ_CALL *FreeGroup)(i32 group);                   // leak tracker only; 0 = all
    void *Reserved;                                         // always null
};

ORQ_CHECK_SIZE(MemoryInterface, 48);
ORQ_CHECK_OFFSET(MemoryInterface, GetStats, 24);
ORQ_CHECK_OFFSET(MemoryInterface, FreeGroup, 40);

#endif
