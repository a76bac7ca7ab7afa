// The console's lines, commands, execution, reports, dump, hooks and the
// system commands' texts from scripted engine records.
#include <stdio.h>

#include "console_fixture.h"
#include "display.h"
#include "orq_log.h"
#include "render_driver.h"
#include "render_system.h"
#include "test_files.h"

namespace {

typedef std::vector<std::string> Texts;

// Each con_Printf call makes one line, whatever line feeds its text holds, so five calls on a
// freshly created console give five lines. A line keeps at most 511 characters, and a longer text
// loses one line feed at its end: b with two line feeds keeps the first.
TEST_F(ConsoleTest, PrintfCutsLongLinesAndOneFinalLineFeed)
{
    std::string long600(600, 'x');
    con_Printf(&console, "%s", long600.c_str());
    con_Printf(&console, "a\n");
    con_Printf(&console, "\n");
    con_Printf(&console, "b\n\n");
    con_Printf(&console, "%d%%", 50);
    Texts lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], long600.substr(0, 511));
    EXPECT_EQ(lines[1], "a");
    EXPECT_EQ(lines[2], "\n"); // a single character keeps its line feed
    EXPECT_EQ(lines[3], "b\n");
    EXPECT_EQ(lines[4], "50%");
    EXPECT_EQ(console.viewLine, console.lastLine);
    // Checks the back link as well, which Lines() cannot show because it walks the list through
    // next alone.
    EXPECT_EQ(console.lastLine->previous->next, console.lastLine);
}

i32 s_calls;
std::string s_argument;
// Returns 7, which differs from con_Execute's own -1 and -2, so the test can see that the
// handler's result is handed on. A null argument becomes a text because a std::string must not be
// built from a null pointer.
i32 ORQ_CALL Record(Console *, char *argument)
{
    s_calls++;
    s_argument = argument ? argument : "(null)";
    return 7;
}

TEST_F(ConsoleTest, ExecuteFindsCommandsIgnoringCaseAndPassesTheSecondWord)
{
    con_AddCommand(&console, "/probe", Record);
    // -1 stands for no line or an unknown command and -2 for a line without a word; otherwise the
    // result is the handler's. In "  /PROBE   one two three" the leading blanks are skipped, the
    // name matches in either case, the run of blanks is one gap and "one" alone is passed.
    // "/probes" fails because the whole word must match, and a blank with nothing after it still
    // gives a null argument.
    struct Case {
        const char *line; // null: no line
        i32 result;
        i32 calls;
        const char *argument;
    } cases[] = {
        {nullptr, -1, 0, ""},        {"", -2, 0, ""},
        {"      ", -2, 0, ""},       {"/nothing here", -1, 0, ""},
        {"/probe", 7, 1, "(null)"},  {"  /PROBE   one two three", 7, 1, "one"},
        {"/probe ", 7, 1, "(null)"}, {"/probes", -1, 0, ""},
    };
    for (const Case &c : cases) {
        s_calls = 0;
        s_argument.clear();
        // con_Execute takes a writable line, so it gets a copy and not the literal. For the empty
        // line &copy[0] points at the terminator, which is valid.
        std::string copy = c.line ? c.line : "";
        EXPECT_EQ(con_Execute(&console, c.line ? &copy[0] : nullptr), c.result) << (c.line ? c.line : "null");
        EXPECT_EQ(s_calls, c.calls) << (c.line ? c.line : "null");
        if (c.calls) {
            EXPECT_EQ(s_argument, c.argument) << c.line;
        }
    }
    // A name of 600 characters is stored cut to its field.
    std::string longName(600, 'n');
    con_AddCommand(&console, longName.c_str(), Record);
    EXPECT_EQ(strlen(console.lastCommand->name), 511u);
}

TEST_F(ConsoleTest, BuiltInCommandsAndTheirTexts)
{
    con_Printf(&console, "one");
    std::string upper = "/CLEAR";
    EXPECT_EQ(con_Execute(&console, &upper[0]), 0);
    EXPECT_EQ(console.firstLine, nullptr);
    EXPECT_EQ(console.viewLine, nullptr);

    // Run empties the console first, so the texts are the command's own output. Names come in the
    // order they were added, with the count last; these five exist before con_AddSystemCommands is
    // called.
    EXPECT_EQ(Run("/cmdlist"), (Texts{"/clear", "/close", "/cmdlist", "/cvarlist", "/condump", "5 command(s) found"}));
    EXPECT_EQ(Run("/cvarlist"), (Texts{"0 var(s) found"}));
    char value[] = "v";
    con_AddVariable(&console, "/answer", value);
    // The variable is listed by its name; its value "v" is not printed.
    EXPECT_EQ(Run("/cvarlist"), (Texts{"/answer", "1 var(s) found"}));

    console.open = 1;
    console.speed = 16.0f;
    Run("/close");
    EXPECT_EQ(console.open, 0);
    EXPECT_EQ(console.speed, 16.0f); // the slide goes on
}

TEST_F(ConsoleTest, DumpWritesEveryLineWithOneLineFeed)
{
    std::string dir = tst_Scratch("console_dump");
    con_FreeLines(&console);
    con_Printf(&console, "first");
    con_Printf(&console, "second line");
    // An empty text still makes a line, and the dump must write it as a line feed of its own,
    // hence the two at the end of the file.
    con_Printf(&console, "%s", "");
    std::string path = dir + "/dump.txt";
    // con_Execute passes on a single word, so a blank inside the scratch path would cut the file
    // name short.
    std::string command = "/condump " + path;
    con_Execute(&console, &command[0]);
    Bytes bytes = tst_ReadFile(path);
    // The echo of the save comes after the dump.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\nsecond line\n\n");
    EXPECT_EQ(std::string(console.lastLine->text), "File saved.");

    // Without a file name the command does nothing and prints nothing. The empty console this
    // leaves is what lets the next check expect "Write error" as the one line.
    std::string bare = "/condump";
    con_FreeLines(&console);
    con_Execute(&console, &bare[0]);
    EXPECT_TRUE(Lines().empty());

    std::string missing = "/condump " + dir + "/no-folder/dump.txt";
    con_Execute(&console, &missing[0]);
    EXPECT_EQ(Lines(), (Texts{"Write error"}));
    EXPECT_FALSE(tst_FileExists(dir + "/no-folder/dump.txt"));
}

TEST_F(ConsoleTest, ReportTable)
{
    // The level picks the family of messages and the code the text within it: code 4 reads "wasn't
    // found" at level 3, "driver not found" at level 4 and "file not found" at level 5. A pair
    // outside the table prints nothing, even when its code is known at another level, as 9 is at
    // level 4 but not at 3.
    struct Case {
        i32 level, code;
        const char *line; // null: nothing printed
    } cases[] = {
        {3, 2, "tex.png isn't supported"},
        {3, 4, "tex.png wasn't found"},
        {4, 4, "driver not found tex.png"},
        {4, 9, "bad driver tex.png"},
        {4, 10, "bad version tex.png"},
        {4, 11, "object not found tex.png"},
        {4, 12, "incompatible driver tex.png"},
        {5, 4, "file not found tex.png"},
        {5, 10, "bad file version tex.png"},
        {3, 9, nullptr},
        {5, 2, nullptr},
        {0, 4, nullptr},
        {4, 13, nullptr},
        {6, 4, nullptr},
    };
    for (const Case &c : cases) {
        con_FreeLines(&console);
        // Goes through the callback that con_Create installed, so the hook is tested along with
        // the texts.
        g_renderState.engineCallback(c.level, "tex.png", c.code, 0);
        EXPECT_EQ(Lines(), c.line ? Texts{c.line} : Texts{}) << c.level << "/" << c.code;
    }
    con_FreeLines(&console);
    // A null name prints as an empty text, which leaves the blank after "driver" at the end of the
    // line.
    con_ReportError(4, nullptr, 9, 0);
    EXPECT_EQ(Lines(), (Texts{"bad driver "}));
}

TEST_F(ConsoleTest, HooksAreTakenAndGivenBack)
{
    EXPECT_EQ(g_sys.printHook, con_Print);
    EXPECT_EQ(g_renderState.engineCallback, con_ReportError);
    EXPECT_EQ(con_Get(), &console);
    con_FreeLines(&console);
    // The text reaches the console through printHook, and its final line feed is cut just as
    // con_Printf cuts it.
    sys_Log("log line %d\n", 3);
    EXPECT_EQ(Lines(), (Texts{"log line 3"}));
    con_Release(&console);
    EXPECT_EQ(g_sys.printHook, nullptr);
    // Release sets renderSystem_NoReport and does not bring back the earlier callback, which SetUp
    // had made null.
    EXPECT_EQ(g_renderState.engineCallback, renderSystem_NoReport);
    EXPECT_EQ(con_Get(), nullptr);
    EXPECT_EQ(console.firstLine, nullptr);
    // With no global console left, both hooks must still be callable, since other code may have
    // kept their addresses.
    con_Print("no console: nothing happens");
    con_ReportError(4, "x", 9, 0);
    memset(&console, 0, sizeof console);
    con_Create(&console); // for TearDown
}

TEST_F(ConsoleTest, SystemCommandsNeedAFontWithGlyphs)
{
    Console other;
    memset(&other, 0, sizeof other);
    // con_Init makes a console without making it the global one, so the fixture's console keeps
    // the hooks.
    con_Init(&other);
    other.font = nullptr;
    EXPECT_EQ(con_AddSystemCommands(&other), -1);
    Font empty;
    memset(&empty, 0, sizeof empty);
    other.font = &empty;
    EXPECT_EQ(con_AddSystemCommands(&other), -2);
    // Both failures leave the command list as it was: its last entry is still the last built-in
    // one.
    EXPECT_EQ(other.lastCommand->name, std::string("/condump"));
    con_Release(&other); // not the global console: the hooks stay
    EXPECT_EQ(g_sys.printHook, con_Print);

    ASSERT_EQ(con_AddSystemCommands(&console), 0);
    EXPECT_EQ(Run("/cvarlist"), (Texts{"/revision", "/renderer", "2 var(s) found"}));
    EXPECT_EQ(console.background->material, &console.material);
    EXPECT_EQ(console.background->colours[3], 0x00404040u);
    EXPECT_EQ(console.material.shading, 3);
    EXPECT_EQ((console.material.flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 5u);
    EXPECT_EQ(console.material.flags & MATERIAL_SHADE_MODE_MASK, 4u);
}

TEST_F(ConsoleTest, CpuidText)
{
    ASSERT_EQ(con_AddSystemCommands(&console), 0);
    // The columns feed CPUID leaf 1 ECX and EDX and the extended leaf's EDX. FCMOV needs bits 15
    // and 0 of EDX together: the first row has both, the second has bit 15 alone and shows CMOV,
    // the third has bit 0 alone and shows neither. From 1000 up the clock is given in Ghz with one
    // rounded decimal, so 1999 reads 2.0 while 999 stays in Mhz.
    struct Case {
        u32 mhz, ecx, edx, extEdx;
        const char *line;
    } cases[] = {
        {2400, 1, (1u << 25) | (1u << 26) | (1u << 23) | (1u << 4) | (1u << 15) | 1u, 0,
         "1 CPU(s), Frequency: 2.4 Ghz Features: GenuineIntel SSE SSE2 SSE3 MMX RDTSC CMOV FCMOV"},
        {999, 0, (1u << 23) | (1u << 15), 1u << 31,
         "1 CPU(s), Frequency: 999 Mhz Features: GenuineIntel 3DNow! MMX CMOV"},
        {1999, 0, 1u, 0, "1 CPU(s), Frequency: 2.0 Ghz Features: GenuineIntel"}, // FCMOV needs CMOV
        {1000, 0, 0, 0, "1 CPU(s), Frequency: 1.0 Ghz Features: GenuineIntel"},
        {0, 0, 0, 0, "1 CPU(s), Frequency: 0 Mhz Features: GenuineIntel"},
    };
    for (const Case &c : cases) {
        // Clears the bits of the previous row and of the real processor. The fixture's TearDown
        // puts back the whole of g_sys.
        memset(&g_sys.cpu, 0, sizeof g_sys.cpu);
        strcpy(g_sys.cpu.vendor, "GenuineIntel");
        g_sys.cpu.cpuCount = 1;
        g_sys.cpu.mhz = c.mhz;
        g_sys.cpu.leaf1[2] = c.ecx;
        g_sys.cpu.leaf1[3] = c.edx;
        g_sys.cpu.extLeaf1[3] = c.extEdx;
        EXPECT_EQ(Run("/cpuid"), Texts{c.line}) << c.mhz;
    }
}

TEST_F(ConsoleTest, SysinfoAndVerTexts)
{
    ASSERT_EQ(con_AddSystemCommands(&console), 0);
    strcpy(g_sys.osName, "Microsoft Windows XP");
    g_sys.osExtra[0] = '\0';
    strcpy(g_sys.cpu.name, "Test Processor");
    g_sys.mouse = nullptr;
    g_sys.joystick = nullptr;
    // The display record is a local, so the pointer is put back at the end of the test, before the
    // fixture releases the console.
    DisplayState *savedDisplay = g_sys.display;
    DisplayState display;
    memset(&display, 0, sizeof display);
    g_sys.display = &display;
    // The fixture restores just the callback of g_renderState, so the test must save the driver
    // and the banner itself.
    RenderDriver *savedDriver = g_renderState.driver;
    char *savedBanner = g_renderState.banner;
    g_renderState.driver = nullptr;
    char banner[] = "Orq 4.2";
    g_renderState.banner = banner;
    // Absent devices leave out their lines, but an empty osExtra still prints an empty one.
    // Without a render driver the Orq line is missing too, although the banner is set.
    EXPECT_EQ(Run("/sysinfo"), (Texts{"Microsoft Windows XP", "", "Test Processor", "Keyboard: Scripted Keyboard"}));
    EXPECT_EQ(Run("/ver"), (Texts{"Orq 4.2, 3D client: none, 2D client: none"}));

    MouseClient mouse;
    memset(&mouse, 0, sizeof mouse);
    mouse.name = "Test Mouse";
    mouse.axisCount = 3;
    mouse.buttonCount = 5;
    g_sys.mouse = &mouse;
    JoystickClient stick;
    memset(&stick, 0, sizeof stick);
    stick.name = "Stick";
    stick.controllerCount = 1;
    stick.axisCount = 2;
    stick.buttonCount = 4;
    g_sys.joystick = &stick;
    DisplayDriver dd;
    memset(&dd, 0, sizeof dd);
    strcpy(dd.name, "ZEG DIB");
    display.driver = &dd;
    display.width = 1024;
    display.height = 768;
    display.bitsPerPixel = 32;
    display.refreshRate = 60;
    RenderDriver rd;
    memset(&rd, 0, sizeof rd);
    strcpy(rd.name, "OpenGL 1.4");
    g_renderState.driver = &rd;
    EXPECT_EQ(Run("/sysinfo"), (Texts{"Microsoft Windows XP", "", "Test Processor", "Keyboard: Scripted Keyboard",
                                      "Mouse: Test Mouse, 3 axe(s), 5 button(s)",
                                      "Joystick: Stick, 1 controller(s), 2 axe(s), 4 button(s)",
                                      "Video: ZEG DIB, 1024 x 768 x 32 bits, 60 Hz", "Orq: Orq 4.2, OpenGL 1.4"}));
    EXPECT_EQ(Run("/ver"), (Texts{"Orq 4.2, 3D client: OpenGL 1.4, 2D client: ZEG DIB"}));
    g_renderState.driver = savedDriver;
    g_renderState.banner = savedBanner;
    g_sys.display = savedDisplay;
}

TEST_F(ConsoleTest, StatTexts)
{
    ASSERT_EQ(con_AddSystemCommands(&console), 0);
    RenderStats savedStats = g_renderState.stats;
    u32 savedCount = g_renderState.frameLightCount, savedCapacity = g_renderState.frameLightCapacity;
    RenderStats &s = g_renderState.stats;
    memset(&s, 0, sizeof s);
    s.drawPasses = 2;
    s.drawCalls = 30;
    s.sceneTransformTime = 4;
    s.objectsCulled = 5;
    s.objectsTransformed = 7;
    s.verticesTransformed = 900;
    s.materialChanges = 11;
    s.materialStateChanges = 12;
    s.textureStateChanges = 13;
    s.textureChanges = 14;
    s.instancingHits = 15;
    s.instancingMisses = 16;
    s.textureBytes = 3000000;
    g_renderState.frameLightCount = 3;
    g_renderState.frameLightCapacity = 16;
    Texts head = {"Draw time: 0 ms.",
                  "Draw passes: 2",
                  "Draw calls: 30",
                  "Scene transform time: 4 ms.",
                  "Objects culled: 5/12",
                  "Objects transformed: 7",
                  "Vertices transformed: 900",
                  "Light used: 3/16",
                  "Material changes: 11",
                  "Material render state changes: 12",
                  "Texture state changes: 13",
                  "Texture changes: 14",
                  "Geometry instancing: hit: 15, miss: 16"};
    // Bandwidth is an amount divided by the draw time, so a time of 0 must leave those lines out.
    EXPECT_EQ(Run("/stat"), head); // no draw time: no bandwidth lines

    s.drawTime = 16;
    s.vertexBytes = 0xFFFFFFFFu; // B x 10000 needs 64 bits
    head[0] = "Draw time: 16 ms.";
    Texts all = head;
    // 3000000 / 1024 gives 2929 Kb, cut down. For the rate, 3000000 x 10000 / 16 ms / 1048576 is
    // 1788 tenths, printed as 178.8.
    all.push_back("Texture bandwidth: 2929 Kb (2.9 Mb), 178.8 Mb/s");
    all.push_back("Vertex bandwidth: 4194303 Kb (4095.10 Mb), 255999.9 Mb/s");
    EXPECT_EQ(Run("/stat"), all);
    g_renderState.stats = savedStats;
    g_renderState.frameLightCount = savedCount;
    g_renderState.frameLightCapacity = savedCapacity;
}

TEST_F(ConsoleTest, ReslistText)
{
    ASSERT_EQ(con_AddSystemCommands(&console), 0);
    ResourceCache saved = g_renderState.cache;
    // Eight entries against a count of 6: the last two must not be listed. A free entry within the
    // count is listed and counted like the others.
    ResourceEntry entries[8] = {
        {RESOURCE_TEXTURE, 0x1a2b, 2, 0}, {RESOURCE_FREE, 0x33, 0, 0},    {RESOURCE_STREAM, 0xdeadbeef, 1, 0},
        {RESOURCE_MATERIAL, 0, 4, 0},     {RESOURCE_VSHADER, 0x10, 1, 0}, {RESOURCE_PSHADER, 0x11, 9, 0},
        {RESOURCE_TEXTURE, 0x99, 1, 0},   {RESOURCE_TEXTURE, 0x98, 1, 0},
    };
    g_renderState.cache.entries = entries;
    g_renderState.cache.count = 6;
    g_renderState.cache.capacity = 512;
    // Keys print as hexadecimal without leading zeros. The free figure is capacity less count, 512
    // - 6 = 506, and takes no notice of the FREE entry.
    EXPECT_EQ(Run("/reslist"), (Texts{"1a2b - 2, TEXTURE", "33 - 0, FREE", "deadbeef - 1, STREAM", "0 - 4, MATERIAL",
                                      "10 - 1, VSHADER", "11 - 9, PSHADER", "6 entries found, 506 entries free."}));
    g_renderState.cache.count = 0;
    EXPECT_EQ(Run("/reslist"), (Texts{"0 entries found, 512 entries free."}));
    // The cache points at the local array, so it must be put back before the test ends.
    g_renderState.cache = saved;
}

} // namespace
