// The three memory interfaces of the program: the process heap, the
// zero-filling default allocator and the leak tracker ("LMR"), with the
// class allocation wrappers and the array-growing helper.
#include "orq_memory.h"

#include <string.h>

#include "orq_log.h"
#include "system_context.h"

// ---------------------------------------------------------------------------
// Heap interface: the platform heap; no statistics, no tracker slots.

MemoryInterface g_heapInterface = {
    heap_Alloc, heap_Free, heap_Realloc, heap_AllocAligned, heap_FreeAligned, heap_ReallocAligned,
    nullptr,    nullptr,   nullptr,      nullptr,           nullptr,          nullptr,
};

// Running totals shared by the default allocator and the leak tracker.
static u32 s_total; // bytes: added by every allocation, subtracted by the tracker's frees
static u32 s_peak;  // bytes: highest s_total seen by the tracker

// Writes the running total and the peak.
void ORQ_CALL mem_GetStats(u32 *current, u32 *peak)
{
    if (current)
        *current = s_total;
    if (peak)
        *peak = s_peak;
}

// ---------------------------------------------------------------------------
// Default allocator: the heap interface plus zero-filling and a running total.

// Allocates a zero-filled block from the heap.
static void *ORQ_CALL mem_DefaultAlloc(u32 size)
{
    void *p = g_sys.heap->Alloc(size);
    if (p) {
        memset(p, 0, size);
        s_total += size;
    }
    return p;
}

static void ORQ_CALL mem_DefaultFree(void *p)
{
    if (p)
        g_sys.heap->Free(p);
}

static void *ORQ_CALL mem_DefaultRealloc(void *p, u32 size) { return g_sys.heap->Realloc(p, size); }

// Allocates a zero-filled aligned block from the heap.
static void *ORQ_CALL mem_DefaultAllocAligned(u32 size, u32 alignment)
{
    void *p = g_sys.heap->AllocAligned(size, alignment);
    if (p) {
        memset(p, 0, size);
        s_total += size;
    }
    return p;
}

static void ORQ_CALL mem_DefaultFreeAligned(void *p)
{
    if (p)
        g_sys.heap->FreeAligned(p);
}

static void *ORQ_CALL mem_DefaultReallocAligned(void *p, u32 size, u32 alignment)
{
    return g_sys.heap->ReallocAligned(p, size, alignment);
}

// The default allocator's table: the live one below starts as this read-only
// copy, from which the leak tracker's Report(0) restores it.
static constexpr MemoryInterface k_defaultAllocatorCopy = {
    mem_DefaultAlloc,
    mem_DefaultFree,
    mem_DefaultRealloc,
    mem_DefaultAllocAligned,
    mem_DefaultFreeAligned,
    mem_DefaultReallocAligned,
    mem_GetStats,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

MemoryInterface g_defaultAllocator = k_defaultAllocatorCopy;

// ---------------------------------------------------------------------------
// Leak tracker.

enum { LMR_RECORD_COUNT = 16384 };

// One live block seen by the tracker.
struct LeakRecord {
    void *pointer; // null = free record
    u32 size;      // bytes
    u16 sequence;  // live-block count when the block was recorded
    u16 group;     // group current when the block was recorded
};

static LeakRecord *s_records; // null until Start(0)
static u32 s_group;           // group stamped on new records
static u32 s_liveCount;       // live blocks; source of the sequence numbers
static i32 s_breakGroup = -1; // breakpoint: -1, -1 matches nothing
static i32 s_breakSequence = -1;
// One bit per record: set when the block came from an aligned slot, so that
// FreeGroup releases it through the matching heap operation.
static u8 s_alignedBits[LMR_RECORD_COUNT / 8];

static void lmr_SetAligned(u32 index, bool aligned)
{
    u8 bit = (u8)(1u << (index & 7));
    if (aligned)
        s_alignedBits[index >> 3] |= bit;
    else
        s_alignedBits[index >> 3] &= (u8)~bit;
}

static bool lmr_IsAligned(u32 index) { return (s_alignedBits[index >> 3] >> (index & 7)) & 1; }

// Records a new live block in the first free record; a full table leaves the
// block unrecorded. Fires the breakpoint when group and sequence match.
static void lmr_Record(void *p, u32 size, bool aligned)
{
    if (!s_records)
        return;
    u32 i = 0;
    while (i < LMR_RECORD_COUNT && s_records[i].pointer)
        i++;
    if (i == LMR_RECORD_COUNT)
        return;
    if ((i32)s_group == s_breakGroup && (i32)s_liveCount == s_breakSequence)
        sys_Fatal("LMR: Breakpoint reached at %d, %d (size=%d)", (int)s_group, (int)s_liveCount, (int)size);
    s_records[i].pointer = p;
    s_records[i].size = size;
    s_records[i].sequence = (u16)s_liveCount;
    s_records[i].group = (u16)s_group;
    lmr_SetAligned(i, aligned);
    s_liveCount++;
    s_total += size;
    if (s_total > s_peak)
        s_peak = s_total;
}

// Clears the record of a block; returns false when the block is not recorded.
static bool lmr_Forget(void *p)
{
    if (!s_records)
        return false;
    for (u32 i = 0; i < LMR_RECORD_COUNT; i++) {
        if (s_records[i].pointer == p) {
            s_records[i].pointer = nullptr;
            s_total -= s_records[i].size;
            s_liveCount--;
            return true;
        }
    }
    return false;
}

// Allocates, records and zero-fills a plain block.
static void *ORQ_CALL lmr_Alloc(u32 size)
{
    void *p = g_sys.heap->Alloc(size);
    if (p) {
        lmr_Record(p, size, false);
        memset(p, 0, size);
    }
    return p;
}

// Releases a block only when the tracker knows it.
static void ORQ_CALL lmr_Free(void *p)
{
    if (p && lmr_Forget(p))
        g_sys.heap->Free(p);
}

// Reallocates; the record moves to the new block only when the heap succeeded.
static void *ORQ_CALL lmr_Realloc(void *p, u32 size)
{
    void *q = g_sys.heap->Realloc(p, size);
    if (q) {
        if (p)
            lmr_Forget(p);
        lmr_Record(q, size, false);
    }
    return q;
}

// Allocates, records and zero-fills an aligned block.
static void *ORQ_CALL lmr_AllocAligned(u32 size, u32 alignment)
{
    void *p = g_sys.heap->AllocAligned(size, alignment);
    if (p) {
        lmr_Record(p, size, true);
        memset(p, 0, size);
    }
    return p;
}

static void ORQ_CALL lmr_FreeAligned(void *p)
{
    if (p && lmr_Forget(p))
        g_sys.heap->FreeAligned(p);
}

static void *ORQ_CALL lmr_ReallocAligned(void *p, u32 size, u32 alignment)
{
    void *q = g_sys.heap->ReallocAligned(p, size, alignment);
    if (q) {
        if (p)
            lmr_Forget(p);
        lmr_Record(q, size, true);
    }
    return q;
}

// Starts tracking: group 0 (re)creates an empty table and makes the tracker
// the current allocator; every group resets the counters.
static void ORQ_CALL lmr_Start(u32 group)
{
    if (group == 0) {
        if (!s_records)
            s_records = (LeakRecord *)g_sys.heap->Alloc(LMR_RECORD_COUNT * sizeof(LeakRecord));
        if (s_records) {
            memset(s_records, 0, LMR_RECORD_COUNT * sizeof(LeakRecord));
            memset(s_alignedBits, 0, sizeof s_alignedBits);
            g_sys.memory = &g_leakTracker;
        }
    }
    s_group = group;
    s_liveCount = 0;
    s_total = 0;
    s_peak = 0;
}

static void ORQ_CALL lmr_SetBreakpoint(i32 group, i32 sequence)
{
    s_breakGroup = group;
    s_breakSequence = sequence;
}

// Logs every live block of a group (0 = all); Report(0) also ends tracking
// and puts the default allocator back.
static void ORQ_CALL lmr_Report(i32 group)
{
    if (!s_records)
        return;
    for (u32 i = 0; i < LMR_RECORD_COUNT; i++) {
        const LeakRecord &r = s_records[i];
        if (r.pointer && (group == 0 || r.group == (u32)group))
            sys_Log("LMR: %ld bytes @ %p were allocated by %d, %d ...\n", (long)r.size, r.pointer, (int)r.group,
                    (int)r.sequence);
    }
    if (group == 0) {
        g_defaultAllocator = k_defaultAllocatorCopy;
        g_sys.heap->Free(s_records);
        s_records = nullptr;
        g_sys.memory = &g_defaultAllocator;
    }
}

// Releases every live block of a group (0 = all) through the heap operation
// that matches how it was allocated.
static void ORQ_CALL lmr_FreeGroup(i32 group)
{
    if (!s_records)
        return;
    for (u32 i = 0; i < LMR_RECORD_COUNT; i++) {
        LeakRecord &r = s_records[i];
        if (r.pointer && (group == 0 || r.group == (u32)group)) {
            if (lmr_IsAligned(i))
                g_sys.heap->FreeAligned(r.pointer);
            else
                g_sys.heap->Free(r.pointer);
            s_total -= r.size;
            r.pointer = nullptr;
        }
    }
}

MemoryInterface g_leakTracker = {
    lmr_Alloc,    lmr_Free,  lmr_Realloc,       lmr_AllocAligned, lmr_FreeAligned, lmr_ReallocAligned,
    mem_GetStats, lmr_Start, lmr_SetBreakpoint, lmr_Report,       lmr_FreeGroup,   nullptr,
};

// ---------------------------------------------------------------------------
// Wrappers.

void *mem_Alloc(u32 size) { return g_sys.heap->AllocAligned(size, 16); }

void mem_Free(void *p) { g_sys.heap->FreeAligned(p); }

// Moves an array into a block of newCount elements. A size that does not fit
// in 32 bits or a failed allocation returns null and leaves old untouched, so
// the caller still owns its data.
void *mem_GrowArray(void *old, u32 oldCount, u32 newCount, u32 elementSize, u32 alignment)
{
    if (newCount < oldCount)
        return old;
    u64 bytes = (u64)newCount * elementSize;
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    void *p = g_sys.memory->AllocAligned((u32)bytes, alignment);
    if (!p)
        return nullptr;
    if (old) {
        memcpy(p, old, (size_t)oldCount * elementSize);
        g_sys.memory->FreeAligned(old);
    }
    return p;
}
