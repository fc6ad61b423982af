/*
 * Keeps a row of window buttons and decides which of them show between two arrows. Adding,
 * removing, paging and moving the arrows each change the state and then call Layout, which brings
 * m_first back into range and recomputes visibility, positions and arrow states. m_first is the
 * highest list index shown, not the lowest; the visible run extends from it towards older buttons.
 */
#include "menubar/MenuBarWindowButtons.h"

#include <algorithm>

uint32_t MenuBarWindowButtons::Fit() const
{
    // One button width is taken off in advance, so this counts the buttons beside the one at
    // m_first: 500 between the arrows leaves 374, giving 3, and Layout shows up to 4.
    const float available = m_nextLeft - m_previousRight - kWidth - 2.0f * kGap;
    return available > 0.0f ? uint32_t(available / kWidth) : 0u;
}

std::string MenuBarWindowButtons::Shorten(const std::string& label) const
{
    if (!m_measure || m_measure(label) <= kLabelWidth)
        return label;
    const float dots = m_measure("...");
    std::string text = label;
    while (!text.empty() && m_measure(text) + dots > kLabelWidth)
    {
        // Whole UTF-8 characters go, never half of one: the trailing
        // continuation bytes, then the byte that leads them.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
    return text + "...";
}

void MenuBarWindowButtons::Add(const std::string& label, void* window)
{
    m_buttons.push_back(Button{Shorten(label), window});
    m_first = uint32_t(m_buttons.size() - 1);
    Layout();
}

void* MenuBarWindowButtons::Remove(void* window)
{
    auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const Button& b) { return b.window == window; });
    if (!window || found == m_buttons.end())
        return nullptr;
    m_buttons.erase(found);
    // Erasing shifts later indices down, so m_first steps back if it can; Layout clamps it in
    // either case.
    PageNext();
    return window;
}

void MenuBarWindowButtons::PageNext()
{
    if (m_first > Fit())
        --m_first;
    Layout();
}

void MenuBarWindowButtons::PagePrevious()
{
    if (!m_buttons.empty() && m_first < uint32_t(m_buttons.size() - 1))
        ++m_first;
    Layout();
}

void MenuBarWindowButtons::SetArrows(float previousArrowRight, float nextArrowLeft)
{
    m_previousRight = previousArrowRight;
    m_nextLeft = nextArrowLeft;
    Layout();
}

void MenuBarWindowButtons::Layout()
{
    const uint32_t n = uint32_t(m_buttons.size());
    const float available = m_nextLeft - m_previousRight - kWidth - 2.0f * kGap;
    const uint32_t fit = Fit();
    m_arrows = float(n) * kStep > available;
    // With no buttons the last index is taken as 0, so the first stays valid.
    const uint32_t last = n == 0 ? 0 : n - 1;
    // With 6 buttons and a fit of 3, m_first stays within 3 to 5; at 5 the buttons 2 to 5 show.
    m_first = std::min(std::max(m_first, std::min(fit, last)), last);
    // Capped at m_first so that the unsigned subtraction below cannot wrap.
    const uint32_t span = std::min(fit, m_first);
    m_nextDisabled = m_first <= fit;
    m_previousDisabled = m_first >= last;
    float left = m_nextLeft - kWidth - kGap;
    // Right to left in list order, from the right arrow.
    for (uint32_t i = 0; i < n; ++i)
    {
        Button& b = m_buttons[i];
        b.visible = m_first - span <= i && i <= m_first;
        if (!b.visible)
            continue;
        b.left = left;
        b.right = left + kWidth;
        left -= kStep;
    }
}
