// The user settings: 27 option objects, each backed by one value under
// HKEY_CURRENT_USER "Software\Morvane\Halcyra". An option reads its value
// when it is built and writes it back when it is destroyed; the menu steps
// a value with Next and keeps or drops a row's changes with Commit and
// Revert.
#ifndef HALCYRA_OPTIONS_H
#define HALCYRA_OPTIONS_H

#include "display.h"
#include "orq_types.h"

#define OPT_REGISTRY_KEY "Software\\Morvane\\Halcyra"

// When a changed value takes effect (Option::ApplyKind).
enum OptionApply : i32 {
    OPT_APPLY_NOW = 0,
    OPT_APPLY_DISPLAY = 1, // when the display is re-created
    OPT_APPLY_RESTART = 2, // at the next start of the program
};

class Option {
public:
    virtual void Delete(u32 flags);
    virtual const char *Label() = 0;
    virtual const char *ValueText() = 0;
    virtual void Next() = 0;
    virtual void Commit() = 0;
    virtual void Revert() = 0;
    virtual i32 ApplyKind() = 0;

    bool changed = false;

    // The Application holds its settings as members; others delete them
    // through slot 0.
    virtual ~Option() = default;

protected:
    Option() = default;
};

// Where a label or a value text comes from: a language entry, or, when
// text is set, that literal.
struct OptionText {
    i32 entry;
    const char *text;
};

// What one integer or on/off setting is: its registry value, default,
// label, apply kind.
struct OptionInfo {
    const char *name;
    i32 byDefault;
    OptionText label;
    i32 apply;
};

class IntOption : public Option {
public:
    const char *Label() override;
    void Commit() override;
    void Revert() override;
    i32 ApplyKind() override;

    i32 value;
    i32 saved = 0;

    ~IntOption() override;

protected:
    explicit IntOption(const OptionInfo &info);
    // Whether a stored value is one the option can hold; others read as the
    // default.
    virtual bool Accepts(i32 stored) const;
    // Reads the registry value into value when it is stored and accepted.
    void Read();

    const OptionInfo &info;
};

class OnOffOption : public Option {
public:
    const char *Label() override;
    const char *ValueText() override;
    void Next() override;
    void Commit() override;
    void Revert() override;
    i32 ApplyKind() override;

    u8 value;
    u8 saved = 0;

    ~OnOffOption() override;

protected:
    OnOffOption(const OptionInfo &info, OptionText on, OptionText off);

    const OptionInfo &info;
    OptionText on, off;
};

// One class per setting; the integer settings with their own stepping and
// texts, the on/off ones with their texts.
#define OPT_ONOFF_CLASS(Name)                                                                                          \
    class Name : public OnOffOption {                                                                                  \
    public:                                                                                                            \
        Name();                                                                                                        \
    };
OPT_ONOFF_CLASS(ColorOption)
OPT_ONOFF_CLASS(FSOption)
OPT_ONOFF_CLASS(SoundOption)
OPT_ONOFF_CLASS(ShadersOption)
OPT_ONOFF_CLASS(FilterOption)
OPT_ONOFF_CLASS(PointSpriteOption)
OPT_ONOFF_CLASS(Planet3DOption)
OPT_ONOFF_CLASS(ShadowsOption)
OPT_ONOFF_CLASS(FlaresOption)
OPT_ONOFF_CLASS(BloomOption)
OPT_ONOFF_CLASS(RefractionOption)
OPT_ONOFF_CLASS(TopocentricOption)
OPT_ONOFF_CLASS(CriteriaOption)
OPT_ONOFF_CLASS(TMOption)
OPT_ONOFF_CLASS(HMDOption)
OPT_ONOFF_CLASS(DInputOption)
#undef OPT_ONOFF_CLASS

// 3DExt shows and steps the current renderer's extensions flag.
class Ext3DOption : public OnOffOption {
public:
    Ext3DOption();
    const char *ValueText() override;
    void Next() override;
};

// An integer setting that steps through a range: Next adds step and wraps
// to wrapTo past last; the value text is a table entry or a format.
class RangeOption : public IntOption {
public:
    const char *ValueText() override;
    void Next() override;

protected:
    RangeOption(const OptionInfo &info, i32 first, i32 last, i32 step, i32 wrapTo, const OptionText *texts,
                const char *format);
    bool Accepts(i32 stored) const override;
    // Highest value Next produces (the range's last, or a driver's limit).
    virtual i32 Last() const;

    i32 first, last, step, wrapTo;
    const OptionText *texts; // one text a value from first, or null
    const char *format;      // "%d" style format of the value, or null
    char buffer[32];
};

class RendererOption : public RangeOption {
public:
    RendererOption();
};
class QualityOption : public RangeOption {
public:
    QualityOption();
};
class PlanetsDetailOption : public RangeOption {
public:
    PlanetsDetailOption();
};
class DelayOption : public RangeOption {
public:
    DelayOption();

protected:
    bool Accepts(i32 stored) const override;
};
class MaxMagOption : public RangeOption {
public:
    MaxMagOption();
};
// 0 to the display driver's highest multisample count.
class MultisampleOption : public RangeOption {
public:
    MultisampleOption();
    const char *ValueText() override;

protected:
    i32 Last() const override;
};

class SafeModeOption : public IntOption {
public:
    SafeModeOption();
    const char *ValueText() override;
    void Next() override;

protected:
    bool Accepts(i32 stored) const override;
};

// The observer's body: an index into the body list the application gives
// with opt_SetBodyList.
class PlanetOption : public IntOption {
public:
    PlanetOption();
    const char *ValueText() override;
    void Next() override;

protected:
    bool Accepts(i32 stored) const override;
};

// An index into its own list of display modes: those of the display driver
// above 8 bits per pixel and at least 640 x 480, each size and depth once.
class ResolutionOption : public IntOption {
public:
    ResolutionOption();
    const char *ValueText() override;
    void Next() override;

    DisplayMode *modes = nullptr; // ends with bitsPerPixel 0; null without a mode list
    ~ResolutionOption() override;

protected:
    bool Accepts(i32 stored) const override;

    i32 count = 0; // records kept
    char buffer[40];
};

class LanguageOption : public Option {
public:
    LanguageOption();
    const char *Label() override;
    const char *ValueText() override;
    void Next() override;
    void Commit() override;
    void Revert() override;
    i32 ApplyKind() override;

    char value[256];
    char saved[256];
    ~LanguageOption() override;
};

// The renderer plug-in choice of the 3D loader for a Renderer value.
i32 opt_RendererDriverIndex(const RendererOption *option);
// The current mode of the Resolution option, or null without a mode list.
const DisplayMode *opt_ResolutionMode(const ResolutionOption *option);
// Sets SafeMode and stores it at once.
void opt_SafeModeSet(SafeModeOption *option, i32 value);

// The bodies the Planet option names and steps through (the application's
// body list); names[i] is body i.
void opt_SetBodyList(const char *const *names, i32 count);
// Called by Language's Next around the switch of the language table: before
// the old table is freed (the search index drops what points into it) and
// after the new one is loaded (it registers the new texts).
struct OptionLanguageHooks {
    void (*beforeSwitch)(void);
    void (*afterSwitch)(void);
};
void opt_SetLanguageHooks(const OptionLanguageHooks *hooks);

#endif
