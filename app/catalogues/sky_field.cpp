// The catalogues' point-cloud record: arrays from the current allocator and
// the small projection the constellation centres and the tests use.
#include "sky_field.h"

#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

// Manages the arrays of a point cloud and projects directions through its two matrices. Construct
// must run before anything else, because Create begins with Release, which frees every non-null
// pointer it finds. Create either fills all five arrays or leaves the field empty, and Release
// returns it to a state from which Create can run again.
void skyfield_Construct(SkyField *field)
{
    memset(field, 0, sizeof *field);
    for (int r = 0; r < 3; ++r) {
        field->matrix[r][r] = 1.0f;
        field->camera[r][r] = 1.0f;
    }
    field->sizeMultiplier = 1.0f;
    field->scaleX = field->scaleY = 1.0f;
}

i32 skyfield_Create(SkyField *field, i32 count)
{
    skyfield_Release(field);
    // The upper bound keeps 16 * n within 32 bits: 0x7FFFFFF * 16 is 0x7FFFFFF0. The old arrays
    // are already gone here, so a rejected count leaves an empty field.
    if (count <= 0 || count > 0x7FFFFFF)
        return -1;
    MemoryInterface *mem = g_sys.memory;
    u32 n = (u32)count;
    field->positions = (f32(*)[4])mem->AllocAligned(16 * n, 16);
    field->colours = (u8(*)[4])mem->Alloc(4 * n);
    field->sizes = (f32 *)mem->Alloc(4 * n);
    field->projected = (f32(*)[4])mem->AllocAligned(16 * n, 16);
    field->cameraSpace = (f32(*)[4])mem->AllocAligned(16 * n, 16);
    // One check covers all five allocations, since Release skips the null ones and frees the rest.
    if (!field->positions || !field->colours || !field->sizes || !field->projected || !field->cameraSpace) {
        skyfield_Release(field);
        return -1;
    }
    for (u32 i = 0; i < n; ++i) {
        memset(field->colours[i], 255, 4);
        field->sizes[i] = 1.0f;
        // Placeholders that the loader overwrites.
        field->positions[i][0] = field->positions[i][1] = field->positions[i][2] = field->positions[i][3] = 0.0f;
    }
    memset(field->projected, 0, 16 * n);
    memset(field->cameraSpace, 0, 16 * n);
    field->count = count;
    field->drawnCount = count;
    return 0;
}

void skyfield_Release(SkyField *field)
{
    MemoryInterface *mem = g_sys.memory;
    // Blocks from AllocAligned must go back through FreeAligned and the others through Free, so
    // the pairs here have to match Create.
    if (field->positions)
        mem->FreeAligned(field->positions);
    if (field->colours)
        mem->Free(field->colours);
    if (field->sizes)
        mem->Free(field->sizes);
    if (field->projected)
        mem->FreeAligned(field->projected);
    if (field->cameraSpace)
        mem->FreeAligned(field->cameraSpace);
    field->positions = nullptr;
    field->colours = nullptr;
    field->sizes = nullptr;
    field->projected = nullptr;
    field->cameraSpace = nullptr;
    field->count = 0;
    field->drawnCount = 0;
}

void skyfield_Project(const SkyField *field, const f32 (*in)[4], f32 (*out)[4], f32 (*camera)[4], i32 count)
{
    for (i32 i = 0; i < count; ++i) {
        f32 world[3];
        // Only the 3x3 part of the matrix is used, as the input is a direction; the camera's
        // fourth column is added below as a translation.
        for (int r = 0; r < 3; ++r)
            world[r] = field->matrix[r][0] * in[i][0] + field->matrix[r][1] * in[i][1] + field->matrix[r][2] * in[i][2];
        f32 view[3];
        for (int r = 0; r < 3; ++r)
            view[r] = field->camera[r][0] * world[0] + field->camera[r][1] * world[1] + field->camera[r][2] * world[2] +
                      field->camera[r][3];
        // camera may be null. When given, it is filled for points behind the camera as well.
        if (camera) {
            camera[i][0] = view[0];
            camera[i][1] = view[1];
            camera[i][2] = view[2];
            camera[i][3] = 1.0f;
        }
        // Points at z = -1 or nearer are left out, which also keeps the divisor away from 0. With
        // centre 0 and scale 1, the view point (1, 1, -2) gives x 0.5, y -0.5 and depth term -0.5.
        if (view[2] < -1.0f) {
            out[i][0] = field->centreX + field->scaleX * view[0] / -view[2];
            out[i][1] = field->centreY - field->scaleY * view[1] / -view[2];
            out[i][2] = 1.0f / view[2];
            out[i][3] = view[2];
        } else {
            out[i][0] = out[i][1] = out[i][2] = out[i][3] = 0.0f;
        }
    }
}
