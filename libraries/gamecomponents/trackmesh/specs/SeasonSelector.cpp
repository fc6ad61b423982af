/*
 * Builds a tree of season tests from a tag soup and walks it to one variant number. Load replaces
 * the whole tree through the recursive ReadNode, and Evaluate follows one branch per node from
 * m_root until it meets a leaf. Evaluate takes no lock, so Load must not run beside it.
 */
#include "specs/SeasonSelector.h"

#include <vector>

namespace {

Zel::PString SeasonTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace

void SeasonSelector::Load(const TagContainer& soup)
{
    m_root.reset();
    if (soup.IsAssigned() && soup.GetTagCount() > 0)
        m_root = ReadNode(soup, 0);
}

std::unique_ptr<SeasonSelector::Node> SeasonSelector::ReadNode(const TagContainer& soup, int depth)
{
    auto node = std::make_unique<Node>();
    if (!soup.IsAssigned() || soup.GetTagCount() == 0 || depth >= kMaxDepth) {
        node->output = 0;
        return node;
    }
    if (soup.HasTag(SeasonTag("output-season"))) {
        node->output = uint8_t(soup.GetInt(SeasonTag("output-season"), 255) & 0xFF);
        return node;
    }
    std::vector<float> range;
    if (soup.GetFloatArray(SeasonTag("season-range"), range) && range.size() == 2) {
        node->rangeMin = range[0];
        node->rangeMax = range[1];
    }
    node->aboveSnowLine = soup.GetBool(SeasonTag("above-snow-line"), false);
    node->whenTrue = ReadNode(soup.GetSoup(SeasonTag("branch-true")), depth + 1);
    node->whenFalse = ReadNode(soup.GetSoup(SeasonTag("branch-false")), depth + 1);
    return node;
}

uint8_t SeasonSelector::Evaluate(float season, float snowLine, float height) const
{
    const Node* node = m_root.get();
    if (!node)
        return 0;
    // A leaf whose own value is 255 looks like an inner node; having no children is what stops the
    // walk there.
    while (node->output == 255 && node->whenTrue && node->whenFalse) {
        // A range from 0.8 to 0.2 wraps: season 0.9 passes and 0.5 fails.
        bool pass;
        if (node->aboveSnowLine && snowLine > height)
            pass = false;
        else if (node->rangeMin <= node->rangeMax)
            pass = node->rangeMin <= season && season <= node->rangeMax;
        else
            pass = season >= node->rangeMin || season <= node->rangeMax;
        node = pass ? node->whenTrue.get() : node->whenFalse.get();
    }
    return node->output;
}
