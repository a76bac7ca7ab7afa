// What the console's files share: the built-in command handlers and the
// background quad's vertex format.
#ifndef ORQ_CONSOLE_INTERNAL_H
#define ORQ_CONSOLE_INTERNAL_H

#include "console.h"
#include "font.h"

// XYZ, NORMAL, DIFFUSE, SPECULAR, TEX4, INDEX.
#define CONSOLE_BACKGROUND_FORMAT 0x24D2u

i32 ORQ_CALL con_CmdClear(Console *c, char *argument);
i32 ORQ_CALL con_CmdClose(Console *c, char *argument);
i32 ORQ_CALL con_CmdList(Console *c, char *argument);
i32 ORQ_CALL con_CmdVarList(Console *c, char *argument);
i32 ORQ_CALL con_CmdDump(Console *c, char *argument);

static inline bool con_FontHasGlyphs(const Font *font) { return font && font->glyphs && font->count; }

#endif
