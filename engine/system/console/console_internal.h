// What the console's files share: the built-in command handlers and the
// background quad's vertex format.
#ifndef ORQ_CONSOLE_INTERNAL_H
#define ORQ_CONSOLE_INTERNAL_H

#include "console.h"
#include "font.h"
#include "orq_memory.h"
#include "orq_string.h"

#include <string.h>

// XYZ, NORMAL, DIFFUSE, SPECULAR, TEX4, INDEX.
#define CONSOLE_BACKGROUND_FORMAT 0x24D2u

i32 ORQ_CALL con_CmdClear(Console *c, char *argument);
i32 ORQ_CALL con_CmdClose(Console *c, char *argument);
i32 ORQ_CALL con_CmdList(Console *c, char *argument);
i32 ORQ_CALL con_CmdVarList(Console *c, char *argument);
i32 ORQ_CALL con_CmdDump(Console *c, char *argument);

// Appends a new zero-filled record named name (cut to its field) to a list
// of commands or variables; null when memory runs out.
template <typename Record>
Record *con_AppendNamed(Record **first, Record **last, const char *name)
{
    Record *record = (Record *)mem_Alloc(sizeof(Record));
    if (!record)
        return nullptr;
    memset(record, 0, sizeof *record);
    str_CopyCut(record->name, name, sizeof record->name);
    if (*last)
        (*last)->next = record;
    else
        *first = record;
    *last = record;
    return record;
}

// Prints one line per name of a list of commands or variables, then the
// count with countFormat.
template <typename Record>
void con_PrintNames(Console *c, const Record *first, const char *countFormat)
{
    i32 n = 0;
    for (const Record *record = first; record; record = record->next, n++)
        con_Printf(c, "%s", record->name);
    con_Printf(c, countFormat, n);
}

static inline bool con_FontHasGlyphs(const Font *font) { return font && font->glyphs && font->count; }

#endif
