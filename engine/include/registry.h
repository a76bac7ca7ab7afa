// Registry accessors. Each opens and closes its key within the call.
// Codes: 0 success; -2 key missing (Get); -1 value missing, of another type,
// of the wrong length or too long (Get), or key not creatable / write failed
// (Set). A Get that fails leaves the caller's value untouched.
#ifndef ORQ_REGISTRY_H
#define ORQ_REGISTRY_H

#include "orq_types.h"

// Root keys, with the values of the Windows predefined handles.
typedef u32 RegRoot;
#define REG_ROOT_CURRENT_USER 0x80000001u
#define REG_ROOT_LOCAL_MACHINE 0x80000002u

// Longest text reg_GetString returns, terminator included (bytes).
#define REG_STRING_SIZE 260

i32 reg_GetDword(u32 *value, RegRoot root, const char *subkey, const char *name);
i32 reg_SetDword(u32 value, RegRoot root, const char *subkey, const char *name);
i32 reg_GetString(char *value, RegRoot root, const char *subkey,
                  const char *name); // value: 260 bytes, always terminated on success
i32 reg_SetString(const char *value, RegRoot root, const char *subkey, const char *name);

#endif
