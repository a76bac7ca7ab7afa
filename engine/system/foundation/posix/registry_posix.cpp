// Registry accessors of the native build: a registry held in memory for the
// life of the process, with the same keys, types and return codes as the
// Windows one (key paths and value names compare without case).
#include <ctype.h>
#include <string.h>

#include <map>
#include <string>

#include "registry.h"

namespace {

enum RegType { REG_TYPE_SZ = 1, REG_TYPE_DWORD = 4 };

struct RegValue {
    RegType type;
    std::string data; // the stored bytes
};

// Values by folded name; a name holds one value, so writing it again replaces both its type and
// its bytes.
typedef std::map<std::string, RegValue> RegKey;

// Built on first use, so a static constructor elsewhere can already use the registry. Map nodes
// stay put on insertion, so a key pointer survives the creation of other keys.
std::map<std::string, RegKey> &reg_Keys()
{
    static std::map<std::string, RegKey> keys;
    return keys;
}

// A null name folds to the same entry as an empty one.
std::string reg_Fold(const char *text)
{
    std::string s = text ? text : "";
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// "root\subkey" without case, repeated and trailing backslashes collapsed.
std::string reg_Path(RegRoot root, const char *subkey)
{
    // The root's digits come first, so the path is not empty and back() is valid below.
    std::string path = std::to_string(root);
    for (const char *p = subkey ? subkey : ""; *p; p++) {
        if (*p == '\\') {
            if (path.back() != '\\')
                path += '\\';
        } else {
            path += (char)tolower((unsigned char)*p);
        }
    }
    if (path.back() == '\\')
        path.pop_back();
    return path;
}

// Looks up without creating; the getters turn null into -2, apart from the -1 for a bad value.
RegKey *reg_Open(RegRoot root, const char *subkey)
{
    auto it = reg_Keys().find(reg_Path(root, subkey));
    return it == reg_Keys().end() ? nullptr : &it->second;
}

// Creates the key and every key above it.
RegKey *reg_Create(RegRoot root, const char *subkey)
{
    if (root != REG_ROOT_CURRENT_USER && root != REG_ROOT_LOCAL_MACHINE)
        return nullptr;
    std::string path = reg_Path(root, subkey);
    // A path ending in a\b\c first adds those ending in a and a\b. Indexing leaves the values of
    // an existing key alone.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        reg_Keys()[path.substr(0, at)];
    return &reg_Keys()[path];
}

} // namespace

i32 reg_GetDword(u32 *value, RegRoot root, const char *subkey, const char *name)
{
    RegKey *key = reg_Open(root, subkey);
    if (!key)
        return -2;
    auto it = key->find(reg_Fold(name));
    if (it == key->end() || it->second.type != REG_TYPE_DWORD || it->second.data.size() != sizeof(u32))
        return -1;
    // Copied bytewise, as string data has no promised u32 alignment; on failure the caller's value
    // stays untouched.
    memcpy(value, it->second.data.data(), sizeof(u32));
    return 0;
}

i32 reg_SetDword(u32 value, RegRoot root, const char *subkey, const char *name)
{
    RegKey *key = reg_Create(root, subkey);
    if (!key)
        return -1;
    (*key)[reg_Fold(name)] = RegValue{REG_TYPE_DWORD, std::string((const char *)&value, sizeof value)};
    return 0;
}

// The caller's buffer must hold REG_STRING_SIZE bytes, terminator included.
i32 reg_GetString(char *value, RegRoot root, const char *subkey, const char *name)
{
    RegKey *key = reg_Open(root, subkey);
    if (!key)
        return -2;
    auto it = key->find(reg_Fold(name));
    if (it == key->end() || it->second.type != REG_TYPE_SZ)
        return -1;
    const std::string &data = it->second.data;
    size_t length = strnlen(data.data(), data.size());
    // With a limit of 260, 259 characters are stored as 260 bytes and pass; 260 characters take
    // 261 and give -1, although reg_SetString accepted them.
    if (data.size() > REG_STRING_SIZE || length >= REG_STRING_SIZE)
        return -1;
    memcpy(value, data.data(), length);
    value[length] = '\0';
    return 0;
}

i32 reg_SetString(const char *value, RegRoot root, const char *subkey, const char *name)
{
    RegKey *key = reg_Create(root, subkey);
    if (!key)
        return -1;
    (*key)[reg_Fold(name)] = RegValue{REG_TYPE_SZ, std::string(value, strlen(value) + 1)};
    return 0;
}
