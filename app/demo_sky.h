// What halcyra.exe shows of the sky so far, over the Earth scene: stars
// scattered at random behind the Earth, a Sun whose lens flare fades out
// while the Earth hides it, the scan-line overlay and a quit button drawn
// with the skin.
#ifndef HALCYRA_DEMO_SKY_H
#define HALCYRA_DEMO_SKY_H

#include "orq_types.h"

struct Scene;

// Stars, the Sun light with its flare (added to the scene), the sheets, the
// widgets and the overlay, from the media folder; nothing when the command
// line holds "-nosky".
void skyDemo_Load(Scene *scene);
// The stars, drawn straight away behind everything, and the Sun's place for
// the frame (after the clear, before the scene transform).
void skyDemo_Frame(u32 frame);
// The overlay, the screen corners and the quit button queued for the frame
// (after the scene transform); a click on the button closes the window.
void skyDemo_Draw2D(void);
// Everything skyDemo_Load made, except what the scene owns.
void skyDemo_Release(void);

// The Sun's path: it moves across the sky and behind the Earth, from
// x = -SPAN to +SPAN and back at the height and depth given, in
// SKY_SUN_PERIOD_MS milliseconds; seen from the camera the Earth hides it
// for |x| below about 4.2.
#define SKY_SUN_SPAN 6.5f
#define SKY_SUN_Y 0.25f
#define SKY_SUN_Z -12.0f
enum { SKY_SUN_PERIOD_MS = 8000, SKY_STAR_COUNT = 4000 };
// The quit button: its top-left corner from the window's top-right corner
// and its width, pixels.
enum { SKY_QUIT_MARGIN = 12, SKY_QUIT_WIDTH = 72 };

#endif
