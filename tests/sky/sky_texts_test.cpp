// The sky view's panel and information texts, the degree byte included,
// and names that look like formats passing through untouched.
#include <gtest/gtest.h>

#include "sky_texts.h"

#include <string>

namespace {

TEST(SkyTexts, PanelLines)
{
    char out[SKY_TEXT_SIZE];
    sky_FovText(out, 0.78539816339745);
    EXPECT_STREQ(out, "45.0 deg");
    sky_FovText(out, 0.00017453292093705386);
    EXPECT_STREQ(out, "0.0 deg");
    sky_MagnitudeText(out, 6.3f);
    EXPECT_STREQ(out, "Mag 6.3");

    EXPECT_STREQ(sky_StatusText(1, 1200, false, "Ready"), " ");
    EXPECT_STREQ(sky_StatusText(1, 1700, false, "Ready"), "Searching");
    EXPECT_STREQ(sky_StatusText(0, 1700, false, "Ready"), "Update");
    EXPECT_STREQ(sky_StatusText(2, 0, true, "Ready"), "Ready");
    EXPECT_STREQ(sky_StatusText(0, 0, true, nullptr), "") << "a missing language entry reads empty";
}

TEST(SkyTexts, InformationLines)
{
    char a[SKY_TEXT_SIZE], b[SKY_TEXT_SIZE];
    sky_StarInfo(a, true, 1.76, -0.29, 2.64);
    EXPECT_STREQ(a, "RA 1.8/DEC -0.3/DST 2.6");
    sky_StarInfo(a, false, 135.25, 20.04, -1.46);
    EXPECT_STREQ(a, "Az 135.2/Alt 20.0/Mag -1.5");
    sky_NebulaInfo(a, false, 10.0, 5.55);
    EXPECT_STREQ(a, "Az 10.0/Alt 5.5");
    sky_ObjectInfo(a, b, 180.0, 45.5, -2.0, 6.5, -23.44, 0.5, 1.0);
    EXPECT_EQ(std::string(a), "Az 180.00\xb0 / Alt 45.50\xb0 / Mag -2.0");
    EXPECT_EQ(std::string(b), "RA 6.50h / Dec -23.44\xb0 / Elng 0.500000 / Phase 1.000000");
    // Six hours of right ascension: a quarter turn between the angles,
    // reduced into one turn.
    EXPECT_NEAR(sky_RightAscensionHours(1.0, 1.0 - 1.5707963267948966), 6.0, 1e-9);
    EXPECT_NEAR(sky_RightAscensionHours(0.0, 1.5707963267948966), 18.0, 1e-9);
}

} // namespace
