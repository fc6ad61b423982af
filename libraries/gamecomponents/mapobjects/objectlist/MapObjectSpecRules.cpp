/*
 * Turns an asset's configuration tags into bits of the params' flag word and fields of the
 * placement, and tests the result for simplicity. ReadMapObjectPlacement relies on bits 0, 8 and
 * 20 already being in the params, since they choose defaults for other tags. IsSimpleMapObjectSpec
 * needs both filled in, because it reads the flags, the dig hole, the snap mode and the physics
 * type.
 */
#include "MapObjectSpecRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MapObjectSpecRulesLocal
{

// Radians in one degree: 90 becomes about 1.5708.
constexpr float kDegrees = 0.0174533f;

Zel::PString Tag(const char* text) { return TagContainer::MakeTagName(text); }

void SetBit(MapKindSpecParams& p, int bit, bool on)
{
    // The 1 is widened before the shift, because bits above 31 are used and shifting a plain int
    // that far is undefined.
    p.flags = on ? p.flags | (uint64_t(1) << bit) : p.flags & ~(uint64_t(1) << bit);
}

bool Bit(const MapKindSpecParams& p, int bit) { return (p.flags >> bit) & 1u; }

} // namespace MapObjectSpecRulesLocal

void ReadMapObjectPlacement(const TagContainer& c, MapKindSpecParams& p, MapObjectPlacement& out, float meshRadius,
                            float rotStepDefault)
{
    using namespace MapObjectSpecRulesLocal;
    // The bit's present value is the default, so a missing tag changes nothing.
    SetBit(p, 8, c.GetBool(Tag("planner-name-label"), Bit(p, 8)));
    std::vector<float> v;
    // With fewer than three values the marker keeps its colour; 255 maps to 1.0.
    if (c.GetFloatArray(Tag("rgb"), v) && v.size() >= 3)
        for (int i = 0; i < 3; ++i)
            out.markerColour[i] = v[size_t(i)] / 255.0f;
    out.markerColour[3] = 1.0f;

    out.snapMode = uint8_t(c.GetInt(Tag("snapmode"), 0));
    // An explicit mode without a grid gets 10, while a positive grid without a mode turns on mode
    // 1. So "snapgrid" 5 alone gives mode 1 with grid 5, and "snapmode" 2 alone gives mode 2 with
    // grid 10.
    if (out.snapMode != 0) {
        out.snapGrid = c.GetFloat(Tag("snapgrid"), 10.0f);
    } else {
        out.snapGrid = c.GetFloat(Tag("snapgrid"), 0.0f);
        if (out.snapGrid > 0.0f)
            out.snapMode = 1;
    }
    v.clear();
    // Sizes are cut toward zero and then limited: 200.7 becomes 127 and -3.9 becomes -3. NaN is
    // caught apart, because clamp would let it through to the cast. Without the tag, bit 7 and the
    // sizes stay as they came.
    if (c.GetFloatArray(Tag("dighole"), v) && v.size() >= 2) {
        SetBit(p, 7, true);
        // Saturated: a size beyond a byte's range would not convert.
        for (int i = 0; i < 2; ++i)
            p.digHole[i] = std::isnan(v[size_t(i)]) ? int8_t(0)
                                                      : int8_t(std::clamp(std::trunc(v[size_t(i)]), -128.0f, 127.0f));
    }
    SetBit(p, 29, c.GetBool(Tag("backdrop"), false));

    // The tag's presence sets the bit, so a floating height of 0 still counts as floating.
    SetBit(p, 4, c.HasTag(Tag("floating")));
    out.floatHeight = c.GetFloat(Tag("floating"), 0.0f);

    v.clear();
    if (c.GetFloatArray(Tag("height-range"), v) && v.size() >= 2) {
        float lo = v[0], hi = v[1];
        // The limits are put in order and then widened to take in 0: "20, 5" becomes 0 to 20. The
        // limits are stored for a narrow range too, and only bit 5 depends on the span.
        if (lo > hi)
            std::swap(lo, hi);
        if (lo > 0.0f)
            lo = 0.0f;
        if (hi < 0.0f)
            hi = 0.0f;
        out.heightMin = lo;
        out.heightMax = hi;
        SetBit(p, 5, std::fabs(hi - lo) > 0.1f);
    } else if (!Bit(p, 0) && !Bit(p, 20)) {
        SetBit(p, 5, true);
        out.heightMin = -50.0f;
        out.heightMax = 50.0f;
    } else {
        SetBit(p, 5, false);
        out.heightMin = out.heightMax = 0.0f;
    }
    SetBit(p, 26, c.GetBool(Tag("autoname"), false));
    SetBit(p, 2, c.GetBool(Tag("rotate"), true));
    v.clear();
    if (c.GetFloatArray(Tag("rotate-yz-range"), v) && v.size() >= 2) {
        SetBit(p, 3, true);
        out.rollMin = v[0] * kDegrees;
        out.rollMax = v[1] * kDegrees;
    } else {
        SetBit(p, 3, false);
        out.rollMin = out.rollMax = 0.0f;
    }
    SetBit(p, 14, c.HasTag(Tag("trigger")));
    SetBit(p, 10, c.GetBool(Tag("planner-only"), false));

    out.collateMeshes = c.GetBool(Tag("collate-meshes"), false);
    if (out.collateMeshes) {
        // Scales degrees and percentages to 0..1: 180, 50, 100 becomes 0.5, 0.5, 1. A list that is
        // too short takes the whole fallback colour.
        const auto hsb = [&](const char* tag, float (&colour)[3], const float (&fallback)[3]) {
            std::vector<float> values;
            if (c.GetFloatArray(Tag(tag), values) && values.size() >= 3) {
                colour[0] = values[0] / 360.0f;
                colour[1] = values[1] * 0.01f;
                colour[2] = values[2] * 0.01f;
            } else {
                for (int i = 0; i < 3; ++i)
                    colour[i] = fallback[i];
            }
        };
        const float white[3] = {0.0f, 0.0f, 1.0f};
        hsb("random-color-low-hsb", out.colourLow, white);
        // Must come after the low colour, which is its fallback: with only the low tag given, the
        // range shrinks to that single colour.
        hsb("random-color-high-hsb", out.colourHigh, out.colourLow);
    }
    out.rotStep = c.GetFloat(Tag("rotstep"), rotStepDefault) * kDegrees;
    out.rollStep = c.GetFloat(Tag("rollstep"), 1.0f) * kDegrees;
    SetBit(p, 40, meshRadius < 5.0f);
    SetBit(p, 30, meshRadius > 700.0f);
    // This only ever sets bit 33; a zero or missing tag leaves the bit as it was.
    if (c.GetInt(Tag("camera-collidable"), 0) != 0)
        SetBit(p, 33, true);
    out.physicsType = c.GetString(Tag("physics-type"));
}

bool IsSimpleMapObjectSpec(const MapKindSpecParams& p, const MapObjectPlacement& placement,
                           const MapObjectSimplicity& facts)
{
    using MapObjectSpecRulesLocal::Bit;
    if (facts.ownScript || facts.nameEffects || facts.hasSounds || facts.hasEmitters || facts.hasInterior)
        return false;
    // One of these bits is enough to need a full object.
    for (int bit : {25, 8, 9, 18, 12, 14, 17, 21, 0, 35})
        if (Bit(p, bit))
            return false;
    // The dig hole is judged by its sizes and not by bit 7, so a hole of 0 by 0 does not stand in
    // the way.
    if (p.digHole[0] != 0 || p.digHole[1] != 0 || placement.snapMode != 0 || placement.physicsType.Length() != 0)
        return false;
    return true;
}
