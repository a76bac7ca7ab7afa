// Table trigonometry on integer angles: 4096 steps to a turn. The render
// state's trigTables (8192 floats, filled by trig_InitTables at render-system
// start-up) hold the cosine of every step followed by the arc-cosine table
// for c = i / 2048, i = -2048 .. 2047.
#ifndef ORQ_TRIG_H
#define ORQ_TRIG_H

#include "orq_types.h"

#define TRIG_STEPS 4096      // angle steps to a full turn
#define TRIG_TABLE_SIZE 8192 // floats in trigTables
#define TRIG_ACOS_BASE 6144  // index of acos(0) in trigTables

// cos a = table[a & 0xfff].
float trig_Cos(i32 a);
// sin a = cos(a - 1024) = table[(a - 1024) & 0xfff].
float trig_Sin(i32 a);
// acos c in radians = table[6144 + trunc(2048·c)], the index kept inside the
// arc-cosine table (c = 1.0 reads the last entry, acos(2047 / 2048)).
float trig_ArcCos(float c);
// Radians to steps, truncated toward zero.
i32 trig_StepsFromRadians(double radians);

#endif
