// The user settings: defaults on an empty key, the values every setting
// writes back, stepping cycles, commit and revert, stored values of the
// wrong type or range, and the display-mode filter of Resolution.
#include "lang.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "orq_string.h"
#include "options.h"
#include "registry.h"
#include "render_state.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The native registry lives for the process: each test starts on a key
// without values by writing its own.
u32 readDword(const char *name)
{
    // A failed read is reported under the value's name, so a setting still holding the text from
    // forgetValues fails here instead of passing as a number.
    u32 v = 0xdeadbeef;
    EXPECT_EQ(reg_GetDword(&v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name), 0) << name;
    return v;
}
void storeDword(const char *name, u32 v) { reg_SetDword(v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name); }
void storeString(const char *name, const char *v) { reg_SetString(v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name); }

// Holds one option for a scope. Deleting an option writes its value to the registry, so the end of
// the scope is also a store. A test may delete the option early if it puts a new one in its place.
// An Owned must not be copied, since both copies would delete the same option.
template <class T>
struct Owned {
    T *option = new T();
    ~Owned() { option->Delete(1); }
    T *operator->() { return option; }
};

// Steps the option and gives the values seen, the first one included.
template <class T>
std::vector<i32> cycle(T *option, int steps)
{
    // The cast gives one result type whatever the option's own value type is. The list has steps +
    // 1 entries: six steps of Delay give seven values.
    std::vector<i32> seen{(i32)option->value};
    for (int i = 0; i < steps; i++) {
        option->Next();
        seen.push_back((i32)option->value);
    }
    return seen;
}

// Wrong-typed values stand for "nothing stored": every getter fails. The
// tests end so too, leaving no stored choice (safe mode, a renderer) to
// the program tests that share the registry under Wine.
void forgetValues()
{
    // These settings are read as numbers, so a text under their name makes the read fail and the
    // option takes its default.
    for (const char *name :
         {"Renderer", "Resolution",  "Quality", "Multisample", "PlanetsDetail", "Delay",       "MaxMag",
          "Planet",   "SafeMode",    "Color",   "FS",          "3DExt",         "Shadows",     "HMD",
          "DInput",   "Filter",      "Flares",  "Shaders",     "Refraction",    "Topocentric", "Criteria",
          "TM",       "PointSprite", "Bloom",   "Planet3D",    "Sound"})
        storeString(name, "");
    // Language is the one setting read as text, so here the wrong type is a number.
    storeDword("Language", 0);
}

// Options write themselves back when deleted, so one test's last values would become the next
// one's stored settings. The values are therefore forgotten both before and after each test.
struct OptionsTest : ::testing::Test {
    void SetUp() override
    {
        forgetValues();
        savedDisplay = g_sys.display;
    }
    void TearDown() override
    {
        // A derived fixture points the display at its own member, which dies with the test object,
        // so the pointer has to be put back here.
        g_sys.display = savedDisplay;
        forgetValues();
    }
    DisplayState *savedDisplay;
};

TEST_F(OptionsTest, DefaultsOnAnEmptyKeyAndEveryValueWrittenBack)
{
    struct Case {
        const char *name;
        // A factory and not an option, so that the constructor runs in the loop, after the display
        // has been set to null.
        std::function<Option *()> make;
        u32 expected;
    };
    const std::vector<Case> cases = {
        {"Renderer", [] { return new RendererOption; }, 1},
        {"Quality", [] { return new QualityOption; }, 3},
        {"Multisample", [] { return new MultisampleOption; }, 0},
        {"PlanetsDetail", [] { return new PlanetsDetailOption; }, 1},
        {"Delay", [] { return new DelayOption; }, 10},
        {"MaxMag", [] { return new MaxMagOption; }, 8},
        {"Planet", [] { return new PlanetOption; }, 2},
        {"SafeMode", [] { return new SafeModeOption; }, 0},
        {"Color", [] { return new ColorOption; }, 0},
        {"FS", [] { return new FSOption; }, 0},
        {"3DExt", [] { return new Ext3DOption; }, 1},
        {"Shadows", [] { return new ShadowsOption; }, 1},
        {"HMD", [] { return new HMDOption; }, 1},
        {"DInput", [] { return new DInputOption; }, 1},
        {"Filter", [] { return new FilterOption; }, 1},
        {"Flares", [] { return new FlaresOption; }, 1},
        {"Shaders", [] { return new ShadersOption; }, 1},
        {"Refraction", [] { return new RefractionOption; }, 1},
        {"Topocentric", [] { return new TopocentricOption; }, 1},
        {"Criteria", [] { return new CriteriaOption; }, 1},
        {"TM", [] { return new TMOption; }, 1},
        {"PointSprite", [] { return new PointSpriteOption; }, 1},
        {"Bloom", [] { return new BloomOption; }, 1},
        {"Planet3D", [] { return new Planet3DOption; }, 1},
        {"Sound", [] { return new SoundOption; }, 1},
    };
    g_sys.display = nullptr;
    for (const Case &c : cases) {
        // Creating and deleting is the whole write path. SetUp left a text under this name, so a
        // number that can be read afterwards must have come from the deletion.
        c.make()->Delete(1);
        EXPECT_EQ(readDword(c.name), c.expected) << c.name;
    }
    // Resolution without a display driver has no mode.
    {
        Owned<ResolutionOption> resolution;
        EXPECT_STREQ(resolution->ValueText(), "N/A");
        EXPECT_EQ(opt_ResolutionMode(resolution.option), nullptr);
        // With no mode list there is nothing to step to, and the option must not mark itself as
        // changed.
        resolution->Next();
        EXPECT_FALSE(resolution->changed);
    }
    Owned<LanguageOption> language;
    EXPECT_STREQ(language->value, "english");
    // Deleting by hand forces the write that is checked below. The new option takes the old one's
    // place, so the wrapper deletes a live object at the end of the scope.
    language.option->Delete(1);
    language.option = new LanguageOption;
    char stored[REG_STRING_SIZE] = {};
    ASSERT_EQ(reg_GetString(stored, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Language"), 0);
    EXPECT_STREQ(stored, "english");
}

TEST_F(OptionsTest, StoredValuesAreReadAndOutOfRangeOnesReadAsTheDefault)
{
    struct Case {
        const char *name;
        u32 stored;
        std::function<i32()> read;
        i32 expected;
    };
    // The value is copied out before Delete, which ends the option and also writes the value back
    // to the registry.
    auto value = [](auto *option) {
        const i32 v = (i32)option->value;
        option->Delete(1);
        return v;
    };
    // Range and step both count. Delay accepts 40, but 45 is not a multiple of ten and 70 is past
    // 60, so both read as 10. Quality 4 is one past its last value and reads as 3. 0xffffffff is
    // -1 as a signed number. SafeMode keeps 103 as it is, since it carries an error number.
    const std::vector<Case> cases = {
        {"Renderer", 2, [&] { return value(new RendererOption); }, 2},
        {"Renderer", 3, [&] { return value(new RendererOption); }, 1}, // no text, no plug-in here
        {"Renderer", 0xffffffff, [&] { return value(new RendererOption); }, 1},
        {"Quality", 0, [&] { return value(new QualityOption); }, 0},
        {"Quality", 4, [&] { return value(new QualityOption); }, 3},
        {"PlanetsDetail", 7, [&] { return value(new PlanetsDetailOption); }, 1},
        {"Delay", 40, [&] { return value(new DelayOption); }, 40},
        {"Delay", 45, [&] { return value(new DelayOption); }, 10},
        {"Delay", 70, [&] { return value(new DelayOption); }, 10},
        {"MaxMag", 9, [&] { return value(new MaxMagOption); }, 8},
        {"Planet", 0, [&] { return value(new PlanetOption); }, 2},
        {"Planet", 5, [&] { return value(new PlanetOption); }, 5},
        {"SafeMode", 103, [&] { return value(new SafeModeOption); }, 103},
        {"Flares", 0, [&] { return value(new FlaresOption); }, 0},
        {"Color", 17, [&] { return value(new ColorOption); }, 1}, // any non-zero is on
    };
    g_sys.display = nullptr;
    for (const Case &c : cases) {
        // The value has to be stored right before its read, because the row before may have
        // written the same name when its option was deleted.
        storeDword(c.name, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.name << " stored " << c.stored;
    }
    // A value of another type leaves the default.
    storeString("Shadows", "0");
    // The text is not parsed as a number: "0" would turn shadows off, yet the default 1 stands.
    EXPECT_EQ(value(new ShadowsOption), 1);

    // Language: an empty text and one too long for the field keep "english".
    for (const std::string &text : {std::string(""), std::string(256, 'x')}) {
        // The option of the round before wrote "english" back at the end of its scope, so each
        // text is stored at the start of its own round.
        storeString("Language", text.c_str());
        Owned<LanguageOption> language;
        EXPECT_STREQ(language->value, "english");
    }
    storeString("Language", "deutsch");
    Owned<LanguageOption> language;
    EXPECT_STREQ(language->value, "deutsch");
}

TEST_F(OptionsTest, NextCyclesAndRevertRestoresTheCommittedValue)
{
    g_sys.display = nullptr;
    // The temporary Owned lives to the end of the statement, so the option outlasts cycle and is
    // deleted before the next line. The step counts in this group bring each option back to its
    // first value. The default is thus what gets written back, and the later Delay and Renderer
    // parts of this test start from it.
    EXPECT_EQ(cycle(Owned<DelayOption>().option, 6), (std::vector<i32>{10, 20, 30, 40, 50, 60, 10}));
    EXPECT_EQ(cycle(Owned<MaxMagOption>().option, 9), (std::vector<i32>{8, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(cycle(Owned<QualityOption>().option, 4), (std::vector<i32>{3, 0, 1, 2, 3}));
    EXPECT_EQ(cycle(Owned<PlanetsDetailOption>().option, 3), (std::vector<i32>{1, 2, 0, 1}));
    EXPECT_EQ(cycle(Owned<RendererOption>().option, 3), (std::vector<i32>{1, 2, 0, 1}));
    EXPECT_EQ(cycle(Owned<SafeModeOption>().option, 2), (std::vector<i32>{0, 1, 0}));
    EXPECT_EQ(cycle(Owned<FlaresOption>().option, 2), (std::vector<i32>{1, 0, 1}));

    // Planet runs 0 to body count - 2.
    static const char *const names[] = {"Mercury", "Venus", "Earth", "Mars"};
    // Four names allow the values 0 to 2, so "Mars" is never reached. From 2 (Earth) the next step
    // wraps to 0.
    opt_SetBodyList(names, 4);
    {
        // The inner scope deletes the option while the body list is still set.
        Owned<PlanetOption> planet;
        EXPECT_STREQ(planet->ValueText(), "Earth");
        EXPECT_EQ(cycle(planet.option, 2), (std::vector<i32>{2, 0, 1}));
    }
    opt_SetBodyList(nullptr, 0);

    // Commit keeps, Revert after two steps goes back to it, and both clear
    // changed; the value written at the end is the current one either way.
    Owned<DelayOption> delay;
    // Traced: 10 steps to 20, which is committed; two more steps give 30 and 40; Revert returns to
    // 20 and not to the original 10.
    delay->Next();
    delay->Commit();
    EXPECT_FALSE(delay->changed);
    delay->Next();
    delay->Next();
    EXPECT_TRUE(delay->changed);
    EXPECT_EQ(delay->value, 40);
    delay->Revert();
    EXPECT_FALSE(delay->changed);
    EXPECT_EQ(delay->value, 20);
    Owned<TMOption> tm;
    tm->Commit();
    // Three steps, because the setting toggles: two would land on the committed text again, and
    // Revert would have nothing to show.
    tm->Next();
    tm->Next();
    tm->Next();
    EXPECT_STREQ(tm->ValueText(), "12 H");
    tm->Revert();
    EXPECT_STREQ(tm->ValueText(), "24 H ");
    Owned<RendererOption> renderer;
    EXPECT_STREQ(renderer->ValueText(), "OpenGL");
    // The driver index follows the value through the cycle: 1 OpenGL, 2 Direct3D, 0 software.
    EXPECT_EQ(opt_RendererDriverIndex(renderer.option), RENDERER_CHOICE_OPENGL);
    renderer->Next();
    EXPECT_EQ(opt_RendererDriverIndex(renderer.option), RENDERER_CHOICE_DIRECT3D);
    renderer->Next();
    EXPECT_STREQ(renderer->ValueText(), "Software Renderer");
    EXPECT_EQ(opt_RendererDriverIndex(renderer.option), RENDERER_CHOICE_SOFTWARE);
}

TEST_F(OptionsTest, SafeModeSetStoresAtOnce)
{
    Owned<SafeModeOption> safe;
    // The option is still alive at the check below, so the stored 2 comes from this call and not
    // from a deletion.
    opt_SafeModeSet(safe.option, 2);
    EXPECT_EQ(readDword("SafeMode"), 2u);
    opt_SafeModeSet(safe.option, 0);
    EXPECT_EQ(readDword("SafeMode"), 0u);
    // The option's own value has to follow the stored one. Were it still 2, deleting the option
    // would put safe mode back into the registry.
    EXPECT_EQ(safe->value, 0); // what the destructor will write
}

// A stand-in display driver with a mode list and a multisample maximum.
std::vector<DisplayMode> g_listed;
// The depth that fakeGetInfo reports. ResolutionOption uses it to pick its default mode, so a test
// sets it before creating the option.
i32 g_desktopBits = 32;
DisplayMode *ORQ_CALL fakeEnumModes(i32)
{
    // A new block for each call, with room for one entry more than g_listed holds.
    auto *list = (DisplayMode *)g_sys.memory->Alloc((u32)(g_listed.size() + 1) * sizeof(DisplayMode));
    memcpy(list, g_listed.data(), g_listed.size() * sizeof(DisplayMode));
    // The all-zero entry ends the list, since readers stop at a depth of 0. When g_listed is empty
    // it is the sole entry.
    list[g_listed.size()] = DisplayMode{0, 0, 0, 0, 0};
    return list;
}
i32 ORQ_CALL fakeGetInfo(u32 code, void *inOut)
{
    // The desktop depth is the one question answered. Other codes leave the caller's variable
    // untouched but still report 0.
    if (code == DISPLAY_INFO_DESKTOP_BITS)
        *(i32 *)inOut = g_desktopBits;
    return 0;
}

struct DriverOptionsTest : OptionsTest {
    void SetUp() override
    {
        // The base must run first: it saves the real display pointer, which is replaced at the end
        // of this method and restored by the base's TearDown.
        OptionsTest::SetUp();
        state = DisplayState{};
        driver = DisplayDriver{};
        driver.EnumModes = fakeEnumModes;
        driver.GetInfo = fakeGetInfo;
        state.driver = &driver;
        g_sys.display = &state;
    }
    DisplayState state;
    DisplayDriver driver;
};

TEST_F(DriverOptionsTest, ResolutionKeepsEachUsableModeOnce)
{
    // Ten modes go in and five stay. Mode 0 has 8 bits, mode 1 is too small, and mode 8 is wide
    // enough but only 400 high. Modes 3 and 6 differ from the one before them just in the last
    // field, so they count as repeats.
    g_listed = {{0, 640, 480, 8, 60},   {1, 320, 240, 32, 60},  {2, 640, 480, 16, 60}, {3, 640, 480, 16, 75},
                {4, 800, 600, 16, 60},  {5, 800, 600, 32, 60},  {6, 800, 600, 32, 85}, {7, 1024, 768, 32, 60},
                {8, 1024, 400, 32, 60}, {9, 1280, 1024, 32, 60}};
    g_desktopBits = 32;
    Owned<ResolutionOption> resolution;
    std::vector<std::string> kept;
    for (const DisplayMode *m = resolution->modes; m->bitsPerPixel; m++)
        kept.push_back(std::to_string(m->width) + "x" + std::to_string(m->height) + "/" +
                       std::to_string(m->bitsPerPixel));
    EXPECT_EQ(kept,
              (std::vector<std::string>{"640x480/16", "800x600/16", "800x600/32", "1024x768/32", "1280x1024/32"}));
    // The value is an index into the kept list, not the driver's number: this mode is 5 in the
    // driver's list but third among those kept.
    EXPECT_EQ(resolution->value, 2); // 800 x 600 at the desktop depth
    EXPECT_STREQ(resolution->ValueText(), "800 x 600 (32)");
    EXPECT_EQ(cycle(resolution.option, 3), (std::vector<i32>{2, 3, 4, 0}));
    // Set directly so that the deletion has a known value to write; 4 is the last valid index of
    // the five.
    resolution->value = 4;
    resolution.option->Delete(1);
    EXPECT_EQ(readDword("Resolution"), 4u);

    // A stored index in the list is taken; one beyond it falls back.
    resolution.option = new ResolutionOption;
    EXPECT_EQ(resolution->value, 4);
    resolution.option->Delete(1);
    // The driver does list a mode 9, but the limit is the kept list with its five entries. The
    // option falls back to 800 x 600 at the desktop depth, which at 16 bits is index 1.
    storeDword("Resolution", 9);
    g_desktopBits = 16;
    resolution.option = new ResolutionOption;
    EXPECT_EQ(resolution->value, 1);
    resolution.option->Delete(1);

    // Without 800 x 600 at the desktop depth the first kept mode is chosen.
    g_listed = {{0, 1024, 768, 32, 60}, {1, 800, 600, 16, 60}};
    // 800 x 600 is listed, but with 16 bits against a desktop of 32, so it does not qualify as the
    // default.
    g_desktopBits = 32;
    // Deleting the last option stored 1, a valid index in the new list too. This value is -1 as a
    // signed number and fits no list.
    storeDword("Resolution", 0xffffffff);
    resolution.option = new ResolutionOption;
    EXPECT_EQ(resolution->value, 0);

    // An empty list has no mode.
    g_listed.clear();
    resolution.option->Delete(1);
    resolution.option = new ResolutionOption;
    EXPECT_STREQ(resolution->ValueText(), "N/A");
    // A list holding just its end entry is turned into a null pointer, so code that walks modes
    // must test for null first.
    EXPECT_EQ(resolution->modes, nullptr);
}

TEST_F(DriverOptionsTest, MultisampleRunsToTheDriverMaximum)
{
    // The maximum is itself a valid value: 4 gives the five values 0 to 4 before the wrap.
    driver.maxSamples = 4;
    EXPECT_EQ(cycle(Owned<MultisampleOption>().option, 5), (std::vector<i32>{0, 1, 2, 3, 4, 0}));
    // With a maximum of 0 each step wraps at once and the value stays 0.
    driver.maxSamples = 0;
    EXPECT_EQ(cycle(Owned<MultisampleOption>().option, 2), (std::vector<i32>{0, 0, 0}));
    driver.maxSamples = 2;
    // 4 was valid under the first maximum but exceeds the present one of 2, so it reads as 0 and
    // the next step gives 1.
    storeDword("Multisample", 4);
    Owned<MultisampleOption> multisample;
    EXPECT_EQ(multisample->value, 0);
    multisample->Next();
    EXPECT_STREQ(multisample->ValueText(), "x 1");
}

TEST_F(OptionsTest, ExtensionsFollowTheRendererFlag)
{
    // A local render state and driver, so that the option changes flags the test can inspect
    // without touching the real ones.
    RenderState render{};
    RenderDriver renderer{};
    render.driver = &renderer;
    RenderState *saved = g_sys.render;
    g_sys.render = &render;
    lang_Free();
    char file[] = "<text version=\"1.05\" language=\"T\"></text>"; // no entries: texts are ""
    lang_Parse(file);
    Owned<Ext3DOption> ext;
    ext->Next(); // was on: the flag is cleared
    EXPECT_EQ(renderer.flags & RENDER_FLAG_EXTENSIONS, 0u);
    ext->Next();
    EXPECT_NE(renderer.flags & RENDER_FLAG_EXTENSIONS, 0u);
    EXPECT_EQ(ext->value, 1);
    // Put back before the function returns, because the global must not keep pointing at a local
    // object.
    g_sys.render = saved;
}

// Language steps through the scanned files and loads each.
int g_before, g_after;
TEST_F(OptionsTest, LanguageStepsThroughTheFilesAndSwitchesTheTable)
{
    // The language files are read from the current folder.
    auto write = [](const char *file, const char *language) {
        // The two names differ on purpose: the setting stores the file's base name ("beta"), while
        // the row shows the language attribute ("Beta").
        const std::string text = std::string("<text version=\"1.05\" language=\"") + language + "\"><t>x</t></text>";
        tst_WriteFile(file, std::vector<u8>(text.begin(), text.end()));
    };
    write("alpha.lng.xml", "Alpha");
    write("beta.lng.xml", "Beta");
    // The list of scanned files is global, so it is copied here and put back at the end of the
    // test.
    LanguageFiles savedFiles = g_languageFiles;
    g_languageFiles = LanguageFiles{};
    strcpy(g_languageFiles.names[0], "alpha.lng.xml");
    strcpy(g_languageFiles.names[1], "beta.lng.xml");
    g_languageFiles.count = 2;
    // Lambdas without captures convert to plain function pointers, which is why the counters they
    // raise are globals. Each successful step calls both hooks once.
    static const OptionLanguageHooks hooks = {[] { g_before++; }, [] { g_after++; }};
    opt_SetLanguageHooks(&hooks);
    g_before = g_after = 0;

    storeString("Language", "alpha");
    Owned<LanguageOption> language;
    language->Next();
    EXPECT_STREQ(language->value, "beta");
    EXPECT_STREQ(language->ValueText(), "Beta");
    // With two files the second step wraps to the first, and the text table is switched back with
    // it.
    language->Next();
    EXPECT_STREQ(language->value, "alpha");
    EXPECT_STREQ(language->ValueText(), "Alpha");
    EXPECT_EQ(g_before, 2);
    EXPECT_EQ(g_after, 2);

    // A name in no listed file changes nothing but the row's mark.
    str_Copy(language->value, "klingon");
    language->Commit();
    language->Next();
    EXPECT_TRUE(language->changed);
    EXPECT_STREQ(language->value, "klingon");
    // Still 2 from the earlier steps: the failed step did not get as far as the second hook.
    EXPECT_EQ(g_after, 2);
    language->Revert();
    EXPECT_STREQ(language->value, "klingon");
    // Options in later tests must not raise these counters. The option is deleted only after this,
    // when it writes "klingon" to the registry; TearDown then overwrites that.
    opt_SetLanguageHooks(nullptr);
    g_languageFiles = savedFiles;
    lang_Free();
}

} // namespace
