// Windows identification: the version and edition text, the platform id
// and the DirectX version of SystemContext.
#ifndef ORQ_OSVERSION_H
#define ORQ_OSVERSION_H

#include "orq_types.h"

// The version record the system reports, in portable form.
struct OsVersionRecord {
    u32 major;
    u32 minor;
    u32 build;
    u32 platform;          // 0 Win32s, 1 Windows 9x, 2 NT
    char servicePack[128]; // service-pack text (9x: extra version letters)
    u32 extended;          // non-zero when the fields below were reported
    u16 suiteMask;         // OS_SUITE_* bits
    u8 productType;        // OS_PRODUCT_*
};

enum OsProductType : u8 {
    OS_PRODUCT_WORKSTATION = 1,
    OS_PRODUCT_DOMAIN_CONTROLLER = 2,
    OS_PRODUCT_SERVER = 3,
};

enum OsSuite : u16 {
    OS_SUITE_ENTERPRISE = 0x0002,
    OS_SUITE_DATACENTER = 0x0080,
    OS_SUITE_PERSONAL = 0x0200,
    OS_SUITE_BLADE = 0x0400,
};

// Registry facts the NT text may need, read by the caller.
struct OsRegistryFacts {
    const char *productType; // "ProductType" of the product options key; null when unreadable
    i32 hasSp6aHotfix;       // the Q246009 hotfix key exists
};

// Builds the name text (at most 79 characters), the DirectX version the
// version implies and the platform id from a version record. Returns 1 when
// the caller should go on to probe for DirectX, 0 when it must stop there.
i32 os_DescribeVersion(const OsVersionRecord *version, i32 wow64, const OsRegistryFacts *facts, char *name,
                       u32 *directXVersion, u32 *platform);

// The real thing: asks the system, then probes for DirectX. name: 80 bytes.
void sys_GetOsVersion(char *name, u32 *directXVersion, u32 *platform);

// Non-zero when this is a 32-bit process on 64-bit Windows.
i32 sys_IsWow64(void);

// Raises *version to 0x900, 0x801 or 0x800 by the DirectX libraries present.
void sys_ProbeDirectX(u32 *version);

#endif
