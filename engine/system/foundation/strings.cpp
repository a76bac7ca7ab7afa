// Byte-string helpers of the engine, compiled into the program and, from this
// same source, into the plug-ins. Case folding is plain ASCII.
#include "orq_string.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Compares n bytes as unsigned values: -1, 0 or 1.
i32 mem_Compare(const void *a, const void *b, u32 n)
{
    const u8 *x = (const u8 *)a;
    const u8 *y = (const u8 *)b;
    for (u32 i = 0; i < n; i++) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// Copies src to dst with its extension replaced: the copy is cut at the last
// '.' anywhere in the text (directory names included), then "." ext follows.
void path_SetExtension(char *dst, const char *src, const char *ext)
{
    if (dst != src)
        memmove(dst, src, strlen(src) + 1);
    char *dot = strrchr(dst, '.');
    if (dot)
        *dot = '\0';
    strcat(dst, ".");
    strcat(dst, ext);
}

// Compares ignoring case; the result is the difference of the original
// (unfolded) signed characters where the walk stopped.
i32 str_ICompare(const char *a, const char *b)
{
    while (*a && *b && toupper((unsigned char)*a) == toupper((unsigned char)*b)) {
        a++;
        b++;
    }
    return (i32)(signed char)*a - (i32)(signed char)*b;
}

i32 str_ICompareAlias(const char *a, const char *b) { return str_ICompare(a, b); }

char *str_ToLower(char *s)
{
    for (char *p = s; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    return s;
}

// Hash key of a formatted text (at most 255 characters): h = h*31 + c with
// every character sign-extended, in wrapping 32-bit arithmetic, so that every
// build gives the same key for the same text.
u32 str_FormatHash(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    u32 h = 0;
    for (const char *p = text; *p; p++)
        h = h * 31u + (u32)(i32)(signed char)*p;
    return h;
}

u32 str_Length(const char *s) { return (u32)strlen(s); }

// Compares as unsigned bytes: -1, 0 or 1.
i32 str_Compare(const char *a, const char *b)
{
    int r = strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

char *str_Copy(char *dst, const char *src) { return strcpy(dst, src); }

// Reads a hexadecimal number as scanf's "%x" does; 0 when there is none.
u32 str_ParseHex(const char *s)
{
    unsigned int value = 0;
    if (sscanf(s, "%x", &value) != 1)
        return 0;
    return value;
}

i32 str_Format(char *dst, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsprintf(dst, format, args);
    va_end(args);
    return 0;
}

char *str_Append(char *dst, const char *src) { return strcat(dst, src); }

// First place in haystack where needle matches with both sides OR-ed with
// 0x20; null for an empty haystack or no match.
const char *str_IFind(const char *haystack, const char *needle)
{
    if (!*haystack)
        return nullptr;
    for (const char *h = haystack; *h; h++) {
        u32 i = 0;
        while (needle[i] && h[i] && (h[i] | 0x20) == (needle[i] | 0x20))
            i++;
        if (!needle[i])
            return h;
        if (!h[i])
            break;
    }
    return nullptr;
}

void str_CopyCut(char *dst, const char *src, u32 size)
{
    if (size == 0)
        return;
    size_t n = src ? strlen(src) : 0;
    if (n > size - 1)
        n = size - 1;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}
