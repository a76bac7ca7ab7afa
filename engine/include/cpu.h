// Processor identification: CPUID access, the identification rules that
// turn CPUID words into a CpuInfo, and the clock-speed measurement.
#ifndef ORQ_CPU_H
#define ORQ_CPU_H

#include "system_context.h"

// CpuInfo.featureFlags bits.
enum CpuFeatureFlags : u32 {
    CPU_FEATURE_CPUID_A = 0x01, // set together with CPU_FEATURE_CPUID
    CPU_FEATURE_CPUID_B = 0x02, // set together with CPU_FEATURE_CPUID
    CPU_FEATURE_SERIAL = 0x04,  // serial number read
    CPU_FEATURE_CPUID = 0x08,   // CPUID instruction present
    CPU_FEATURE_CPUID_C = 0x10, // set together with CPU_FEATURE_CPUID
    CPU_FEATURE_L1_KNOWN = 0x80,
    CPU_FEATURE_L2_KNOWN = 0x100,
    CPU_FEATURE_L3_KNOWN = 0x200,
    CPU_FEATURE_ALWAYS = 0x400,
};

// Feature bits of the leaf-1 EDX word that other parts test.
#define CPU_EDX_FPU (1u << 0)
#define CPU_EDX_TSC (1u << 4)
#define CPU_EDX_CMOV (1u << 15)
#define CPU_EDX_SERIAL (1u << 18)
#define CPU_EDX_MMX (1u << 23)
#define CPU_EDX_SSE (1u << 25)
#define CPU_EDX_SSE2 (1u << 26)
#define CPU_ECX_SSE3 (1u << 0)
#define CPU_EXT_EDX_3DNOW (1u << 31)
#define CPU_EXT_EDX_3DNOW_EXT (1u << 30)

// The processor operations identification needs; cpu_Identify uses the
// real instructions, tests script them.
struct CpuidSource {
    void *user;
    i32 (*hasCpuid)(void *user);                     // -1 present, 0 absent
    void (*cpuid)(void *user, u32 out[4], u32 leaf); // EAX, EBX, ECX, EDX
    u32 (*measureMhz)(void *user);                   // MHz
};

i32 cpu_HasCpuid(void); // -1 when EFLAGS bit 21 toggles, else 0
void cpu_Cpuid(u32 out[4], u32 leaf);
void cpu_GetVendor(CpuInfo *info);
void cpu_GetBrandString(char *name); // 48 bytes
u32 cpu_MeasureMhz(void);
void cpu_Identify(CpuInfo *info);

// cpu_Identify's rules over any source of CPUID words.
void cpu_IdentifyFrom(CpuInfo *info, const CpuidSource *source);

// MHz from two 64-bit time-stamp counter readings one second apart.
u32 cpu_MhzFromTicks(u64 first, u64 second);

// Reads the full 64-bit time-stamp counter.
u64 cpu_ReadTsc(void);

#endif
