#pragma once

#include "containers/TagContainer.h"

#include <cstdint>
#include <memory>

// The seasonal variant an asset shows at a place: a small decision tree read
// once from its "season-selector" soup. Each inner node tests the world's
// season (a fraction of the year, 0 up to 1) against a range that wraps when
// its start lies past its end, and may first ask that the place lie at or
// above the snow line; a leaf names the variant.
//
// Soup of a node: "output-season" makes it a leaf (the int's low byte; 255
// when it does not read as one); otherwise "season-range" (used only with
// exactly two values, else 0 to 1), "above-snow-line" and the soups
// "branch-true" and "branch-false" (a missing or empty one is a leaf of
// variant 0). Nesting deeper than kMaxDepth reads as a leaf of variant 0:
// the soup comes from content, and the reader recurses.
//
// Read on the spec manager's thread, then only evaluated (const, any thread).
class SeasonSelector
{
public:
    static constexpr int kMaxDepth = 64;

    struct Node
    {
        uint8_t output = 255; // 255: an inner node
        float rangeMin = 0.0f;
        float rangeMax = 1.0f;
        bool aboveSnowLine = false;
        std::unique_ptr<Node> whenTrue;
        std::unique_ptr<Node> whenFalse;
    };

    // Replaces the tree; a soup without tags leaves none.
    void Load(const TagContainer& soup);
    bool IsEmpty() const { return !m_root; }
    const Node* GetRoot() const { return m_root.get(); }

    // The variant for the world's season and snow line at a height (the
    // place's height plus the world's base altitude): 0 without a tree; a
    // leaf that names 255 gives 255.
    uint8_t Evaluate(float season, float snowLine, float height) const;

private:
    static std::unique_ptr<Node> ReadNode(const TagContainer& soup, int depth);

    std::unique_ptr<Node> m_root;
};
