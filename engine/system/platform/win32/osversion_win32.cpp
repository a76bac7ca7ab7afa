// Windows identification through the system's version records, the
// registry and the DirectX libraries present.
#include "osversion.h"
#include "registry.h"

#include <string.h>
#include <windows.h>

// Gathers what Windows reports about itself into an OsVersionRecord plus a few registry facts,
// passes them to os_DescribeVersion and, when that returns nonzero, raises the DirectX version by
// test-loading libraries. sys_GetOsVersion drives this and calls the other routines.
// IsWow64Process is looked up at run time instead of linked, so where kernel32.dll lacks it the
// answer is 0, the same as for a native process.
i32 sys_IsWow64(void)
{
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel)
        return 0;
    IsWow64ProcessFn query =
        reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void *>(GetProcAddress(kernel, "IsWow64Process")));
    if (!query)
        return 0;
    BOOL wow64 = FALSE;
    if (!query(GetCurrentProcess(), &wow64))
        return 0;
    return wow64 ? 1 : 0;
}

namespace {

// Raises *version to value when the library loads.
void probeLibrary(u32 *version, u32 value, const char *library)
{
    if (*version >= value)
        return;
    // Only the success of the load matters, so the reference is dropped at once.
    HMODULE module = LoadLibraryA(library);
    if (module) {
        FreeLibrary(module);
        *version = value;
    }
}

} // namespace

void sys_ProbeDirectX(u32 *version)
{
    // The order runs from highest to lowest: once d3d9.dll loads, *version is 0x900 and the other
    // two calls return without loading anything.
    probeLibrary(version, 0x900, "d3d9.dll");
    probeLibrary(version, 0x801, "dpnhpast.dll");
    probeLibrary(version, 0x800, "d3d8.dll");
}

void sys_GetOsVersion(char *name, u32 *directXVersion, u32 *platform)
{
    OsVersionRecord record;
    memset(&record, 0, sizeof record);
    OSVERSIONINFOEXA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    // Windows versions that reject the larger structure get a second call with the smaller size,
    // which leaves record.extended at 0. If both calls fail, the function returns without writing
    // to its output arguments.
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info))) {
        record.extended = 1;
        record.suiteMask = info.wSuiteMask;
        record.productType = info.wProductType;
    } else {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info)))
            return;
    }
    record.major = info.dwMajorVersion;
    record.minor = info.dwMinorVersion;
    record.build = info.dwBuildNumber;
    record.platform = info.dwPlatformId;
    memcpy(record.servicePack, info.szCSDVersion, sizeof record.servicePack);
    record.servicePack[sizeof record.servicePack - 1] = 0;

    // The registry is asked only by the NT branches that need it.
    char productType[260];
    OsRegistryFacts facts = {nullptr, 0};
    if (record.platform == VER_PLATFORM_WIN32_NT) {
        // The registry stands in for wProductType only when the extended record was refused.
        // facts.productType points into this stack frame, so it is valid only until the function
        // returns.
        if (!record.extended &&
            reg_GetString(productType, REG_ROOT_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                          "ProductType") == 0 &&
            strlen(productType) < 80)
            facts.productType = productType;
        if (record.major == 4) {
            char unused[260];
            // The value read is discarded; any result other than -2 sets the flag.
            facts.hasSp6aHotfix =
                reg_GetString(unused, REG_ROOT_LOCAL_MACHINE,
                              "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", "") != -2;
        }
    }
    if (os_DescribeVersion(&record, sys_IsWow64(), &facts, name, directXVersion, platform))
        sys_ProbeDirectX(directXVersion);
}
