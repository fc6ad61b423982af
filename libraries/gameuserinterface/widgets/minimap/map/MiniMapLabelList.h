#pragma once

#include "draw/DisplayInterface.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

class TTFont;

// One label of the mini map: the point it belongs to, its undisplaced box
// (left edge and vertical centre), its size and its displacement.
struct MiniMapLabel
{
    UIPoint anchor{};
    UIPoint basePoint{};
    float width = 0.0f;
    float halfHeight = 0.0f;
    float scale = 1.0f;
    Zel::PString text;
    // 1 below, 2 left, 4 above, 8 right; 0 at the base point.
    int32_t placement = 0;
    // Displacement in steps, 1 to 3; 0 with placement 0.
    int32_t ring = 0;

    // The displaced left edge and vertical centre.
    UIPoint Displaced() const;
    bool Overlaps(const MiniMapLabel& other) const;
};

// The labels of one frame, in ascending order of their base point's y (a
// label goes after those of an equal y). Overlaps are resolved in list
// order: a label is moved through eight placements in up to three rings
// until it overlaps no label before it in the list (boxes that only touch do
// not overlap), else it goes back to its own place.
class MiniMapLabelList
{
public:
    void AddLabel(const Zel::PString& text, UIPoint anchor, UIPoint basePoint, float halfHeight, float width,
                  float scale);
    void Clear() { m_labels.clear(); }
    void ResolveOverlaps();
    // The texts with their leader lines; the font may be null (lines only).
    void Draw(DisplayInterface& display, TTFont* font);
    size_t Count() const { return m_labels.size(); }
    const MiniMapLabel& At(size_t i) const { return m_labels[i]; }
    // The placement after another, and false past the third ring.
    static bool NextPlacement(MiniMapLabel& label);

private:
    std::vector<MiniMapLabel> m_labels;
};
