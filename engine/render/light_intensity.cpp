// The intensity of a light at a sphere. The host's lighting code and the
// renderer plug-ins' light choice compile this one source, so that both
// rank lights alike.
#include "light.h"

#include <math.h>

float light_Intensity(const Light *light, const float lightPosition[4], const float point[4], float radius)
{
    // Luminance of the diffuse colour, red 77, green 150, blue 29 (of 256),
    // each product shifted on its own and summed as an 8-bit value.
    u32 lum = ((light->diffuse[1] * 150u) >> 8) + ((light->diffuse[0] * 77u) >> 8) + ((light->diffuse[2] * 29u) >> 8);
    float intensity = (float)(lum & 0xff) / 255.0f;
    float dx = point[0] - lightPosition[0], dy = point[1] - lightPosition[1], dz = point[2] - lightPosition[2];
    float d = sqrtf(dx * dx + dy * dy + dz * dz) - radius;
    if (light->lightKind == LIGHT_DIRECTIONAL_ALT)
        return intensity;
    if (intensity == 0.0f)
        return 0.0f;
    if (light->lightFlags & LIGHT_RANGE_LIMITED) {
        if (d >= light->rangeEnd)
            return 0.0f;
        if (d < light->rangeStart)
            return intensity;
        return (1.0f - (d - light->rangeStart) / (light->rangeEnd - light->rangeStart)) * intensity;
    }
    if (light->lightFlags & LIGHT_EXPLICIT_ATTENUATION) {
        const float *a = light->attenuation;
        float denominator = (d * a[2] + a[1]) * d + a[0];
        return denominator != 0.0f ? intensity / denominator : intensity;
    }
    return intensity;
}
