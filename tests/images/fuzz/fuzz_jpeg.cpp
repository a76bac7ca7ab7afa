// libFuzzer harness of the JPEG reader: any bytes loaded as a .jpg file
// with decoding and a few of the load-time conversions.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_LoadImage(data, size, "input.jpg", fuzz_Flags(data, size));
    return 0;
}
