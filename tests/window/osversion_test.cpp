// The Windows name tables on scripted version records.
#include "osversion.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {

// Feeds made-up version records to os_DescribeVersion and compares the name, the DirectX version,
// the platform and the return value with a table. A row holds the record together with the WOW64
// flag and the registry facts, so the result does not depend on the system that runs the test. The
// second test passes a service pack text too long for the name and checks where it is cut.
struct Case {
    const char *what;
    u32 major, minor, build, platform;
    const char *servicePack;
    // Tells whether suite and product carry information. Without it, the NT 4 rows get their
    // edition from registryProductType.
    bool extended;
    // A bit mask in which the order of tests matters: 0x82 holds both 0x80 and 0x2, and the 2000
    // row expects Datacenter, not Advanced.
    u16 suite;
    u8 product;
    // Nonzero selects the x64 names, but only with an extended record; the basic x64 row still
    // gives "Windows XP ".
    i32 wow64;
    // On basic NT 4 records WINNT gives Workstation, LanmanNT Server and SERVERNT Advanced Server.
    const char *registryProductType; // null: unreadable
    // Turns "Service Pack 6" into "Service Pack 6a" on NT 4 when 1. It has no effect when the
    // product type cannot be read.
    i32 hotfix;
    // Compared exactly, trailing and double blanks included. A Longhorn row without a service pack
    // has two blanks before "(Build 6000)".
    const char *text;
    // Stays 0 where the version gives no answer, as for Win32s and 7.0.
    u32 directX;
    // The return value, 0 in the single row where a basic NT 4 record meets an unreadable
    // registry.
    i32 probe;
};

// Rows with a basic record use 0 instead of these, since such a record has no product type.
const u8 W = OS_PRODUCT_WORKSTATION, S = OS_PRODUCT_SERVER;

// Neighbouring rows often differ in one input, to pin down one decision. Suite 0x400 alone means
// Web Edition, while 0x410 falls back to Standard, so the whole mask is compared there. Build
// 0x04000565 must print as 1381, which is its low 16 bits, 0x565.
const Case kCases[] = {
    {"Win32s", 3, 10, 0, 0, "", false, 0, 0, 0, nullptr, 0, "Win32s", 0, 1},
    {"95", 4, 0, 950, 1, "", false, 0, 0, 0, nullptr, 0, "Windows 95 ", 0x300, 1},
    {"95 OSR2 B", 4, 0, 1111, 1, " B", false, 0, 0, 0, nullptr, 0, "Windows 95 OSR2 ", 0x500, 1},
    {"95 OSR2 C", 4, 0, 1212, 1, " C", false, 0, 0, 0, nullptr, 0, "Windows 95 OSR2 ", 0x500, 1},
    {"98", 4, 10, 1998, 1, " ", false, 0, 0, 0, nullptr, 0, "Windows 98 ", 0x500, 1},
    {"98 SE", 4, 10, 2222, 1, " A ", false, 0, 0, 0, nullptr, 0, "Windows 98 SE ", 0x500, 1},
    {"Me", 4, 90, 3000, 1, " ", false, 0, 0, 0, nullptr, 0, "Windows Millennium Edition", 0x600, 1},
    {"XP Professional", 5, 1, 2600, 2, "Service Pack 3", true, 0x100, W, 0, nullptr, 0, "Windows XP Professional ",
     0x801, 1},
    {"XP Home", 5, 1, 2600, 2, "Service Pack 2", true, 0x300, W, 0, nullptr, 0, "Windows XP Home Edition ", 0x801, 1},
    {"2000 Professional", 5, 0, 2195, 2, "Service Pack 4", true, 0, W, 0, nullptr, 0, "Windows 2000 Professional ",
     0x700, 1},
    {"2000 Datacenter", 5, 0, 2195, 2, "", true, 0x82, S, 0, nullptr, 0, "Windows 2000 Datacenter Server ", 0x700, 1},
    {"2000 Advanced", 5, 0, 2195, 2, "", true, 0x2, S, 0, nullptr, 0, "Windows 2000 Advanced Server ", 0x700, 1},
    {"2000 Server", 5, 0, 2195, 2, "", true, 0x10, S, 0, nullptr, 0, "Windows 2000 Server ", 0x700, 1},
    {"2003 Datacenter", 5, 2, 3790, 2, "", true, 0x80, S, 0, nullptr, 0,
     "Windows Server 2003 family, Datacenter Edition ", 0x801, 1},
    {"2003 Enterprise", 5, 2, 3790, 2, "", true, 0x2, S, 0, nullptr, 0,
     "Windows Server 2003 family, Enterprise Edition ", 0x801, 1},
    {"2003 Web", 5, 2, 3790, 2, "", true, 0x400, S, 0, nullptr, 0, "Windows Server 2003 family, Web Edition ", 0x801,
     1},
    {"2003 Web plus another suite", 5, 2, 3790, 2, "", true, 0x410, S, 0, nullptr, 0,
     "Windows Server 2003 family, Standard Edition ", 0x801, 1},
    {"Longhorn", 6, 0, 6000, 2, "", true, 0x100, W, 0, nullptr, 0, "Windows Longhorn Professional  (Build 6000)", 0x900,
     1},
    {"Longhorn SP1 home", 6, 0, 6001, 2, "Service Pack 1", true, 0x200, W, 0, nullptr, 0,
     "Windows Longhorn Home Edition Service Pack 1 (Build 6001)", 0x900, 1},
    {"NT 4 workstation", 4, 0, 1381, 2, "Service Pack 5", true, 0, W, 0, nullptr, 0, "Windows NT Workstation 4.0 ",
     0x300, 1},
    {"NT 4 enterprise SP6a", 4, 0, 1381, 2, "Service Pack 6", true, 0x2, S, 0, nullptr, 1,
     "Windows NT Server 4.0, Enterprise Edition Service Pack 6a (Build 1381)", 0x300, 1},
    {"NT 4 basic WINNT SP6a", 4, 0, 0x04000565, 2, "Service Pack 6", false, 0, 0, 0, "WINNT", 1,
     "Windows NT Workstation 4.0 Service Pack 6a (Build 1381)", 0x300, 1},
    {"NT 4 basic LANMANNT SP6", 4, 0, 1381, 2, "Service Pack 6", false, 0, 0, 0, "LanmanNT", 0,
     "Windows NT Server 4.0 Service Pack 6 (Build 1381)", 0x300, 1},
    {"NT 4 basic SERVERNT", 4, 0, 1381, 2, "Service Pack 4", false, 0, 0, 0, "SERVERNT", 0,
     "Windows NT Advanced Server 4.0 ", 0x300, 1},
    {"NT 4 basic, registry unreadable", 4, 0, 1381, 2, "Service Pack 6", false, 0, 0, 0, nullptr, 1, "Windows NT ",
     0x300, 0},
    {"later, minor 2", 7, 2, 9000, 2, "", true, 0, S, 0, nullptr, 0, "Windows Server 2003 family, Server 4.0 ", 0x801,
     1},
    {"later, minor 0", 7, 0, 9000, 2, "", true, 0, W, 0, nullptr, 0, "Windows 7.0Professional ", 0, 1},
    {"x64 XP", 5, 2, 3790, 2, "Service Pack 2", true, 0x100, W, 1, nullptr, 0,
     "Windows XP/2003 64-Bit Family, x64 Edition ", 0x801, 1},
    {"x64 2003 Enterprise", 5, 2, 3790, 2, "", true, 0x2, S, 1, nullptr, 0,
     "Windows XP/2003 64-Bit Family, x64 Enterprise Edition ", 0x801, 1},
    {"x64 Longhorn home", 6, 0, 6001, 2, "Service Pack 1", true, 0x200, W, 1, nullptr, 0,
     "Windows Longhorn x64 Home Edition Service Pack 1 (Build 6001)", 0x900, 1},
    {"x64 basic record", 5, 1, 2600, 2, "", false, 0, 0, 1, "WINNT", 0, "Windows XP ", 0x801, 1},
};

TEST(OsVersion, NameTables)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        OsVersionRecord v;
        // Zeroed for each row, so nothing from the row before can leak into the record.
        memset(&v, 0, sizeof v);
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        v.platform = c.platform;
        strcpy(v.servicePack, c.servicePack);
        v.extended = c.extended;
        v.suiteMask = c.suite;
        v.productType = c.product;
        OsRegistryFacts facts = {c.registryProductType, c.hotfix};
        char name[80];
        // The filler makes an unwritten name or a missing terminator show up in the comparison;
        // 0xDEAD does the same for the two numbers.
        memset(name, 'Z', sizeof name);
        u32 dx = 0xDEAD, platform = 0xDEAD;
        const i32 probe = os_DescribeVersion(&v, c.wow64, &facts, name, &dx, &platform);
        EXPECT_STREQ(name, c.text);
        EXPECT_EQ(dx, c.directX);
        EXPECT_EQ(platform, c.platform);
        EXPECT_EQ(probe, c.probe);
    }
}

TEST(OsVersion, LongServicePackTextIsCutTo79Characters)
{
    OsVersionRecord v;
    memset(&v, 0, sizeof v);
    v.major = 6;
    v.platform = 2;
    v.build = 6002;
    v.extended = 1;
    v.productType = OS_PRODUCT_WORKSTATION;
    // The zero left by memset after these 127 characters ends the string.
    memset(v.servicePack, 'p', 127);
    char name[81];
    name[80] = '!'; // the byte past the field stays untouched
    u32 dx, platform;
    // Null registry facts are accepted here, as the extended record already names the product.
    os_DescribeVersion(&v, 0, nullptr, name, &dx, &platform);
    // "Windows Longhorn Professional " takes 30 characters, which leaves 49 places for the service
    // pack text; 79 characters and the terminator fill the 80-byte field.
    EXPECT_EQ(strlen(name), 79u);
    EXPECT_EQ(std::string(name).rfind("Windows Longhorn Professional ppp", 0), 0u);
    EXPECT_EQ(name[80], '!');
}

} // namespace
