// The Windows name and edition tables: turns a version record (and, for old
// NT systems, two registry facts) into the text, platform id and DirectX
// version that SystemContext keeps.
#include "osversion.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

// A text under construction; longer than the 80-byte result so that a long
// service-pack text is cut only once, at the end.
struct Text {
    char buffer[512];
    size_t length;

    // Appends as much of the text as fits and keeps the buffer terminated, so length never passes
    // 511. With length at 500 the room is 512 - 1 - 500 = 11, and a 20-character text adds only
    // its first 11 characters.
    void add(const char *s)
    {
        const size_t n = strlen(s);
        const size_t room = sizeof buffer - 1 - length;
        const size_t take = n < room ? n : room;
        memcpy(buffer + length, s, take);
        length += take;
        buffer[length] = 0;
    }

    // Formats into a 256-byte piece first, so one call contributes at most 255 characters, and
    // then lets add() apply the limit of the whole buffer.
    template <typename... Args>
    void addf(const char *format, Args... args)
    {
        char part[256];
        snprintf(part, sizeof part, format, args...);
        add(part);
    }
};

void copyOut(const Text &text, char *name)
{
    // The caller's field holds 80 bytes: at most 79 characters and the NUL.
    const size_t n = text.length < 79 ? text.length : 79;
    memcpy(name, text.buffer, n);
    name[n] = 0;
}

// A domain controller counts as a server too. Both callers test v->extended first, because only an
// extended record carries a product type.
i32 isServer(const OsVersionRecord *v)
{
    return v->productType == OS_PRODUCT_SERVER || v->productType == OS_PRODUCT_DOMAIN_CONTROLLER;
}

// The server edition texts shared by the 32-bit and the 64-bit tables.
void addServerEdition(Text &text, const OsVersionRecord *v)
{
    // The suite bits are tested from the highest edition down, so a 5.2 record with both the
    // data-center and the enterprise bit is named Datacenter Edition. The blade test compares the
    // whole mask instead of one bit: blade together with another bit falls through to a later name
    // or is caught by an earlier one.
    const u16 suite = v->suiteMask;
    if (v->major == 5 && v->minor == 2) {
        if (suite & OS_SUITE_DATACENTER)
            text.add("Datacenter Edition ");
        else if (suite & OS_SUITE_ENTERPRISE)
            text.add("Enterprise Edition ");
        else if (suite == OS_SUITE_BLADE)
            text.add("Web Edition ");
        else
            text.add("Standard Edition ");
    } else if (v->major == 5 && v->minor == 0) {
        if (suite & OS_SUITE_DATACENTER)
            text.add("Datacenter Server ");
        else if (suite & OS_SUITE_ENTERPRISE)
            text.add("Advanced Server ");
        else
            text.add("Server ");
    } else {
        if (suite & OS_SUITE_ENTERPRISE)
            text.add("Server 4.0, Enterprise Edition ");
        else
            text.add("Server 4.0 ");
    }
}

// Only the low 16 bits are the build number; a Windows 9x record keeps version digits above them.
// A build field of 0x04000A28 prints as 2600. With an empty service pack the text starts with the
// space before the bracket.
void addBuildText(Text &text, const OsVersionRecord *v)
{
    text.addf("%s (Build %u)", v->servicePack, (unsigned)(v->build & 0xFFFF));
}

// Windows 95, 98 and Millennium.
void describe9x(Text &text, const OsVersionRecord *v, u32 *dx)
{
    // For another major version the text stays empty and *dx keeps the 0 that os_DescribeVersion
    // stored.
    if (v->major != 4)
        return;
    // The release letter is the second character, as in " B", which selects OSR2 and raises *dx to
    // 0x500. Testing the first character keeps the read inside an empty string; a one-character
    // string yields its NUL and matches no letter.
    const char letter = v->servicePack[0] ? v->servicePack[1] : 0;
    if (v->minor == 0) {
        text.add("Windows 95 ");
        *dx = 0x300;
        if (letter == 'C' || letter == 'B') {
            text.add("OSR2 ");
            *dx = 0x500;
        }
    } else if (v->minor == 10) {
        text.add("Windows 98 ");
        *dx = 0x500;
        if (letter == 'A')
            text.add("SE ");
    } else if (v->minor == 90) {
        text.add("Windows Millennium Edition");
        *dx = 0x600;
    }
}

// The NT family on 32-bit Windows; returns 0 when the registry fall-back
// cannot be read (the caller then stops without the DirectX probe).
i32 describeNt(Text &text, const OsVersionRecord *v, const OsRegistryFacts *facts, u32 *dx)
{
    const u32 major = v->major, minor = v->minor;
    // The order of the tests matters. Major 6 is taken here, and 5.0 and 5.1 are taken before the
    // "minor >= 2" test, which is then left with 5.2 and later minors and with majors above 6. A
    // version such as 10.0 reaches the last branch, which prints its numbers and leaves *dx at 0.
    if (major == 6) {
        text.add("Windows Longhorn ");
        *dx = 0x900;
    } else if (major < 5) {
        text.add("Windows NT ");
        *dx = 0x300;
    } else if (major == 5 && minor == 0) {
        text.add("Windows 2000 ");
        *dx = 0x700;
    } else if (major == 5 && minor == 1) {
        text.add("Windows XP ");
        *dx = 0x801;
    } else if ((major == 5 || major > 6) && minor >= 2) {
        text.add("Windows Server 2003 family, ");
        *dx = 0x801;
    } else {
        text.add("Windows ");
        text.addf("%u.%u", (unsigned)major, (unsigned)minor);
    }

    // An extended record names its own edition through product type and suite mask. An older one
    // lacks those fields, so the registry's product type has to answer instead.
    if (v->extended) {
        if (v->productType == OS_PRODUCT_WORKSTATION) {
            if (major == 4)
                text.add("Workstation 4.0 ");
            else if (v->suiteMask & OS_SUITE_PERSONAL)
                text.add("Home Edition ");
            else
                text.add("Professional ");
        } else if (isServer(v)) {
            addServerEdition(text, v);
        }
    } else {
        // Without the registry text the function gives up, but the name built so far stays in text
        // and os_DescribeVersion still copies it out. A type that matches none of the three words
        // adds no edition, only the version: 3.51 with "LANMANNT" gives "Windows NT Server 3.51 ".
        const char *type = facts ? facts->productType : nullptr;
        if (!type)
            return 0;
        if (strcasecmp(type, "WINNT") == 0)
            text.add("Workstation ");
        else if (strcasecmp(type, "LANMANNT") == 0)
            text.add("Server ");
        else if (strcasecmp(type, "SERVERNT") == 0)
            text.add("Advanced Server ");
        text.addf("%u.%u ", (unsigned)major, (unsigned)minor);
    }

    // Service Pack 6 and 6a report the same service-pack text, so the hotfix fact from the
    // registry tells them apart. Build 1381 with the hotfix ends in "Service Pack 6a (Build
    // 1381)"; without it, or with null facts, the record's own text is used.
    if (major == 4 && strcasecmp(v->servicePack, "Service Pack 6") == 0) {
        if (facts && facts->hasSp6aHotfix)
            text.addf("Service Pack 6a (Build %u)", (unsigned)(v->build & 0xFFFF));
        else
            addBuildText(text, v);
    } else if (major == 6) {
        addBuildText(text, v);
    }
    return 1;
}

// The NT family for a 32-bit process on 64-bit Windows.
void describeWow64(Text &text, const OsVersionRecord *v, u32 *dx)
{
    // Needs no registry facts and so cannot fail, which is why it returns nothing and the caller's
    // probe flag stays 1. A 5.2 workstation with the personal bit becomes "Windows XP/2003 64-Bit
    // Family, x64 Home Edition ".
    const u32 major = v->major, minor = v->minor;
    if (major == 6) {
        text.add("Windows Longhorn ");
        *dx = 0x900;
    } else if (major == 5 && minor == 2) {
        text.add("Windows XP/2003 64-Bit Family, ");
        *dx = 0x801;
    } else if (major == 5 && minor == 1) {
        text.add("Windows XP ");
        *dx = 0x801;
    } else if (major == 5 && minor == 0) {
        text.add("Windows 2000 ");
        *dx = 0x700;
    } else if (major < 5) {
        text.add("Windows NT ");
        *dx = 0x300;
    } else {
        text.add("Windows ");
        text.addf("%u.%u", (unsigned)major, (unsigned)minor);
    }
    if (v->extended) {
        text.add("x64 ");
        if (v->productType == OS_PRODUCT_WORKSTATION) {
            if (major == 4)
                text.add("Workstation 4.0 ");
            else if (v->suiteMask & OS_SUITE_PERSONAL)
                text.add("Home ");
            text.add("Edition ");
        } else if (isServer(v)) {
            addServerEdition(text, v);
        }
    }
    if (major == 6)
        addBuildText(text, v);
}

} // namespace

// Fills all three outputs on every path and returns 1 when the caller may go on to the DirectX
// probe; 0 comes only from describeNt. The wow64 flag is tested before the platform id, so it
// decides the table whatever the id says. An id above 2 without it gives an empty name and 1.
i32 os_DescribeVersion(const OsVersionRecord *v, i32 wow64, const OsRegistryFacts *facts, char *name, u32 *dx,
                       u32 *platform)
{
    Text text;
    // Text has no constructor, and both add() and copyOut() rely on a valid length and terminator,
    // so these must be set before the first use.
    text.length = 0;
    text.buffer[0] = 0;
    *dx = 0;
    *platform = v->platform;
    i32 probe = 1;
    if (wow64) {
        describeWow64(text, v, dx);
    } else if (v->platform == 0) {
        text.add("Win32s");
    } else if (v->platform == 1) {
        describe9x(text, v, dx);
    } else if (v->platform == 2) {
        probe = describeNt(text, v, facts, dx);
    }
    copyOut(text, name);
    return probe;
}
