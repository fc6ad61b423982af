/*
 * Stores the do-not-show-again marks in one settings section and computes the pop-up's size. Keys
 * are lowered both on writing and on reading, so the case a script uses makes no difference.
 * DontShowAgain carries the tick while a pop-up is open and turns it into a mark on closing;
 * MayOpen consults the marks before the next one.
 */
#include "helppopups/HelpPopupMemory.h"

#include "containers/TagContainer.h"
#include "index/AssetIndex.h"

#include <algorithm>
#include <cctype>

namespace HelpPopup {

std::string LowerCase(const std::string& text)
{
    std::string lower = text;
    // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool ShouldShow(const std::string& groupKey, const std::string& itemKey)
{
    if (groupKey.empty() || itemKey.empty())
        return true;
    const TagContainer section = KOBGetSettingsSection(kSection);
    if (!section.IsAssigned())
        return true;
    const TagContainer group = section.GetSoup(TagContainer::MakeTagName(LowerCase(groupKey).c_str()));
    if (!group.IsAssigned())
        return true;
    // A missing item reads as 0 and therefore shows.
    return group.GetInt(TagContainer::MakeTagName(LowerCase(itemKey).c_str()), 0) != 1;
}

void MarkShown(const std::string& groupKey, const std::string& itemKey)
{
    if (groupKey.empty() || itemKey.empty() || !ShouldShow(groupKey, itemKey))
        return;
    TagContainer section = KOBGetSettingsSection(kSection);
    // The section is written back whole, so it starts from the stored one to keep other marks, and
    // from a new one only when none exists.
    if (!section.IsAssigned() || section.IsNull())
        section = TagContainer::MakeNew();
    TagContainer group = section.GetOrAddSoup(TagContainer::MakeTagName(LowerCase(groupKey).c_str()));
    group.SetInt(TagContainer::MakeTagName(LowerCase(itemKey).c_str()), 1);
    KOBSetSettingsSection(kSection, section);
}

void ResetAll()
{
    KOBDeleteSettingsSection(kSection);
}

bool MayOpen(const std::string& text, const std::string& groupKey, const std::string& itemKey)
{
    return !text.empty() && !groupKey.empty() && !itemKey.empty() && ShouldShow(groupKey, itemKey);
}

bool IsHTML(const std::string& text)
{
    const std::string lower = LowerCase(text);
    return lower.find("<html>") != std::string::npos && lower.find("</html>") != std::string::npos;
}

std::string BaseURL(const KUID& kuid)
{
    if (kuid.IsNull())
        return std::string();
    return std::string("file://holvar/asset/") + kuid.ToStringWithPrefix("").Text() + "/.";
}

float PlainTextWidth(float requested, float textWidth, float screenWidth)
{
    const float limit = screenWidth * 2.0f / 3.0f;
    // On a screen 1200 wide the limit is 800: a text of 300 gives 324 and a result of 348, while a
    // text of 900 stops at 800 and gives 824. A larger request wins.
    const float wanted = textWidth + 24.0f <= limit ? textWidth + 24.0f : limit;
    return std::max(requested, wanted + 24.0f);
}

float WindowHeight(float requested, float contentHeight, float screenHeight)
{
    const float limit = screenHeight * 2.0f / 3.0f;
    // On a screen 768 high the limit is 512: content of 100 gives 130, and content of 500 is cut
    // to 512 and gives 542.
    const float content = contentHeight + 30.0f > limit ? limit : contentHeight;
    return std::max(requested, content + 30.0f);
}

DontShowAgain::DontShowAgain(std::string groupKey, std::string itemKey)
    : m_group(LowerCase(groupKey)), m_item(LowerCase(itemKey))
{
}

void DontShowAgain::OnClose()
{
    if (m_ticked)
        MarkShown(m_group, m_item);
    // Cleared so that a second call stores nothing.
    m_ticked = false;
}

} // namespace HelpPopup
