// Language files: the interface texts of one language, loaded from
// "<name>.lng.xml" in the program's folder into a table of 512 entries that
// the rest of the program cites by number.
#ifndef HALCYRA_LANG_H
#define HALCYRA_LANG_H

#include "orq_types.h"

struct DirEntry;

#define LANG_MAX_ENTRIES 512
#define LANG_MAX_FILES 16
#define LANG_VERSION "1.05"

struct LanguageTable {
    char *entries[LANG_MAX_ENTRIES]; // texts from SystemContext.memory; null when not supplied
    char name[128];                  // the file's "language" attribute, cut to 127 characters
};

struct LanguageFiles {
    char names[LANG_MAX_FILES][32]; // file names, cut to 31 characters
    i32 count;
};

extern LanguageTable g_language;
extern LanguageFiles g_languageFiles;

// Entry n of the loaded table, or null (missing entry or n out of range).
const char *lang_Text(i32 n);

// Fills g_languageFiles from the program's folder; "english.lng.xml" alone
// when none is there.
void lang_ScanFiles(void);
// Directory-scan callback: 1 for a language file (stored while room is
// left), 0 for any other name.
u32 ORQ_CALL lang_OnFileFound(const DirEntry *entry, void *user);
// Loads "<name>.lng.xml" from the disk, replacing the entries the file
// supplies. 0 loaded; -1 when the file cannot be read or its path would
// pass 259 characters (the table is then unchanged).
i32 lang_Load(const char *name);
// Parses a language file's text in place into the table (the loader's
// second half, for callers that hold the bytes already).
void lang_Parse(char *text);
// Frees every entry.
void lang_Free(void);

#endif
