#pragma once

#include "kuid/KUID.h"

#include <string>

// The rules of the scripts' help pop-ups that do not need a window: which
// pop-ups the user asked never to see again (the user settings' section
// "holvar-help-popups": one soup per group key, an integer 1 per item key,
// both lower case), what counts as an HTML text, the base address of an
// asset's page, and the window's size from the text's measure.
//
// The settings are the content database's; each call reads or writes the
// section whole, on the calling thread (the world-state thread).
namespace HelpPopup {

static constexpr const char* kSection = "holvar-help-popups";

std::string LowerCase(const std::string& text);
// True unless both keys are given and their stored value is 1.
bool ShouldShow(const std::string& groupKey, const std::string& itemKey);
// Stores 1 under both keys (when given and not yet 1).
void MarkShown(const std::string& groupKey, const std::string& itemKey);
// Every pop-up shows again.
void ResetAll();
// Whether open() may show it: three texts given and not marked.
bool MayOpen(const std::string& text, const std::string& groupKey, const std::string& itemKey);

// Holds both "<html>" and "</html>", in any case.
bool IsHTML(const std::string& text);
// "file://holvar/asset/<kuid:a:b>/." for an asset, empty for the null KUID.
std::string BaseURL(const KUID& kuid);
// The window's width for a plain text measured (unscaled) at textWidth.
float PlainTextWidth(float requested, float textWidth, float screenWidth);
// The window's height for the content's height.
float WindowHeight(float requested, float contentHeight, float screenHeight);

// The do-not-show-again box of one open pop-up: ticking is remembered only
// when the pop-up closes, whichever way it closes.
class DontShowAgain
{
public:
    DontShowAgain(std::string groupKey, std::string itemKey);
    void SetTicked(bool ticked) { m_ticked = ticked; }
    bool IsTicked() const { return m_ticked; }
    // Marks the keys when ticked, and clears the tick.
    void OnClose();

private:
    std::string m_group;
    std::string m_item;
    bool m_ticked = false;
};

} // namespace HelpPopup
