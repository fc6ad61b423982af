#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "helppopups/HelpPopupMemory.h"

#include "box/IHTMLBox.h"

#include <memory>

class IStatic;

// A script's help pop-up over "Interface/DlgHelpPopup.txt" ("DONT"; the
// frame's close): a plain text wrapped in the window, or an HTML page whose
// base is its asset's folder, sized by the pop-up rules and centred. Every
// way of closing it remembers a ticked "DONT".
//
// Links of the page are taken here and never followed: a page from an
// installed asset cannot send the interface anywhere ("live://" commands
// included), and nothing it names may climb out of its asset.
class DlgHelpPopupWindow : public LayoutDialogWindow, public HTMLLinkRecipient
{
public:
    DlgHelpPopupWindow(UIWindowSystem* system, const std::string& text, const std::string& groupKey,
                       const std::string& itemKey, float width, float height, const KUID& kuid);
    ~DlgHelpPopupWindow() override;

    bool OnBrowserLink(const HTMLBrowserLink& link) override;
    bool IsHTML() const { return m_html != nullptr; }
    IHTMLBox* GetHTMLBox() const { return m_html.get(); }
    IStatic* GetTextElement() const { return m_text.get(); }
    int32_t RefusedLinks() const { return m_refusedLinks; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    HelpPopup::DontShowAgain m_dont;
    std::unique_ptr<IHTMLBox> m_html;
    std::unique_ptr<IStatic> m_text;
    int32_t m_refusedLinks = 0;
};

namespace HelpPopup {
// Opens a pop-up unless the window system is null, a text is empty or the
// user asked not to see it again.
bool ShowHelpPopup(UIWindowSystem* system, const std::string& text, const std::string& groupKey,
                   const std::string& itemKey, float width, float height, const KUID& kuid);
} // namespace HelpPopup
