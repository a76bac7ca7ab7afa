// Fixed-width types, calling convention and export style shared by the
// engine and every plug-in. Everything that crosses a DLL boundary uses
// these: plain records, fixed-width integers and pointers.
#ifndef ORQ_TYPES_H
#define ORQ_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef int8_t i8;
typedef uint16_t u16;
typedef int16_t i16;
typedef uint32_t u32;
typedef int32_t i32;
typedef uint64_t u64;
typedef int64_t i64;
typedef float f32;
typedef double f64;

// Every slot of every table and every plug-in entry point is cdecl. On the
// i686 target cdecl exports keep their plain, undecorated names
// (orq_GetDriver, not _orq_GetDriver@4), which is what the loaders look up.
#if defined(_WIN32) && defined(__i386__)
#define ORQ_CALL __cdecl
#else
#define ORQ_CALL
#endif

#if defined(_WIN32)
#define ORQ_EXPORT extern "C" __declspec(dllexport)
#else
#define ORQ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Layout checks that only hold on the 32-bit target the plug-ins are built
// for; the native build (64-bit pointers) skips them.
#if defined(__i386__) || defined(_M_IX86)
#define ORQ_TARGET_I686 1
#define ORQ_CHECK_OFFSET(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field " moved")
#define ORQ_CHECK_SIZE(type, sz) static_assert(sizeof(type) == (sz), #type " changed size")
#else
#define ORQ_TARGET_I686 0
#define ORQ_CHECK_OFFSET(type, field, off) static_assert(true, "")
#define ORQ_CHECK_SIZE(type, sz) static_assert(true, "")
#endif

// A module (DLL) handle, a window handle: opaque to portable code.
typedef void *OrqModule;
typedef void *OrqWindow;

#endif
