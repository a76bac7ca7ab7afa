// The screen grab and numbered screenshots on the desktop.
#include "image.h"

#include <stdio.h>
#include <string.h>

#include "display.h"
#include "fileio.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "system_context.h"

// Highest screenshot number; names run from 0000 to this.
static const u32 k_lastShot = 998;

i32 img_GrabScreen(Image *image)
{
    DisplayState *d = g_sys.display;
    memset(image, 0, sizeof *image);
    if (!d || !d->driver || !d->driver->GetInfo || d->width <= 0 || d->height <= 0)
        return -1;
    image->width = (u32)d->width;
    image->height = (u32)d->height;
    image->bitsPerPixel = d->bitsPerPixel;
    image->palette = nullptr;
    // The driver writes 24-bit pixels whatever the display's depth: the
    // block holds at least that much.
    u32 bytes = d->bytesPerPixel > 3 ? d->bytesPerPixel : 3;
    u64 size = (u64)bytes * image->width * image->height;
    if (size > 0x7FFFFFFFu)
        return -1;
    image->size = (u32)size;
    image->bytesPerRow = bytes * image->width;
    image->pixels = (u8 *)g_sys.heap->Alloc(image->size);
    if (!image->pixels)
        return -1;
    memset(image->pixels, 0xFF, image->size);
    Image *target = image;
    return d->driver->GetInfo(DISPLAY_INFO_GRAB, &target);
}

i32 img_Screenshot(const char *prefix)
{
    char desktop[ORQ_MAX_PATH];
    sys_GetFolder(SYS_FOLDER_DESKTOP, desktop, sizeof desktop);
    if (!prefix)
        prefix = "";

    // The first number whose file does not exist yet; when every name is
    // taken nothing is written (no shot is overwritten).
    char name[ORQ_MAX_PATH];
    bool found = false;
    for (u32 number = 0; number <= k_lastShot; number++) {
        int length = snprintf(name, sizeof name, "%s/%s%04u.%s", desktop, prefix, number, "bmp");
        if (length < 0 || (size_t)length >= sizeof name)
            return 1;
        if (!g_sys.diskFileSystem->Exists(name)) {
            found = true;
            break;
        }
    }
    if (!found)
        return 1;

    Image shot;
    img_GrabScreen(&shot);
    if ((shot.bitsPerPixel == 15 || shot.bitsPerPixel == 16) && shot.pixels) {
        img_DisplayTo555((u16 *)(void *)shot.pixels, shot.width * shot.height);
        shot.bitsPerPixel = 16;
    }
    i32 result = 1;
    ImageCodec *codec = codec_Find(name);
    if (codec && codec->save && shot.pixels) {
        FileSystemDriver *current = g_sys.fileSystem;
        fio_UseDisk();
        result = codec->save(name, &shot) == 0 ? 0 : 1;
        g_sys.fileSystem = current;
    }
    if (shot.pixels)
        g_sys.heap->Free(shot.pixels);
    return result;
}
