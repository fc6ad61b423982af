/*
 * Holds colours as four unclamped floats and limits them only when packing into bytes, red lowest.
 * ToRGBA32 clamps a channel before scaling it and ToRGB24 after; both drop the fraction.
 */
#include "math/CXColor.h"

#include "math/ZelHSV.h"

namespace {

uint32_t ChannelByte(float channel)
{
    if (!(channel > 0.0f)) // NaN too
        return 0;
    if (channel >= 1.0f)
        return 255;
    // 0.5 scales to 127.5 and gives 127.
    return uint32_t(channel * 255.0f);
}

// Clamped after scaling, so the result never leaves the byte.
uint32_t ScaledByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Written as a negation so that NaN gives 0 instead of reaching the cast, which is undefined
    // for it.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(scaled);
}

} // namespace

void CXColor::SetRGB(float red, float green, float blue)
{
    SetRGBA(red, green, blue, 1.0f);
}

void CXColor::SetRGBA(float red, float green, float blue, float alpha)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
}

void CXColor::FromRGBA32(uint32_t packed)
{
    r = float(packed & 0xFF) / 255.0f;
    g = float((packed >> 8) & 0xFF) / 255.0f;
    b = float((packed >> 16) & 0xFF) / 255.0f;
    a = float((packed >> 24) & 0xFF) / 255.0f;
}

uint32_t CXColor::ToRGBA32() const
{
    return ChannelByte(r) | ChannelByte(g) << 8 | ChannelByte(b) << 16 | ChannelByte(a) << 24;
}

uint32_t CXColor::ToRGB24() const
{
    return ScaledByte(r) | ScaledByte(g) << 8 | ScaledByte(b) << 16;
}

void CXColor::FromHSV(const Zel::HSV& hsv)
{
    // Starts from the current channels, so those the conversion does not write keep their values.
    float rgba[4] = {r, g, b, a};
    Zel::HSVToRGBA(hsv, rgba);
    SetRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
}
