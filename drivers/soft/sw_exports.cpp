// The plug-in file's exports (cdecl, undecorated) and the one thing that
// tells its two builds apart: SW_BUILD_SSE2 selects the description text,
// the processor features Open requires and the span kernels.
#include "sw_driver.h"

#include "cpu.h"

#include <string.h>

#if SW_BUILD_SSE2
const SoftVariant sw_variant = {"Software Renderer/SSE2", CPU_EDX_SSE2 | CPU_EDX_SSE | CPU_EDX_MMX, &sw_kernelsSse2};
#else
const SoftVariant sw_variant = {"Software Renderer/SSE", CPU_EDX_SSE | CPU_EDX_MMX, &sw_kernelsMmx};
#endif

ORQ_EXPORT i32 ORQ_CALL orq_GetVersion(void) { return RENDER_INTERFACE_VERSION; }

// The display handshake is answered, but this file brings no display driver.
ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return DISPLAY_INTERFACE_VERSION; }

ORQ_EXPORT const char *ORQ_CALL orq_GetDescription(DriverDescription *d)
{
    d->rendererKind = RENDERER_SOFTWARE;
    d->version = orq_GetVersion();
    strcpy(d->name, sw_variant.description);
    return d->name;
}

ORQ_EXPORT RenderDriver *ORQ_CALL orq_GetDriver(SystemContext *context) { return sw_GetDriver(context); }
