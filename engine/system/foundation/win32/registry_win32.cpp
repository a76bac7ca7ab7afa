// Registry accessors on the Windows registry. No key stays open after a call.
#include <windows.h>

#include <string.h>

#include "registry.h"

static HKEY reg_Root(RegRoot root) { return (HKEY)(uintptr_t)root; }

// Reads a REG_DWORD of exactly 4 bytes: 0; key missing -2; value missing, of
// another type or length -1.
i32 reg_GetDword(u32 *value, RegRoot root, const char *subkey, const char *name)
{
    HKEY key;
    if (RegOpenKeyExA(reg_Root(root), subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return -2;
    DWORD type = 0;
    DWORD size = sizeof(u32);
    u32 data = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, (BYTE *)&data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(u32))
        return -1;
    *value = data;
    return 0;
}

// Writes a REG_DWORD, creating the key when needed; -1 when the key cannot be
// created or the write fails.
i32 reg_SetDword(u32 value, RegRoot root, const char *subkey, const char *name)
{
    HKEY key;
    if (RegCreateKeyExA(reg_Root(root), subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return -1;
    LONG result = RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : -1;
}

// Reads a REG_SZ of at most 260 bytes. The registry does not promise a
// terminator, so the text is terminated here; a text that needs all 260
// bytes without one is too long (-1).
i32 reg_GetString(char *value, RegRoot root, const char *subkey, const char *name)
{
    HKEY key;
    if (RegOpenKeyExA(reg_Root(root), subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return -2;
    char text[REG_STRING_SIZE];
    DWORD type = 0;
    DWORD size = sizeof text;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, (BYTE *)text, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ || size > sizeof text)
        return -1;
    if (size == 0 || text[size - 1] != '\0') {
        if (size == sizeof text)
            return -1;
        text[size] = '\0';
    }
    memcpy(value, text, strlen(text) + 1);
    return 0;
}

// Writes a REG_SZ of length + 1 bytes, creating the key when needed; -1 when
// the key cannot be created or the write fails.
i32 reg_SetString(const char *value, RegRoot root, const char *subkey, const char *name)
{
    HKEY key;
    if (RegCreateKeyExA(reg_Root(root), subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return -1;
    LONG result = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE *)value, (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : -1;
}
