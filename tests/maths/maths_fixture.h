// Shared set-up of the maths, polygon, viewport and line tests: a started
// render system (frame block, pool, clipper buffers, angle tables) over a
// 640 x 480 display, and small helpers.
#ifndef TESTS_MATHS_FIXTURE_H
#define TESTS_MATHS_FIXTURE_H

#include "display.h"
#include "orq_math.h"
#include "orq_trig.h"
#include "render_state.h"
#include "render_system.h"
#include "system_context.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

// Relative tolerance of the processor's approximate reciprocal and
// reciprocal square root (|error| <= 1.5 * 2^-12).
constexpr float kApproxRel = 1.5f / 4096.0f;

// Capacities a test may set before the render system starts (0: default).
struct RenderCapacities {
    u16 poolCapacity = 0;
    u16 poolVertices = 0;
    u32 poolFormat = 0;
    u32 pendingCapacity = 0;
    u32 lineCapacity = 0;
    u16 renderCapacity = 0;
};

class RenderFixture : public ::testing::Test {
protected:
    RenderState &rs = g_renderState;
    DisplayState savedDisplay{};

    virtual RenderCapacities capacities() const { return {}; }

    void SetUp() override
    {
        memset(&rs, 0, sizeof rs);
        const RenderCapacities c = capacities();
        rs.poolCapacity = c.poolCapacity;
        rs.poolVertices = c.poolVertices;
        rs.poolFormat = c.poolFormat;
        rs.pendingCapacity = c.pendingCapacity;
        rs.lines.capacity = c.lineCapacity;
        rs.renderCapacity = c.renderCapacity;
        ASSERT_EQ(renderSystem_Init(), 0);
        savedDisplay = *g_sys.display;
        g_sys.display->width = 640;
        g_sys.display->height = 480;
        g_sys.display->clipX0 = 0;
        g_sys.display->clipY0 = 0;
        g_sys.display->clipX1 = 639;
        g_sys.display->clipY1 = 479;
        g_sys.display->runtimeFlags = 0;
        viewport_SetRect(nullptr, 0, 0, 639, 479, 1.0f, 1000.0f);
        viewport_SetProjection(nullptr, 1024, 1.0f);
        matrix_Identity(rs.camera.matrix);
        camera_GetViewMatrix();
    }

    void TearDown() override
    {
        renderSystem_Free();
        *g_sys.display = savedDisplay;
        memset(&rs, 0, sizeof rs);
    }
};

inline void expectVec(const float *got, std::initializer_list<float> want, float tol, const char *what = "")
{
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tol) << what << " component " << i;
        ++i;
    }
}

// A small deterministic generator for the randomised property tests.
struct Lcg {
    u32 state;
    explicit Lcg(u32 seed) : state(seed) {}
    u32 next() { return state = state * 1664525u + 1013904223u; }
    // Uniform in [lo, hi).
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() >> 8) * (1.0f / 16777216.0f); }
    i32 angle() { return (i32)(next() >> 20); }
};

#endif
