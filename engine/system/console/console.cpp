// The console's records: lines, commands and variables, the hooks it
// installs, command execution, the dump and the per-frame editor.
#include "console.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fileio.h"
#include "input.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "polygon.h"
#include "render_state.h"
#include "render_system.h"
#include "system_context.h"

#include "console_internal.h"

// Keeps a scrolling text log with an input line and runs the commands typed into it. con_Create
// sets up the records, publishes the console in s_console and installs the print and render-error
// hooks; text from either hook goes through con_Printf into a new record at the end of the line
// list. con_Update, called per frame, slides the console and hands a new scan code to con_Key,
// which edits the input, moves the view or passes the typed line to con_Execute. That finds the
// command by name and calls its handler. con_Release takes the hooks out again and frees the
// records.
static Console *s_console; // the global console

Console *con_Get(void) { return s_console; }

// The list pointers must be null before the commands are added, because adding appends to those
// lists. Nothing is freed here, so running it on a console in use would lose its lines and
// records.
void con_Init(Console *c)
{
    c->firstLine = c->lastLine = c->viewLine = nullptr;
    c->firstCommand = c->lastCommand = nullptr;
    c->firstVariable = c->lastVariable = nullptr;
    memset(c->input, 0, sizeof c->input);
    c->linesPerPage = c->blankCount = c->lastScanCode = c->open = 0;
    c->x = c->y = c->width = c->maxHeight = 0.0f;
    c->speed = c->height = 0.0f;
    con_AddCommand(c, "/clear", con_CmdClear);
    con_AddCommand(c, "/close", con_CmdClose);
    con_AddCommand(c, "/cmdlist", con_CmdList);
    con_AddCommand(c, "/cvarlist", con_CmdVarList);
    con_AddCommand(c, "/condump", con_CmdDump);
}

void con_Create(Console *c)
{
    con_Init(c);
    c->font = nullptr;
    c->background = (Polygon *)mem_Alloc(sizeof(Polygon));
    if (c->background) {
        memset(c->background, 0, sizeof *c->background);
        polygon_Layout(c->background, 4, CONSOLE_BACKGROUND_FORMAT, nullptr);
    }
    c->reserved = 0;
    memset(&c->material, 0, sizeof c->material);
    // Points into the console itself, so a Console must stay at its address once created;
    // s_console relies on that too.
    c->materialPointer = &c->material;
    s_console = c;
    // Without a render state at this moment the error callback is not installed; the print hook
    // goes in either way.
    if (g_sys.render)
        g_sys.render->engineCallback = con_ReportError;
    g_sys.printHook = con_Print;
    c->scale = 1.0f;
}

// Frees a singly linked list of records whose first field is the next one.
static void con_FreeChain(void *first)
{
    while (first) {
        // The link is read before the record is freed. A variable's value is left alone, as the
        // record only points to it.
        void *next = *(void **)first;
        mem_Free(first);
        first = next;
    }
}

void con_Release(Console *c)
{
    con_FreeLines(c);
    con_FreeChain(c->firstCommand);
    con_FreeChain(c->firstVariable);
    c->firstCommand = c->lastCommand = nullptr;
    c->firstVariable = c->lastVariable = nullptr;
    if (c->background) {
        polygon_FreeStorage(c->background);
        mem_Free(c->background);
        c->background = nullptr;
    }
    if (s_console == c) {
        s_console = nullptr;
        // Each hook is put back only while it is still ours, so one installed later by other code
        // stays in place.
        if (g_sys.printHook == con_Print)
            g_sys.printHook = nullptr;
        if (g_sys.render && g_sys.render->engineCallback == con_ReportError)
            g_sys.render->engineCallback = renderSystem_NoReport;
    }
}

void con_SetRect(Console *c, float x, float y, float width, float maxHeight)
{
    c->x = x;
    c->y = y;
    c->width = width;
    c->maxHeight = maxHeight;
    // The page size is worked out here and not in con_SetFont, so the font has to be set first. A
    // maxHeight of 240 with glyphs 16 high gives 15 lines; without glyphs the former value stays.
    if (con_FontHasGlyphs(c->font))
        c->linesPerPage = (i32)(maxHeight / (float)c->font->glyphs[0].height);
}

void con_SetFont(Console *c, Font *font) { c->font = font; }
Font *con_GetFont(Console *c) { return c->font; }
void con_SetScale(Console *c, float scale) { c->scale = scale; }
i32 con_IsOpen(Console *c) { return c->open != 0; }

// Appends a finished line and shows it.
static void con_AppendLine(Console *c, ConsoleLine *line)
{
    line->next = nullptr;
    line->previous = c->lastLine;
    if (c->lastLine)
        c->lastLine->next = line;
    else
        c->firstLine = line;
    c->lastLine = line;
    // New output pulls the view back to the end, even when it had been scrolled up.
    c->viewLine = line;
}

static void con_VPrintf(Console *c, const char *format, va_list args)
{
    ConsoleLine *line = (ConsoleLine *)mem_Alloc(sizeof(ConsoleLine));
    if (!line)
        return;
    vsnprintf(line->text, sizeof line->text, format, args);
    line->text[sizeof line->text - 1] = '\0';
    size_t n = strlen(line->text);
    // Drops one final newline, since each record is already a row: "ok\n" becomes "ok". A text of
    // just "\n" has n == 1 and is kept.
    if (n >= 2 && line->text[n - 1] == '\n')
        line->text[n - 1] = '\0';
    con_AppendLine(c, line);
}

void con_Printf(Console *c, const char *format, ...)
{
    if (!c || !format)
        return;
    va_list args;
    va_start(args, format);
    con_VPrintf(c, format, args);
    va_end(args);
}

void ORQ_CALL con_Print(const char *text)
{
    // Passing the text as an argument keeps a '%' in it from being read as a format.
    if (s_console && text)
        con_Printf(s_console, "%s", text);
}

void ORQ_CALL con_ReportError(i32 level, const char *text, i32 code, i32)
{
    static const struct {
        i32 level, code;
        const char *format;
    } k_reports[] = {
        {3, 2, "%s isn't supported"},      {3, 4, "%s wasn't found"},   {4, 4, "driver not found %s"},
        {4, 9, "bad driver %s"},           {4, 10, "bad version %s"},   {4, 11, "object not found %s"},
        {4, 12, "incompatible driver %s"}, {5, 4, "file not found %s"}, {5, 10, "bad file version %s"},
    };
    if (!s_console)
        return;
    // Level and code must both match, since a code alone is ambiguous: 4 has a different text at
    // levels 3, 4 and 5. A pair not in the table prints nothing.
    for (const auto &r : k_reports) {
        if (r.level == level && r.code == code) {
            con_Printf(s_console, r.format, text ? text : "");
            return;
        }
    }
}

void con_AddCommand(Console *c, const char *name, ConsoleHandler handler)
{
    if (ConsoleCommand *command = con_AppendNamed(&c->firstCommand, &c->lastCommand, name))
        command->handler = handler;
}

// Stores the caller's pointer, not a copy of the text, so the value must live as long as the
// record.
void con_AddVariable(Console *c, const char *name, char *value)
{
    if (ConsoleVariable *variable = con_AppendNamed(&c->firstVariable, &c->lastVariable, name))
        variable->value = value;
}

// The next blank-separated word from *cursor, cut off in place; null when
// none is left.
static char *con_NextWord(char **cursor)
{
    char *p = *cursor;
    while (*p == ' ')
        p++;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char *word = p;
    while (*p && *p != ' ')
        p++;
    // Ending the word and stepping past the blank lets the next call go on from there: "/condump
    // a.txt" gives "/condump", then "a.txt".
    if (*p)
        *p++ = '\0';
    *cursor = p;
    return word;
}

// Cuts up line in place, so the caller must pass a writable buffer. Returns -1 for a null line or
// unknown command, -2 for a blank line, 0 for a command without a handler, and otherwise the
// handler's result. The first matching record wins; words after the first argument are ignored,
// and the argument is null when there is none.
i32 con_Execute(Console *c, char *line)
{
    if (!line)
        return -1;
    char *cursor = line;
    char *name = con_NextWord(&cursor);
    if (!name)
        return -2;
    char *argument = con_NextWord(&cursor);
    for (ConsoleCommand *command = c->firstCommand; command; command = command->next) {
        if (str_ICompare(command->name, name) == 0)
            return command->handler ? command->handler(c, argument) : 0;
    }
    return -1;
}

void con_FreeLines(Console *c)
{
    ConsoleLine *line = c->firstLine;
    while (line) {
        ConsoleLine *next = line->next;
        mem_Free(line);
        line = next;
    }
    // All three must be reset together: con_AppendLine links through lastLine, and con_MoveView
    // starts from viewLine.
    c->firstLine = c->lastLine = c->viewLine = nullptr;
}

void con_Dump(Console *c, const char *file)
{
    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle h = file ? disk->Open(file, "wt") : 0;
    if (!h) {
        con_Printf(c, "Write error");
        return;
    }
    for (ConsoleLine *line = c->firstLine; line; line = line->next) {
        disk->Write(line->text, 1, (u32)strlen(line->text), h);
        disk->Write("\n", 1, 1, h);
    }
    disk->Close(h);
    // Printed after the loop, so this message is not in the written text.
    con_Printf(c, "File saved.");
}

// Moves the view line by up to count lines (negative: back), stopping at
// the ends.
static void con_MoveView(Console *c, i32 count)
{
    ConsoleLine *view = c->viewLine;
    // The sign of count picks the loop, so at most one of them runs. With -3 and only two earlier
    // lines it stops at the first line.
    for (; view && count < 0 && view->previous; count++)
        view = view->previous;
    for (; view && count > 0 && view->next; count--)
        view = view->next;
    c->viewLine = view;
}

// Appends a character to the input while it is below the limit.
static void con_AppendInput(Console *c, char ch)
{
    size_t n = strlen(c->input);
    // The terminator lands at index CONSOLE_INPUT_LIMIT at most, so input must hold at least one
    // byte more than the limit.
    if (n < CONSOLE_INPUT_LIMIT) {
        c->input[n] = ch;
        c->input[n + 1] = '\0';
    }
}

// One handled key (a new scan code): the editing and viewing keys.
static void con_Key(Console *c, const KeyboardClient *k, i32 scan)
{
    switch (scan) {
    case 1: c->open = 0; break;
    case 14:
    case 211: {
        size_t n = strlen(c->input);
        if (n) {
            // Keeps blankCount in step with the blanks that case 57 added.
            if (c->input[n - 1] == ' ')
                c->blankCount--;
            c->input[n - 1] = '\0';
        }
        break;
    }
    case 28: {
        // The input is printed as plain text: it may hold '%'.
        con_Printf(c, "$>%s", c->input);
        c->blankCount = 0;
        // con_Execute writes terminators into its text, so it gets a copy, and the input is
        // already empty when the handler runs. The handler's argument points into this local
        // buffer and is gone after the call.
        char line[sizeof c->input];
        memcpy(line, c->input, sizeof line);
        memset(c->input, 0, sizeof c->input);
        con_Execute(c, line);
        break;
    }
    // con_Update returns on the press without recording the scan code, so a held toggle key can
    // arrive here a frame later; it must not type its character.
    case CONSOLE_TOGGLE_KEY: break;
    case 57:
        // Tested here as well as in con_AppendInput, so that a refused blank is not counted.
        if (strlen(c->input) < CONSOLE_INPUT_LIMIT) {
            con_AppendInput(c, ' ');
            c->blankCount++;
        }
        break;
    case 199: c->viewLine = c->firstLine; break;
    case 207: c->viewLine = c->lastLine; break;
    case 200: con_MoveView(c, -1); break;
    case 208: con_MoveView(c, 1); break;
    case 201: con_MoveView(c, -c->linesPerPage); break;
    case 209: con_MoveView(c, c->linesPerPage); break;
    default:
        if (k->lastChar)
            con_AppendInput(c, (char)k->lastChar);
        break;
    }
}

void con_Update(Console *c)
{
    c->height += c->speed;
    // Closing ends only once the height drops below zero: from 16 at speed -8 it goes 8, 0, then
    // -8, which is clamped and clears open. Until then keys are still handled.
    if (c->height < 0.0f) {
        c->height = 0.0f;
        c->open = 0;
        c->speed = 0.0f;
    } else if (c->height > c->maxHeight) {
        // The speed is kept at the bottom, because a non-zero speed tells the next toggle to
        // reverse rather than open.
        c->height = c->maxHeight;
    }
    const KeyboardClient *k = g_sys.keyboard;
    if (!k)
        return;
    // Acts only on the change from up to down, so holding the key toggles once.
    if ((k->key[CONSOLE_TOGGLE_KEY] & 0x80) && !(k->previousKey[CONSOLE_TOGGLE_KEY] & 0x80)) {
        if (c->speed == 0.0f) {
            c->speed = CONSOLE_SLIDE_SPEED;
            c->open = 1;
        } else {
            c->speed = -c->speed;
        }
        return;
    }
    if (!c->open)
        return;
    i32 scan = k->lastKey;
    // A held key acts once; the same code works again only after another value has been seen here.
    if (scan == c->lastScanCode)
        return;
    c->lastScanCode = scan;
    con_Key(c, k, scan);
}
