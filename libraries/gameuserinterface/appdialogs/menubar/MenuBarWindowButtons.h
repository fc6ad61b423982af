#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The menu bar's buttons of minimised windows, between its two arrows: the
// shown ones from the right arrow leftwards in the order they were added,
// paged with the arrows when they do not all fit (the newest show first).
class MenuBarWindowButtons
{
public:
    static constexpr float kWidth = 110.0f, kStep = 112.0f, kGap = 8.0f, kLabelWidth = 90.0f;

    struct Button
    {
        std::string label;
        void* window = nullptr;
        bool visible = false;
        float left = 0.0f, right = 0.0f;
    };
    // Measures a label as drawn (a third of the font's width).
    using Measure = std::function<float(const std::string&)>;

    MenuBarWindowButtons(float previousArrowRight, float nextArrowLeft, Measure measure)
        : m_previousRight(previousArrowRight), m_nextLeft(nextArrowLeft), m_measure(std::move(measure))
    {
    }

    void Add(const std::string& label, void* window);
    // The window of a removed button, for the caller to show; null when none matched.
    void* Remove(void* window);
    void PageNext();
    void PagePrevious();
    void SetArrows(float previousArrowRight, float nextArrowLeft);
    void Layout();

    const std::vector<Button>& GetButtons() const { return m_buttons; }
    bool AreArrowsVisible() const { return m_arrows; }
    bool IsNextDisabled() const { return m_nextDisabled; }
    bool IsPreviousDisabled() const { return m_previousDisabled; }
    uint32_t GetFirst() const { return m_first; }
    uint32_t Fit() const;

private:
    std::string Shorten(const std::string& label) const;

    float m_previousRight, m_nextLeft;
    Measure m_measure;
    std::vector<Button> m_buttons;
    uint32_t m_first = 0;
    bool m_arrows = false, m_nextDisabled = true, m_previousDisabled = true;
};
