// Byte-string helpers of the engine. Compiled into the program and, from
// the same source (engine/system/strings.cpp), into the plug-ins. Strings
// are 8-bit and NUL-terminated; case folding is plain ASCII.
#ifndef ORQ_STRING_H
#define ORQ_STRING_H

#include "orq_types.h"

i32 mem_Compare(const void *a, const void *b, u32 n); // -1, 0, 1 by unsigned bytes
void path_SetExtension(char *dst, const char *src, const char *ext);
i32 str_ICompare(const char *a, const char *b); // difference of unfolded chars
i32 str_ICompareAlias(const char *a, const char *b);
char *str_ToLower(char *s);
u32 str_FormatHash(const char *format, ...); // h = h*31 + (signed char)c
u32 str_Length(const char *s);
i32 str_Compare(const char *a, const char *b); // -1, 0, 1 by unsigned bytes
char *str_Copy(char *dst, const char *src);
// Copies src (null: empty) into a buffer of size bytes, cut to fit and
// always terminated; a buffer of 0 bytes is left alone.
void str_CopyCut(char *dst, const char *src, u32 size);
u32 str_ParseHex(const char *s);
i32 str_Format(char *dst, const char *format, ...);
char *str_Append(char *dst, const char *src);
const char *str_IFind(const char *haystack, const char *needle);

#endif
