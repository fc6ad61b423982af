/*
 * Shows a script's help text in a centred window of fixed size, either as an HTML box or as
 * wrapped plain text. The constructor creates the one content element, measures it and takes the
 * window's size from the rules in HelpPopup. ShowHelpPopup checks the stored marks before it
 * creates a window, and OnOutsideClose stores a new mark when the box is ticked.
 */
#include "helppopups/DlgHelpPopupWindow.h"

#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "static/IStatic.h"
#include "system/VoskLog.h"

DlgHelpPopupWindow::DlgHelpPopupWindow(UIWindowSystem* system, const std::string& text, const std::string& groupKey,
                                       const std::string& itemKey, float width, float height, const KUID& kuid)
    : LayoutDialogWindow(system, "LyrHelpPopup"), m_dont(groupKey, itemKey)
{
    ReadLayout("Interface/DlgHelpPopup.txt");
    Show(0, kCloseButton);
    const float screenWidth = system ? system->Width() : 1024.0f;
    const float screenHeight = system ? system->Height() : 768.0f;
    float w = width;
    float contentHeight = 0;
    if (HelpPopup::IsHTML(text)) {
        m_html = std::make_unique<IHTMLBox>();
        IElement::AttachChild(this, m_html.get());
        m_html->SetScrollBarDisabled(true);
        CXURL base;
        base.Parse(HelpPopup::BaseURL(kuid).c_str());
        m_html->SetHTMLText(base, text);
        m_html->left = 0;
        m_html->top = 0;
        m_html->right = w;
        // A provisional bottom for measuring; the final one is set below, once the window's height
        // is known.
        m_html->bottom = height - 36;
        contentHeight = m_html->GetContentHeight() + 12;
    } else {
        // The measured width is in font units, three to a window unit, hence the division.
        w = HelpPopup::PlainTextWidth(width, MeasureWidestLine(text) / 3.0f, screenWidth);
        m_text = std::make_unique<IStatic>();
        IElement::AttachChild(this, m_text.get());
        m_text->SetWrap(true);
        m_text->SetText(Zel::PString(text.c_str()));
        m_text->left = 6;
        m_text->top = 0;
        m_text->right = w - 6;
        contentHeight = float(DialogLineCount(text)) * GetLineHeight() / 3.0f;
    }
    const float h = HelpPopup::WindowHeight(height, contentHeight, screenHeight);
    left = (screenWidth - w) / 2;
    top = (screenHeight - h) / 2;
    right = left + w;
    bottom = top + h;
    // Equal lower and upper limits hold the window at the computed size.
    SetSizeLimits(w, h, w, h);
    if (m_html)
        m_html->bottom = h - 36;
    if (m_text)
        m_text->bottom = h - 30;
    if (IElement* dont = Find("DONT"))
        dont->MoveTo(6, h - 24);
}

DlgHelpPopupWindow::~DlgHelpPopupWindow()
{
    // The unique pointers own these elements and delete them before the base class is destroyed,
    // so they must leave the parent's child list first.
    if (m_html)
        m_html->DetachFromParent();
    if (m_text)
        m_text->DetachFromParent();
}

bool DlgHelpPopupWindow::OnBrowserLink(const HTMLBrowserLink& link)
{
    ++m_refusedLinks;
    VoskLog::LogToCurrent(2, ("DlgHelpPopupWindow::OnBrowserLink> a help page's link is not followed: " +
                              std::string(link.url.FormatForLog().Text()))
                                 .c_str());
    return true;
}

void DlgHelpPopupWindow::OnElement(const std::string& id, int32_t code)
{
    if (id == "DONT" && (code == 1 || code == 2)) {
        // The tick is copied from the element and not toggled, so repeated events cannot put the
        // two out of step.
        if (auto* dont = dynamic_cast<IRadio*>(Find("DONT")))
            m_dont.SetTicked(dont->IsChecked());
    } else if (id == "VW_R" && code == 1) {
        Close();
    }
}

void DlgHelpPopupWindow::OnOutsideClose()
{
    // Read once more, so the stored answer matches the box even when no "DONT" event came before
    // the close.
    if (auto* dont = dynamic_cast<IRadio*>(Find("DONT")))
        m_dont.SetTicked(dont->IsChecked());
    m_dont.OnClose();
}

namespace HelpPopup {

bool ShowHelpPopup(UIWindowSystem* system, const std::string& text, const std::string& groupKey,
                   const std::string& itemKey, float width, float height, const KUID& kuid)
{
    if (!system || !MayOpen(text, groupKey, itemKey))
        return false;
    new DlgHelpPopupWindow(system, text, groupKey, itemKey, width, height, kuid);
    return true;
}

} // namespace HelpPopup
