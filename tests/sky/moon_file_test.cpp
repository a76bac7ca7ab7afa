// The moon2.png our skinsheet tool makes from kstars-data's full disc is
// taken by the landed phase loader: square, 32-bit, bound to a sprite with
// a driver texture, its pristine copy kept, and a phase renders into it.
#include "moon_phase.h"

#include "image.h"
#include "rec_fixture.h"

#include <string.h>

namespace {

class MoonFile : public RecRendererTest {};

TEST_F(MoonFile, TheLoaderTakesTheBuiltPicture)
{
    img_RegisterCodecs();
    MoonPhaseTexture m;
    ASSERT_TRUE(moonPhase_Load(&m, MOON_FILE_DIR));
    EXPECT_EQ(m.image.width, 256u);
    EXPECT_EQ(m.image.height, 256u);
    EXPECT_EQ(m.image.bitsPerPixel, 32);
    ASSERT_NE(m.pristine, nullptr);
    EXPECT_EQ(memcmp(m.pristine, m.image.pixels, 256 * 256 * 4), 0);
    // The disc is opaque in the middle and lit there at full phase.
    const u32 centre = (128 * 256 + 128) * 4;
    EXPECT_EQ(m.pristine[centre + 3], 255);
    moonPhase_Render(&m, 1.0f, 3.0f, true, false);
    EXPECT_EQ(m.image.pixels[centre + 3], (255 * 255) >> 8);
    moonPhase_Render(&m, 0.0f, 0.5f, true, false);
    EXPECT_LT(m.image.pixels[(128 * 256 + 60) * 4 + 3], 8);
    moonPhase_Release(&m);
}

} // namespace
