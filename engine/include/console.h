// The drop-down console: a text console that slides in from the top of the
// screen on the key left of 1 (scan code 0x29). While it exists it is the
// destination of every log line (SystemContext.printHook) and of the 3D
// loaders' reports (the render state's engineCallback). Commands start
// with '/'. One console exists at a time; the application creates it, sets
// its font, rectangle and scale, and calls con_Update and con_Draw once per
// frame.
#ifndef ORQ_CONSOLE_H
#define ORQ_CONSOLE_H

#include "material.h"
#include "orq_types.h"

struct Font;
struct Polygon;
struct Console;

// One stored line (from the current memory interface).
struct ConsoleLine {
    char text[512]; // at most 511 characters, terminated
    ConsoleLine *previous;
    ConsoleLine *next;
};

// A command's handler: argument is the second word of the line, or null.
typedef i32(ORQ_CALL *ConsoleHandler)(Console *console, char *argument);

struct ConsoleCommand {
    ConsoleCommand *next;
    char name[512];
    ConsoleHandler handler;
};

struct ConsoleVariable {
    ConsoleVariable *next;
    char name[512];
    char *value; // the variable's text, owned by whoever registered it
};

#define CONSOLE_INPUT_LIMIT 510 // the editor keeps the input below this many characters
#define CONSOLE_TOGGLE_KEY 0x29 // the key left of 1
#define CONSOLE_SLIDE_SPEED 16.0f

struct Console {
    ConsoleLine *firstLine; // the lines in print order
    ConsoleLine *lastLine;
    ConsoleLine *viewLine; // the newest line shown, at the bottom
    ConsoleCommand *firstCommand;
    ConsoleVariable *firstVariable;
    ConsoleCommand *lastCommand;
    ConsoleVariable *lastVariable;
    char input[520];              // the input line, kept below CONSOLE_INPUT_LIMIT characters
    i32 linesPerPage;             // maxHeight / glyph height, for page scrolling
    i32 blankCount;               // blanks typed into the input
    i32 lastScanCode;             // the last keyboard scan code handled
    i32 open;                     // 1 while shown and taking keys
    float x, y, width, maxHeight; // pixels
    float speed;                  // pixels per frame: > 0 opening, < 0 closing, 0 at rest
    float height;                 // visible height, 0 .. maxHeight
    Font *font;                   // null until set
    Polygon *background;          // the background quad
    u32 reserved;
    Material *materialPointer; // &material
    Material material;         // the background's material
    float scale;               // text scale, 1.0 at creation
};

// Sets the console up, makes it the global one and installs its print hook
// and report hook.
void con_Create(Console *console);
// Releases its lines, commands, variables and background, and gives both
// hooks back (later log lines go to the debugger output and the log file).
void con_Release(Console *console);
// Clears the lists, counters, rectangle, slide and input and registers
// "/clear", "/close", "/cmdlist", "/cvarlist" and "/condump".
void con_Init(Console *console);
// Registers the system commands and variables and sets up the background:
// 0, -1 without a font, -2 when the font has no glyphs.
i32 con_AddSystemCommands(Console *console);

void con_SetRect(Console *console, float x, float y, float width, float maxHeight);
void con_SetFont(Console *console, Font *font);
Font *con_GetFont(Console *console);
void con_SetScale(Console *console, float scale);
i32 con_IsOpen(Console *console);
// The global console, or null.
Console *con_Get(void);

// Formats at most 511 characters into a new line (one final line feed of a
// text of 2 or more characters removed) and shows the newest line.
void con_Printf(Console *console, const char *format, ...);
// The print hook: the text as one line of the global console.
void ORQ_CALL con_Print(const char *text);
// The report hook: the 3D loaders' reports as lines of the global console.
void ORQ_CALL con_ReportError(i32 level, const char *text, i32 code, i32 extra);

void con_AddCommand(Console *console, const char *name, ConsoleHandler handler);
void con_AddVariable(Console *console, const char *name, char *value);
// Runs the line's command (first word, compared without regard to case)
// with its second word: the handler's result; -1 no line or no such
// command; -2 no word. The line is cut in place.
i32 con_Execute(Console *console, char *line);
void con_FreeLines(Console *console);
// Writes every line, each followed by a line feed, to a disk file.
void con_Dump(Console *console, const char *file);

// Once per frame: the slide, the toggle key and the editing keys.
void con_Update(Console *console);
// Once per frame while open: the background quad and the text.
void con_Draw(Console *console);

#endif
