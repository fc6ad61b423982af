#include "math/ZelHSV.h"

namespace Zel {

void HSVToRGBA(const HSV& hsv, float* rgba)
{
    const float h = hsv.hue, s = hsv.saturation, v = hsv.value;
    rgba[3] = 1.0f;
    if (s == 0.0f) {
        rgba[0] = rgba[1] = rgba[2] = v;
        return;
    }
    const float h6 = h == 1.0f ? 0.0f : 6.0f * h;
    // The sector is h6 truncated; a huge or NaN hue, like any sector outside
    // 0..5, changes nothing.
    if (!(h6 > -1.0f && h6 < 6.0f))
        return;
    const int i = int(h6);
    const float f = h6 - float(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    float r, g, b;
    switch (i) {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    case 5:
        r = v;
        g = p;
        b = q;
        break;
    default:
        return;
    }
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = b;
}

} // namespace Zel
