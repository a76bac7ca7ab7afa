// The language table and its loader. A language file is an XML text whose
// root "text" carries the version and the language's name, followed by one
// "t" element per entry in entry order.
#include "lang.h"

#include "fileio.h"
#include "orq_log.h"
#include "orq_string.h"
#include "memory_interface.h"
#include "system_context.h"
#include "xml.h"

#include <string.h>

LanguageTable g_language;
LanguageFiles g_languageFiles;

static const char k_extension[] = ".lng.xml";

const char *lang_Text(i32 n)
{
    if (n < 0 || n >= LANG_MAX_ENTRIES)
        return nullptr;
    return g_language.entries[n];
}

u32 ORQ_CALL lang_OnFileFound(const DirEntry *entry, void *)
{
    if (!path_HasExtension(entry->name, "xml") || !strstr(entry->name, ".lng"))
        return 0;
    if (g_languageFiles.count < LANG_MAX_FILES) {
        str_CopyCut(g_languageFiles.names[g_languageFiles.count], entry->name, sizeof g_languageFiles.names[0]);
        ++g_languageFiles.count;
    }
    return 1;
}

void lang_ScanFiles(void)
{
    g_languageFiles.count = 0;
    char folder[ORQ_MAX_PATH];
    if (sys_GetFolder(SYS_FOLDER_PROGRAM, folder, sizeof folder) == 0)
        sys_ScanDirectory(folder, lang_OnFileFound, nullptr);
    if (g_languageFiles.count == 0) {
        str_CopyCut(g_languageFiles.names[0], "english.lng.xml", sizeof g_languageFiles.names[0]);
        g_languageFiles.count = 1;
    }
}

// Copies a text into a new entry block of the current allocator.
static char *lang_Copy(const char *text)
{
    u32 length = str_Length(text);
    char *copy = (char *)g_sys.memory->Alloc(length + 1);
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

// The root starts the table; it may come with or without attributes.
static void lang_OnRoot(i32 *next, const char *attributes)
{
    *next = 0;
    if (!attributes)
        return;
    const char *version = xml_GetAttribute(attributes, "version");
    if (version && str_ICompare(version, LANG_VERSION) != 0) {
        // xml_GetAttribute's buffer is overwritten by the next call: keep a copy.
        char found[256];
        str_CopyCut(found, version, sizeof found);
        sys_Message("!Incorrect local version. Expected %s, found %s", LANG_VERSION, found);
    }
    const char *language = xml_GetAttribute(attributes, "language");
    if (language)
        str_CopyCut(g_language.name, language, sizeof g_language.name);
}

// Element callback: the root, then one entry per "t" in file order. Texts
// past the table's 512 entries and "t" elements before the root are dropped.
static i32 ORQ_CALL lang_OnElement(void *user, char *tag, char *value)
{
    i32 *next = (i32 *)user;
    // A text-only element reports its whole tag text ("t attr=..."): the
    // name is the part before the first space.
    char *space = xml_FindSpace(tag);
    if (space)
        *space = '\0';
    if (strcmp(tag, "text") == 0) {
        lang_OnRoot(next, space ? space + 1 : value);
        return 0;
    }
    if (strcmp(tag, "t") == 0 && *next >= 0 && *next < LANG_MAX_ENTRIES) {
        char *&entry = g_language.entries[*next];
        if (entry)
            g_sys.memory->Free(entry);
        entry = lang_Copy(value ? value : "");
        ++*next;
    }
    return 0;
}

// Opening tags without attributes and closing tags: only a bare root matters.
static i32 ORQ_CALL lang_OnTag(void *user, char *tag)
{
    if (strcmp(tag, "text") == 0)
        lang_OnRoot((i32 *)user, nullptr);
    return 0;
}

void lang_Parse(char *text)
{
    i32 next = -1;
    XmlHandler handler = {&next, lang_OnElement, lang_OnTag, nullptr};
    xml_Parse(&handler, text);
}

i32 lang_Load(const char *name)
{
    char path[ORQ_MAX_PATH];
    if (!name || str_Length(name) + sizeof k_extension > sizeof path)
        return -1;
    str_Copy(path, name);
    str_Append(path, k_extension);

    FileSystemDriver *previous = g_sys.fileSystem;
    fio_UseDisk();
    u8 *buffer = nullptr;
    u32 size = 0;
    i32 result = fio_LoadFile(path, &buffer, &size);
    g_sys.fileSystem = previous;
    if (result != 0 || !buffer)
        return -1;
    lang_Parse((char *)buffer);
    g_sys.memory->Free(buffer);
    return 0;
}

void lang_Free(void)
{
    for (char *&entry : g_language.entries) {
        if (entry) {
            g_sys.memory->Free(entry);
            entry = nullptr;
        }
    }
}
