// Light records read in place by the render system and the renderer
// plug-ins: the light object, its per-frame state and its shadow-map
// projector.
#ifndef ORQ_LIGHT_H
#define ORQ_LIGHT_H

#include "material.h"
#include "orq_math.h"

struct LightProjector;
struct Light;

// Light.lightKind.
enum LightKind : u8 {
    LIGHT_DIRECTIONAL = 0,
    LIGHT_SPOT = 1,
    LIGHT_POINT = 2,
    LIGHT_DIRECTIONAL_ALT = 3,
};

// Light.lightFlags.
enum LightFlags : u8 {
    LIGHT_PERSISTENT = 0x2,    // stays in the frame list across transforms
    LIGHT_RANGE_LIMITED = 0x8, // attenuation from rangeStart..rangeEnd
    LIGHT_EXPLICIT_ATTENUATION = 0x20,
    LIGHT_CASTS_SHADOWS = 0x40,
};

// Light.state.
enum LightStateBits : u8 {
    LIGHT_STATE_OFF = 0x1, // dark phase of a blink
    LIGHT_STATE_BLINKING = 0x2,
    LIGHT_STATE_ANNOUNCED = 0x4,
};

// Light.callback: event 0 first joins the frame, 1 joins again, 2 freed.
typedef void(ORQ_CALL *LightCallback)(i32 event, Light *light, void *matrixSource);

// The record of a light object.
struct alignas(16) Light {
    float matrix[16]; // row 2 the direction, row 3 the position
    TransformKey key;
    float attenuation[3]; // constant, linear, quadratic (flag 0x20)
    float spotExponent;
    float rangeStart; // distance where range attenuation begins (flag 0x8)
    float rangeEnd;   // distance where the light ends
    u32 nextToggle;   // ms: frame time of the next blink toggle
    u32 onTime;       // ms
    u32 offTime;      // ms
    u16 outerCone;    // spot cone, 4096 steps a turn
    u16 innerCone;    // spot hot spot
    u8 colour0[4];
    u8 ambient[4]; // red, green, blue
    u8 diffuse[4]; // the light's intensity comes from it
    u8 specular[4];
    u8 lightKind;  // LightKind
    u8 lightFlags; // LightFlags
    u8 state;      // LightStateBits
    u8 flareAlpha; // 0..255
    float radius;  // size of the light (shadow cube)
    void *callbackData;
    LightCallback callback;
    LightProjector *projector; // shadow-map projector, or null
};

// One entry of RenderState.frameLightStates (entry i belongs to frameLights[i]).
struct alignas(16) LightState {
    float localDirection[4]; // the light's direction in the lit object's frame
    float localPosition[4];  // its position in that frame
    float corners[8][4];     // the light's cube
    Light *light;
    void *matrixSource; // the light's node when it holds its own matrix, else the Light
    float intensity;
    float cosInner;   // cos(innerCone / 2)
    float cosOuter;   // cos(outerCone / 2)
    float coneScale;  // 1 / (cosInner - cosOuter)
    float rangeScale; // 1 / (rangeEnd - rangeStart), 1 without flag 0x8
};

// The shadow-map record a Light points at.
struct alignas(16) LightProjector {
    float view[16];       // the light's view matrix from the last light view
    float projection[16]; // the light's projection matrix
    Material material;    // first texture: the square render target (width = map size)
    float range;          // handed over as projectorRange
    float bias;           // handed over as projectorBias
    float near;           // positive distance
    float far;            // positive distance
    i32 fieldOfView;      // 4096 steps a turn
    u32 valid;            // 1 when the last light view drew into the map
};

// The light's intensity at a sphere of the radius around point, with the
// light at lightPosition: its diffuse luminance / 255, attenuated by range
// or by the explicit terms (directional lights are not attenuated). The
// host and the renderer plug-ins compile the same source.
float light_Intensity(const Light *light, const float lightPosition[4], const float point[4], float radius);

ORQ_CHECK_OFFSET(Light, key, 64);
ORQ_CHECK_OFFSET(Light, attenuation, 128);
ORQ_CHECK_OFFSET(Light, outerCone, 164);
ORQ_CHECK_OFFSET(Light, lightKind, 184);
ORQ_CHECK_OFFSET(Light, radius, 188);
ORQ_CHECK_OFFSET(Light, projector, 200);
ORQ_CHECK_SIZE(Light, 208);
ORQ_CHECK_OFFSET(LightState, light, 160);
ORQ_CHECK_SIZE(LightState, 192);
ORQ_CHECK_OFFSET(LightProjector, material, 128);
ORQ_CHECK_OFFSET(LightProjector, range, 284);
ORQ_CHECK_OFFSET(LightProjector, valid, 304);

#endif
