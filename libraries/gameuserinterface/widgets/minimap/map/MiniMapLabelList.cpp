/*
 * Moves map labels apart until none covers an earlier one, then draws each text with a white line
 * back to its anchor. AddLabel keeps the list sorted, ResolveOverlaps changes nothing but
 * placement and ring, and Displaced turns those two into a position for both the overlap test and
 * Draw. Resolving therefore belongs after the last AddLabel and before Draw.
 */
#include "map/MiniMapLabelList.h"

#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include <algorithm>

UIPoint MiniMapLabel::Displaced() const
{
    const float n = float(ring), w = width, h = halfHeight;
    UIPoint p = basePoint;
    if (placement & 1)
        p.y = basePoint.y + n * 2.0f * h;
    else if (placement & 4)
        p.y = basePoint.y - n * 2.0f * h;
    // On the left the gap to the anchor is mirrored: with anchor 100, base 110 and width 40, ring
    // 1 puts the left edge at 50, so the text ends at 90. Each further ring adds half a width.
    if (placement & 2)
        p.x = basePoint.x - ((n - 1.0f) * w / 2.0f + 2.0f * (basePoint.x - anchor.x) + w);
    else if (placement & 8)
        p.x = basePoint.x + n * w / 2.0f;
    return p;
}

bool MiniMapLabel::Overlaps(const MiniMapLabel& o) const
{
    const UIPoint a = Displaced(), b = o.Displaced();
    const float topA = a.y - halfHeight, topB = b.y - o.halfHeight;
    // Boxes that only touch leave each other alone.
    return !(b.x >= a.x + width || a.x >= b.x + o.width || topB >= topA + 2.0f * halfHeight ||
             topA >= topB + 2.0f * o.halfHeight);
}

void MiniMapLabelList::AddLabel(const Zel::PString& text, UIPoint anchor, UIPoint basePoint, float halfHeight,
                                float width, float scale)
{
    MiniMapLabel label;
    label.text = text;
    label.anchor = anchor;
    label.basePoint = basePoint;
    label.halfHeight = halfHeight;
    label.width = width;
    label.scale = scale;
    // upper_bound goes past equal values, so of two labels with the same y the one added later has
    // to yield.
    const auto at = std::upper_bound(m_labels.begin(), m_labels.end(), basePoint.y,
                                     [](float y, const MiniMapLabel& l) { return y < l.basePoint.y; });
    m_labels.insert(at, label);
}

bool MiniMapLabelList::NextPlacement(MiniMapLabel& l)
{
    // Single sides come before corners, whose values are sums of two sides: 9 is below and right.
    static const int32_t kOrder[8] = {1, 2, 4, 8, 9, 3, 6, 12};
    if (l.placement == 0) {
        l.ring = 1;
        l.placement = 1;
        return true;
    }
    int32_t i = 0;
    while (i < 8 && kOrder[i] != l.placement)
        ++i;
    if (i + 1 < 8) {
        l.placement = kOrder[i + 1];
        return true;
    }
    // After corner 12 of ring 3 all 24 displaced places have been tried.
    if (l.ring + 1 >= 4) {
        l.placement = 0;
        l.ring = 0;
        return false;
    }
    ++l.ring;
    l.placement = 1;
    return true;
}

void MiniMapLabelList::ResolveOverlaps()
{
    for (size_t p = 0; p < m_labels.size(); ++p) {
        MiniMapLabel& label = m_labels[p];
        bool gaveUp = false;
        // A label yields to those before it in the list.
        for (size_t s = 0; s < p && !gaveUp;) {
            if (!label.Overlaps(m_labels[s])) {
                ++s;
                continue;
            }
            while (label.Overlaps(m_labels[s])) {
                if (!NextPlacement(label)) {
                    gaveUp = true;
                    break;
                }
            }
            // The new place may hit a label already passed, so the check starts again. It ends
            // because NextPlacement only moves forward.
            s = 0;
        }
    }
}

void MiniMapLabelList::Draw(DisplayInterface& display, TTFont* font)
{
    if (font) {
        TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, 1.0f);
        for (const MiniMapLabel& l : m_labels) {
            const UIPoint p = l.Displaced();
            display.PushState();
            display.Translate(p.x, p.y);
            display.Scale(l.scale, l.scale);
            path.DrawString(0.0f, 0.0f, l.text.TextOrEmpty(), true);
            display.PopState();
        }
    }
    display.SetTextureMode(false);
    for (const MiniMapLabel& l : m_labels) {
        const UIPoint p = l.Displaced();
        // A label on the left is joined at its right edge, which faces the anchor.
        const float ex = (l.placement & 2) ? p.x + l.width : p.x;
        display.AddVertex(l.anchor.x, l.anchor.y, 0, 0, 1, 1, 1, 1);
        display.AddVertex(ex + 1.0f, p.y, 1, 0, 1, 1, 1, 1);
        display.AddVertex(ex + 1.0f, p.y + 1.0f, 1, 1, 1, 1, 1, 1);
        display.AddVertex(l.anchor.x, l.anchor.y + 1.0f, 0, 1, 1, 1, 1, 1);
        display.FlushPolygon(true);
    }
    display.SetTextureMode(true);
}
