// Frames per second of star fields of 10,000 and 50,000 stars at
// 1024 x 768: stars_Transform, stars_Draw and the frame through the OpenGL
// plug-in, against a bare GL loop that transforms the same stars itself and
// draws them with the primitives the plug-in uses (one GL_POINTS run of
// glColor4ubv and glVertex3f). Both sides share the plug-in's context and
// window and alternate in short slices. For information, also against bare
// point sprites drawn from a vertex buffer with the GL's own transform.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "bench_window.h"
#include "display.h"
#include "orq_math.h"
#include "render_system.h"
#include "stars.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Each of the three sides runs for 8 slices of 0.25 s, about 2 s per star field. The two fields
// together therefore take a little over 12 s, since every slice overruns by part of its last
// frame.
const int kSlices = 8;
const double kSliceSeconds = 0.25;
const i32 kFieldOfView = 1024;

// Frames per second of the three sides. The fields stand in the order of the side numbers 0, 1 and
// 2, because runStars fills them by position.
struct Figures {
    double engine, bare, sprites;
};

// The three sides over one star field of n stars.
Figures runStars(RenderDriver *driver, DisplayDriver *display, i32 n)
{
    RenderState &rs = g_renderState;
    StarField f;
    stars_Construct(&f);
    // A fixed seed gives a field of n stars the same colours in every run. The values lie in
    // 96..255, so they fit a byte and no star is too dark to see.
    srand(99);
    EXPECT_EQ(stars_Create(&f, n, 0, nullptr), 0);
    for (i32 i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            f.colours[i][c] = (u8)(96 + rand() % 160);

    // These entry points are looked up through the current context, so the display must already be
    // open when runStars is called.
    auto genBuffers = (PFNGLGENBUFFERSPROC)(void *)wglGetProcAddress("glGenBuffers");
    auto bindBuffer = (PFNGLBINDBUFFERPROC)(void *)wglGetProcAddress("glBindBuffer");
    auto bufferData = (PFNGLBUFFERDATAPROC)(void *)wglGetProcAddress("glBufferData");
    auto deleteBuffers = (PFNGLDELETEBUFFERSPROC)(void *)wglGetProcAddress("glDeleteBuffers");
    auto bufferSub = (PFNGLBUFFERSUBDATAPROC)(void *)wglGetProcAddress("glBufferSubData");
    // The point-sprite side's buffer: the positions (three floats each),
    // then the colours.
    std::vector<float> xyz((size_t)n * 3);
    // Takes three floats, 12 bytes, of each position, which leaves them tightly packed as the
    // stride of 0 in glVertexPointer requires.
    for (i32 i = 0; i < n; i++)
        memcpy(&xyz[(size_t)i * 3], f.positions[i], 12);
    GLuint vbo = 0;
    genBuffers(1, &vbo);
    bindBuffer(GL_ARRAY_BUFFER, vbo);
    // Each star needs 12 bytes of position and 4 of colour. With 10,000 stars the buffer holds
    // 160,000 bytes and the colours start at byte 120,000.
    bufferData(GL_ARRAY_BUFFER, (GLsizeiptr)n * 16, nullptr, GL_STATIC_DRAW);
    bufferSub(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 12, xyz.data());
    bufferSub(GL_ARRAY_BUFFER, (GLintptr)n * 12, (GLsizeiptr)n * 4, f.colours);
    EXPECT_TRUE(genBuffers && bindBuffer && bufferData && bufferSub && deleteBuffers);
    // While a buffer is bound, GL reads array pointers as offsets into it, so it is unbound before
    // the other sides use the context.
    bindBuffer(GL_ARRAY_BUFFER, 0);

    const Viewport &v = rs.viewport;
    long frames[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    // Shared by all sides and never reset between slices, so each side carries on the rotation
    // where the one before it stopped.
    i32 turn = 0;
    for (int slice = 0; slice < kSlices; slice++) {
        for (int k = 0; k < 3; k++) {
            // The starting side moves on with every slice: 0 1 2, then 1 2 0, then 2 0 1, so no
            // side keeps a fixed place in the order.
            const int side = (slice + k) % 3;
            double start = bench_Now(), t = start;
            while (t - start < kSliceSeconds) {
                bench_Pump();
                // The field turns a little every frame on every side.
                matrix_Identity(f.matrix);
                // The mask wraps the angle from 4095 back to 0.
                matrix_RotateY(f.matrix, turn++ & 4095);
                f.matrix[15] = 0.0f;
                if (side == 0) {
                    renderSystem_ResetFrame();
                    driver->BeginScene();
                    const u8 black[3] = {0, 0, 0};
                    driver->Clear(black, 0.0f, nullptr, 3);
                    const float eye[4] = {0, 0, 0, 0};
                    stars_Transform(&f, eye);
                    stars_Draw(&f, nullptr);
                    renderSystem_RenderFrame();
                } else if (side == 1) {
                    driver->BeginScene();
                    glClearDepth(0.0);
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    // The same rotation and projection, point by point.
                    float m[16];
                    // The product is read column by column below: ex takes m[0], m[4] and m[8].
                    // Elements 12 to 14 are left out, so the stars turn but are not moved.
                    matrix_MulCamera(m, f.matrix);
                    glMatrixMode(GL_PROJECTION);
                    glLoadIdentity();
                    // One unit is one pixel, with y running downwards from the top edge, because
                    // sx and sy below are already window coordinates.
                    glOrtho(0, 1024, 768, 0, -1, 1);
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                    glBegin(GL_POINTS);
                    for (i32 i = 0; i < n; i++) {
                        const float *p = f.positions[i];
                        const float ex = m[0] * p[0] + m[4] * p[1] + m[8] * p[2];
                        const float ey = m[1] * p[0] + m[5] * p[1] + m[9] * p[2];
                        const float ez = m[2] * p[0] + m[6] * p[1] + m[10] * p[2];
                        // Tested before the division by ez. Depth falls with distance here, so a
                        // star at or above nearZ is too close or behind the eye.
                        if (ez >= v.nearZ)
                            continue;
                        const float r = 1.0f / ez;
                        const float sx = v.xScale * ex * r + v.xCentre, sy = v.yScale * ey * r + v.yCentre;
                        // The edges count as inside: with a right edge of 1023, a star at 1023.0
                        // is drawn and one at 1023.5 is dropped.
                        if (sx < v.x0 || sx > v.x1 || sy < v.y0 || sy > v.y1)
                            continue;
                        glColor4ubv(f.colours[i]);
                        glVertex3f(sx, sy, 0.0f);
                    }
                    glEnd();
                    driver->EndScene();
                } else {
                    driver->BeginScene();
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT);
                    glMatrixMode(GL_PROJECTION);
                    glLoadIdentity();
                    // A half width of 1 at distance 1 spans 90 degrees, and 0.75 is 768 / 1024.
                    // The near and far distances are those the test gives the viewport.
                    glFrustum(-1, 1, -0.75, 0.75, 1, 100000);
                    glMatrixMode(GL_MODELVIEW);
                    float m[16];
                    matrix_MulCamera(m, f.matrix);
                    // Only the 3 x 3 rotation is taken from m. The rest is written out as
                    // identity, since f.matrix[15] was set to 0 and GL needs a w of 1.
                    const float gl[16] = {m[0], m[1], m[2], 0, m[4], m[5], m[6], 0, m[8], m[9], m[10], 0, 0, 0, 0, 1};
                    glLoadMatrixf(gl);
                    glEnable(GL_POINT_SPRITE_ARB);
                    glPointSize(2.0f);
                    bindBuffer(GL_ARRAY_BUFFER, vbo);
                    glEnableClientState(GL_VERTEX_ARRAY);
                    glEnableClientState(GL_COLOR_ARRAY);
                    // With the buffer bound, both pointers are byte offsets: 0 for the positions
                    // and n * 12 for the colours.
                    glVertexPointer(3, GL_FLOAT, 0, nullptr);
                    glColorPointer(4, GL_UNSIGNED_BYTE, 0, (const void *)(uintptr_t)((size_t)n * 12));
                    glDrawArrays(GL_POINTS, 0, n);
                    glDisableClientState(GL_VERTEX_ARRAY);
                    glDisableClientState(GL_COLOR_ARRAY);
                    bindBuffer(GL_ARRAY_BUFFER, 0);
                    glDisable(GL_POINT_SPRITE_ARB);
                    driver->EndScene();
                }
                display->Flip();
                frames[side]++;
                t = bench_Now();
            }
            // Adds the time really spent, including the overrun of the last frame, so that frames
            // and seconds cover the same span.
            seconds[side] += t - start;
        }
    }
    deleteBuffers(1, &vbo);
    stars_Release(&f);
    return {frames[0] / seconds[0], frames[1] / seconds[1], frames[2] / seconds[2]};
}

TEST(BenchStars, StarFieldsKeepUpWithABareGlLoop)
{
    // Room for every star in the frame's point list.
    g_renderState.points.capacity = 50000;
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = bench_MakeWindow("orq_bench_stars");
    ASSERT_NE(window, nullptr);
    display->driverFlags |= DISPLAY_DRIVER_KEEP_WINDOW;
    ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS));
    // Checks that opening the display kept the room asked for above, since the larger field has
    // exactly 50000 stars.
    ASSERT_GE(g_renderState.points.capacity, 50000u);

    Viewport &v = g_renderState.viewport;
    viewport_SetRect(&v, 0, 0, 1023, 767, 1.0f, 100000.0f);
    v.aspect = 1024.0f / 768.0f;
    viewport_SetProjection(&v, kFieldOfView, v.aspect);
    // With an identity camera, the field's own rotation is the only one in play on all sides.
    matrix_Identity(g_renderState.camera.matrix);

    Figures figures[2];
    const i32 counts[2] = {10000, 50000};
    for (int c = 0; c < 2; c++)
        figures[c] = runStars(driver, display, counts[c]);

    // runStars has released its field and buffer by now, while the context was still there. The
    // display closes before its plug-in is unloaded, and the window goes last.
    tst_CloseGlDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);
    g_renderState.points.capacity = 0;

    for (int c = 0; c < 2; c++) {
        const Figures &f = figures[c];
        printf("%d stars at 1024 x 768: stars_Transform + stars_Draw + frame %.1f fps, bare GL loop %.1f fps; "
               "ratio engine / bare %.3f; for information, bare point sprites from a vertex buffer %.1f fps "
               "(ratio engine / sprites %.3f)\n",
               counts[c], f.engine, f.bare, f.engine / f.bare, f.sprites, f.engine / f.sprites);
        ASSERT_GT(f.bare, 0.0);
        // Only the bare loop sets a limit: if it reaches 100 fps, the engine must reach at least
        // 80. The sprite figure is printed but not judged.
        EXPECT_GE(f.engine / f.bare, 0.8) << counts[c] << " stars";
    }
}

} // namespace
