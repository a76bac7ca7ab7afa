// The user settings and their registry storage.
#include "options.h"

#include "lang.h"
#include "memory_interface.h"
#include "orq_string.h"
#include "registry.h"
#include "render_driver.h"
#include "render_state.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>

namespace {

// Keeps each user setting as an object that takes its value from the registry, or a default, when
// built and stores it back when destroyed. On/off settings load in their shared constructor;
// integer ones load from the most derived constructor, so that class's own acceptance test judges
// the stored number. In between, Next steps the value and marks it changed, Commit copies it to
// saved, and Revert copies saved back. The body list and language hooks are shared state which the
// application supplies through setters, and several options also consult the current render or
// display driver.
const char *const *g_bodyNames;
i32 g_bodyCount;
OptionLanguageHooks g_languageHooks;

// A literal wins over the language entry, so the entry number beside a literal is ignored. A
// missing entry gives an empty string, which lets callers use the result without a null test.
const char *opt_Text(const OptionText &text)
{
    if (text.text)
        return text.text;
    const char *entry = lang_Text(text.entry);
    return entry ? entry : "";
}

// The common "on" and "off" texts of most switches.
const OptionText OPT_ON = {171, nullptr};
const OptionText OPT_OFF = {172, nullptr};

// The value is meaningful only when this returns true; callers test the result before reading it.
bool opt_ReadDword(const char *name, u32 *value)
{
    return reg_GetDword(value, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name) == 0;
}

void opt_WriteDword(const char *name, u32 value) { reg_SetDword(value, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name); }

} // namespace

// The destructor call is virtual, so the derived parts run and store the setting first. Bit 0 of
// flags then frees the memory, which must have come from the global operator new; with the bit
// clear the storage stays with its owner.
void Option::Delete(u32 flags)
{
    this->~Option();
    if (flags & 1)
        ::operator delete(this);
}

// Integer options.

IntOption::IntOption(const OptionInfo &optionInfo) : value(optionInfo.byDefault), info(optionInfo) {}

// Writes the current value whether or not Commit was called. The info record is held by reference
// and read here, so it must outlive the option; the records in this file are static for that
// reason.
IntOption::~IntOption() { opt_WriteDword(info.name, (u32)value); }

bool IntOption::Accepts(i32) const { return true; }

// Must be called from the derived constructor's body. Called from IntOption's own constructor, the
// virtual Accepts would still be IntOption's and let every number through. A missing or refused
// value leaves the default in place.
void IntOption::Read()
{
    u32 stored;
    if (opt_ReadDword(info.name, &stored) && Accepts((i32)stored))
        value = (i32)stored;
}

const char *IntOption::Label() { return opt_Text(info.label); }
void IntOption::Commit()
{
    saved = value;
    changed = false;
}
// saved starts at 0, not at the loaded value, so a Commit has to come before the first Revert.
void IntOption::Revert()
{
    value = saved;
    changed = false;
}
i32 IntOption::ApplyKind() { return info.apply; }

// On/off options.

OnOffOption::OnOffOption(const OptionInfo &optionInfo, OptionText onText, OptionText offText)
    : value((u8)optionInfo.byDefault), info(optionInfo), on(onText), off(offText)
{
    u32 stored;
    // Any nonzero number counts as on: a stored 5 becomes 1, and 1 is what the destructor writes
    // back.
    if (opt_ReadDword(info.name, &stored))
        value = stored != 0;
}

OnOffOption::~OnOffOption() { opt_WriteDword(info.name, value); }

const char *OnOffOption::Label() { return opt_Text(info.label); }
const char *OnOffOption::ValueText() { return opt_Text(value ? on : off); }
void OnOffOption::Next()
{
    value = !value;
    changed = true;
}
void OnOffOption::Commit()
{
    saved = value;
    changed = false;
}
void OnOffOption::Revert()
{
    value = saved;
    changed = false;
}
i32 OnOffOption::ApplyKind() { return info.apply; }

// Defines one setting's static record and its constructor. Text arguments written as braces need
// the surrounding parentheses, because the preprocessor would otherwise split them at their inner
// comma.
#define OPT_ONOFF(Name, reg, byDefault, label, apply, on, off)                                                         \
    static const OptionInfo k##Name = {reg, byDefault, label, apply};                                                  \
    Name::Name() : OnOffOption(k##Name, on, off) {}

// The arguments run registry name, default, label, apply kind, on text, off text. Color thus
// starts off, is labelled by entry 153, and shows entry 40 when on and 157 when off.
OPT_ONOFF(ColorOption, "Color", 0, (OptionText{153, nullptr}), OPT_APPLY_NOW, (OptionText{40, nullptr}),
          (OptionText{157, nullptr}))
OPT_ONOFF(FSOption, "FS", 0, (OptionText{152, nullptr}), OPT_APPLY_DISPLAY, (OptionText{151, nullptr}),
          (OptionText{150, nullptr}))
OPT_ONOFF(SoundOption, "Sound", 1, (OptionText{209, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(ShadersOption, "Shaders", 1, (OptionText{204, nullptr}), OPT_APPLY_DISPLAY, OPT_ON, OPT_OFF)
OPT_ONOFF(FilterOption, "Filter", 1, (OptionText{111, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(PointSpriteOption, "PointSprite", 1, (OptionText{177, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(Planet3DOption, "Planet3D", 1, (OptionText{176, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(ShadowsOption, "Shadows", 1, (OptionText{195, nullptr}), OPT_APPLY_DISPLAY, OPT_ON, OPT_OFF)
OPT_ONOFF(FlaresOption, "Flares", 1, (OptionText{160, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(BloomOption, "Bloom", 1, (OptionText{0, "Bloom"}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(RefractionOption, "Refraction", 1, (OptionText{164, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(TopocentricOption, "Topocentric", 1, (OptionText{165, nullptr}), OPT_APPLY_NOW, OPT_ON, OPT_OFF)
OPT_ONOFF(CriteriaOption, "Criteria", 1, (OptionText{205, nullptr}), OPT_APPLY_NOW, (OptionText{0, "Apparent"}),
          (OptionText{0, "Geometric"}))
OPT_ONOFF(TMOption, "TM", 1, (OptionText{167, nullptr}), OPT_APPLY_NOW, (OptionText{0, "24 H "}),
          (OptionText{0, "12 H"}))
OPT_ONOFF(HMDOption, "HMD", 1, (OptionText{155, nullptr}), OPT_APPLY_DISPLAY, OPT_ON, OPT_OFF)
OPT_ONOFF(DInputOption, "DInput", 1, (OptionText{0, "DirectInput"}), OPT_APPLY_DISPLAY, OPT_ON, OPT_OFF)
#undef OPT_ONOFF

// 3DExt: the value text and the stepping follow the renderer's extensions
// flag, which the display open sets from the value.
static const OptionInfo k3DExt = {"3DExt", 1, {180, nullptr}, OPT_APPLY_DISPLAY};

static RenderDriver *opt_RenderDriver(void) { return g_sys.render ? g_sys.render->driver : nullptr; }

Ext3DOption::Ext3DOption() : OnOffOption(k3DExt, OPT_ON, OPT_OFF) {}

// Reports the driver's flag rather than value, so without a render driver it shows the off text
// even while value is 1.
const char *Ext3DOption::ValueText()
{
    RenderDriver *driver = opt_RenderDriver();
    return opt_Text(driver && (driver->flags & RENDER_FLAG_EXTENSIONS) ? on : off);
}

void Ext3DOption::Next()
{
    // Taken before the base class flips value, since the flag below is chosen from the old state.
    const bool wasOn = value != 0;
    OnOffOption::Next();
    if (RenderDriver *driver = opt_RenderDriver()) {
        // The flag is set outright rather than toggled, so it agrees with the new value even if
        // the two differed before the step.
        if (wasOn)
            driver->flags &= ~(u32)RENDER_FLAG_EXTENSIONS;
        else
            driver->flags |= RENDER_FLAG_EXTENSIONS;
    }
}

// Stepped integer options.

RangeOption::RangeOption(const OptionInfo &optionInfo, i32 firstValue, i32 lastValue, i32 stepBy, i32 wrapValue,
                         const OptionText *valueTexts, const char *valueFormat)
    : IntOption(optionInfo), first(firstValue), last(lastValue), step(stepBy), wrapTo(wrapValue), texts(valueTexts),
      format(valueFormat)
{
    buffer[0] = '\0';
}

i32 RangeOption::Last() const { return last; }

// Goes through the virtual Last, so a subclass with a moving upper limit is checked against that
// limit.
bool RangeOption::Accepts(i32 stored) const { return stored >= first && stored <= Last(); }

// Delay, with step 10, goes from 60 to 70, exceeds its last value and wraps to 10; Quality goes
// from 3 to 0.
void RangeOption::Next()
{
    value += step;
    if (value > Last())
        value = wrapTo;
    changed = true;
}

const char *RangeOption::ValueText()
{
    if (texts) {
        // Only values the option accepts reach here; a value set from
        // outside the range shows nothing rather than reading past the table.
        if (value < first || value > last)
            return "";
        return opt_Text(texts[value - first]);
    }
    // Options without a text table must supply a format taking one integer. The result lives in
    // the option's own buffer and is overwritten by its next formatted text.
    snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

static const OptionInfo kRenderer = {"Renderer", 1, {0, "Renderer"}, OPT_APPLY_RESTART};
// Indexed by value minus first, so a table needs one text for each value from first to last: three
// here for 0 to 2.
static const OptionText kRendererTexts[] = {{0, "Software Renderer"}, {0, "OpenGL"}, {0, "Direct3D"}};
RendererOption::RendererOption() : RangeOption(kRenderer, 0, 2, 1, 0, kRendererTexts, nullptr) { Read(); }

static const OptionInfo kQuality = {"Quality", 3, {203, nullptr}, OPT_APPLY_DISPLAY};
static const OptionText kQualityTexts[] = {{156, nullptr}, {157, nullptr}, {158, nullptr}, {0, "Ultra"}};
QualityOption::QualityOption() : RangeOption(kQuality, 0, 3, 1, 0, kQualityTexts, nullptr) { Read(); }

static const OptionInfo kPlanetsDetail = {"PlanetsDetail", 1, {159, nullptr}, OPT_APPLY_DISPLAY};
static const OptionText kDetailTexts[] = {{156, nullptr}, {157, nullptr}, {158, nullptr}};
PlanetsDetailOption::PlanetsDetailOption() : RangeOption(kPlanetsDetail, 0, 2, 1, 0, kDetailTexts, nullptr) { Read(); }

static const OptionInfo kDelay = {"Delay", 10, {166, nullptr}, OPT_APPLY_NOW};
DelayOption::DelayOption() : RangeOption(kDelay, 10, 60, 10, 10, nullptr, "%d secs") { Read(); }
// A stored 25 lies within 10 to 60 but off the steps, so it is refused and the default 10 stays.
bool DelayOption::Accepts(i32 stored) const { return RangeOption::Accepts(stored) && stored % 10 == 0; }

static const OptionInfo kMaxMag = {"MaxMag", 8, {168, nullptr}, OPT_APPLY_NOW};
MaxMagOption::MaxMagOption() : RangeOption(kMaxMag, 0, 8, 1, 0, nullptr, "%d") { Read(); }

// The multisample range is the display driver's; without a driver yet any
// count a driver may offer (up to 16) is kept.
static const OptionInfo kMultisample = {"Multisample", 0, {202, nullptr}, OPT_APPLY_DISPLAY};
MultisampleOption::MultisampleOption() : RangeOption(kMultisample, 0, 16, 1, 0, nullptr, "x %d") { Read(); }

// The driver is asked at each call. With a limit of 4, a stored 8 is refused at construction and
// Next wraps from 4 to 0.
i32 MultisampleOption::Last() const
{
    const DisplayDriver *driver = g_sys.display ? g_sys.display->driver : nullptr;
    return driver ? driver->maxSamples : last;
}

const char *MultisampleOption::ValueText() { return value == 0 ? opt_Text(OPT_OFF) : RangeOption::ValueText(); }

// SafeMode holds start-up markers (1, 2, a display code + 100): every value
// is kept.
static const OptionInfo kSafeMode = {"SafeMode", 0, {0, "Safe Mode"}, OPT_APPLY_NOW};
SafeModeOption::SafeModeOption() : IntOption(kSafeMode) { Read(); }
bool SafeModeOption::Accepts(i32) const { return true; }
const char *SafeModeOption::ValueText() { return opt_Text(value ? OPT_ON : OPT_OFF); }
// Any nonzero marker steps to 0, so a stored 101 is dropped by one step, and the next step gives
// 1.
void SafeModeOption::Next()
{
    value = value == 0 ? 1 : 0;
    changed = true;
}

// Planet: a stored 0 reads as the Earth (2); whether another value names a
// body is for the body list to say once it is loaded.
static const OptionInfo kPlanet = {"Planet", 2, {179, nullptr}, OPT_APPLY_DISPLAY};
PlanetOption::PlanetOption() : IntOption(kPlanet) { Read(); }
bool PlanetOption::Accepts(i32 stored) const { return stored != 0; }

// Accepts lets through any nonzero number, negative ones included, so the index is checked here
// against the list.
const char *PlanetOption::ValueText()
{
    if (!g_bodyNames || value < 0 || value >= g_bodyCount || !g_bodyNames[value])
        return "";
    return g_bodyNames[value];
}

void PlanetOption::Next()
{
    value++;
    changed = true;
    if (value >= g_bodyCount - 1)
        value = 0;
}

// Keeps the pointer, not a copy: the array and its names must stay alive until another list is
// set. A null list makes the value text empty.
void opt_SetBodyList(const char *const *names, i32 count)
{
    g_bodyNames = names;
    g_bodyCount = count;
}

// Resolution.

static const OptionInfo kResolution = {"Resolution", 0, {149, nullptr}, OPT_APPLY_DISPLAY};

// Read is not used here because Accepts depends on count, which is still 0 until the mode list has
// been built. The stored number is loaded raw and judged at the end.
ResolutionOption::ResolutionOption() : IntOption(kResolution)
{
    buffer[0] = '\0';
    // Replaces the default with an index that Accepts refuses, so an absent registry value leads
    // to the default mode search.
    value = -1;
    DisplayDriver *driver = g_sys.display ? g_sys.display->driver : nullptr;
    i32 desktopBits = 32;
    DisplayMode *listed = nullptr;
    if (driver) {
        if (driver->GetInfo)
            driver->GetInfo(DISPLAY_INFO_DESKTOP_BITS, &desktopBits);
        if (driver->EnumModes)
            listed = driver->EnumModes(-1);
    }
    u32 stored;
    if (opt_ReadDword(info.name, &stored))
        value = (i32)stored;
    // Without a list the stored index cannot be judged, so it is kept as it is and written back on
    // destruction.
    if (!listed)
        return;
    i32 listedCount = 0;
    while (listed[listedCount].bitsPerPixel != 0)
        listedCount++;
    if (listedCount == 0) {
        g_sys.memory->Free(listed);
        return;
    }
    // One record more than listed, leaving room for the end record even if no mode is filtered
    // out.
    modes = (DisplayMode *)g_sys.memory->Alloc((u32)(listedCount + 1) * sizeof(DisplayMode));
    if (!modes) {
        g_sys.memory->Free(listed);
        return;
    }
    i32 byDefault = -1;
    for (i32 i = 0; i < listedCount; i++) {
        const DisplayMode &mode = listed[i];
        if (mode.bitsPerPixel <= 8 || mode.width < 640 || mode.height < 480)
            continue;
        bool seen = false;
        for (i32 k = 0; k < count && !seen; k++)
            seen = modes[k].bitsPerPixel == mode.bitsPerPixel && modes[k].width == mode.width &&
                   modes[k].height == mode.height;
        if (seen)
            continue;
        // Records the position in the kept list, not in the driver's: if three earlier modes were
        // skipped, listed index 5 becomes 2.
        if (byDefault < 0 && mode.width == 800 && mode.height == 600 && mode.bitsPerPixel == desktopBits)
            byDefault = count;
        modes[count++] = mode;
    }
    // Copies the end record too; Next and opt_ResolutionMode recognise the end of the list by its
    // zero depth.
    modes[count] = listed[listedCount];
    g_sys.memory->Free(listed);
    // Falls back to 800 x 600 at the desktop's depth, else to the first kept mode. If nothing was
    // kept, 0 points at the end record, which reads as no mode.
    if (!Accepts(value))
        value = byDefault < 0 ? 0 : byDefault;
}

// Only the list is released here; the base destructor runs afterwards and stores the index.
ResolutionOption::~ResolutionOption()
{
    if (modes)
        g_sys.memory->Free(modes);
    modes = nullptr;
}

bool ResolutionOption::Accepts(i32 stored) const { return stored >= 0 && stored < count; }

const char *ResolutionOption::ValueText()
{
    const DisplayMode *mode = opt_ResolutionMode(this);
    if (!mode)
        return "N/A";
    snprintf(buffer, sizeof buffer, "%d x %d (%d)", mode->width, mode->height, mode->bitsPerPixel);
    return buffer;
}

void ResolutionOption::Next()
{
    const DisplayMode *mode = opt_ResolutionMode(this);
    if (!mode)
        return;
    // The check above proved the current record is a real mode, so the following one exists, at
    // worst as the end record, which wraps to 0.
    value++;
    changed = true;
    if (modes[value].bitsPerPixel == 0)
        value = 0;
}

// There is no upper bound check: with a list present, value must not exceed the end record's
// index. The constructor and Next keep to that.
const DisplayMode *opt_ResolutionMode(const ResolutionOption *option)
{
    // With no kept mode the list holds only its end record.
    if (!option->modes || option->value < 0 || option->modes[option->value].bitsPerPixel == 0)
        return nullptr;
    return &option->modes[option->value];
}

// Language.

LanguageOption::LanguageOption()
{
    str_Copy(value, "english");
    saved[0] = '\0';
    char stored[REG_STRING_SIZE];
    // An empty text, or one that would not fit with its terminator, leaves "english" in place.
    if (reg_GetString(stored, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Language") == 0 && stored[0] != '\0' &&
        strlen(stored) < sizeof value)
        str_Copy(value, stored);
}

LanguageOption::~LanguageOption() { reg_SetString(value, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Language"); }

const char *LanguageOption::Label() { return opt_Text(OptionText{154, nullptr}); }
// Shows the name held by the loaded language table, not the file name kept in value.
const char *LanguageOption::ValueText() { return g_language.name; }
i32 LanguageOption::ApplyKind() { return OPT_APPLY_NOW; }
void LanguageOption::Commit()
{
    str_Copy(saved, value);
    changed = false;
}
void LanguageOption::Revert()
{
    str_Copy(value, saved);
    changed = false;
}

void LanguageOption::Next()
{
    changed = true;
    const i32 files = g_languageFiles.count;
    i32 found = -1;
    // Finds the first file whose name contains value, which holds the name without its extension.
    for (i32 i = 0; i < files && found < 0; i++)
        if (strstr(g_languageFiles.names[i], value))
            found = i;
    // Also covers an empty file list, so the remainder below is not taken by zero.
    if (found < 0)
        return;
    // Wraps after the last file: with three files, index 2 is followed by 0.
    const char *next = g_languageFiles.names[(found + 1) % files];
    size_t length = 0;
    // Keeps the name up to its first dot, cut to 255 characters so the terminator fits.
    while (next[length] && next[length] != '.' && length + 1 < sizeof value)
        length++;
    memcpy(value, next, length);
    value[length] = '\0';
    // Whatever points into the old table lets go of it before it is freed.
    if (g_languageHooks.beforeSwitch)
        g_languageHooks.beforeSwitch();
    lang_Free();
    lang_Load(value);
    if (g_languageHooks.afterSwitch)
        g_languageHooks.afterSwitch();
}

// The hooks are copied, so the caller's structure may be temporary. Null clears both, and Next
// then switches without calling out.
void opt_SetLanguageHooks(const OptionLanguageHooks *hooks)
{
    g_languageHooks = hooks ? *hooks : OptionLanguageHooks{};
}

// Translates the stored number into the loader's constant, so the two numberings need not match.
// Stepping gives only 0 to 2; 3 needs a value set directly, and other numbers select software.
i32 opt_RendererDriverIndex(const RendererOption *option)
{
    switch (option->value) {
    case 1: return RENDERER_CHOICE_OPENGL;
    case 2: return RENDERER_CHOICE_DIRECT3D;
    case 3: return RENDERER_CHOICE_GLIDE;
    default: return RENDERER_CHOICE_SOFTWARE;
    }
}

// Writes at once instead of waiting for the destructor, so the marker is already stored if the
// program ends without destroying its options. The name must match the one in kSafeMode, under
// which it is read back.
void opt_SafeModeSet(SafeModeOption *option, i32 value)
{
    option->value = value;
    opt_WriteDword("SafeMode", (u32)value);
}
