/*
 * Joins the dialogs' logic objects to layout elements on screen. Each constructor reads a layout,
 * creates its logic with the window as host, copies the computed texts and sizes into the elements
 * and calls Show. Afterwards element events, key actions and outside closes are handed to the
 * logic object, which decides on the result and asks the window to close. Elements are looked up
 * by id and checked before use, so a layout may lack some of them.
 */
#include "dialogwindows/DialogWindows.h"

#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "static/IStatic.h"

#include "kuid/KUID.h"

#include <algorithm>

namespace {

// A null element is skipped, so the result of Find can be passed straight in.
void SetElementText(IElement* element, const std::string& text)
{
    if (element)
        element->SetText(Zel::PString(text.c_str()));
}

} // namespace

DlgMsgBoxWindow::DlgMsgBoxWindow(UIWindowSystem* system, const std::string& message, DlgMsgBox::Callback callback,
                                 uint32_t flags)
    : LayoutDialogWindow(system, "DlgMsgBox")
{
    ReadLayout("Interface/DlgMsgBox.txt");
    IElement* text = Find("MESG");
    // Must come before the box is made, because the box's constructor measures the message through
    // this window.
    SetMeasureElement(text);
    m_box = std::make_unique<DlgMsgBox>(*this, message, std::move(callback), flags);

    if (IElement* icon = Find("ICON")) {
        icon->SetVisible(m_box->IsIconShown());
        if (auto* image = dynamic_cast<IStatic*>(icon))
            image->SetSkinImageIndex(m_box->GetIconImage());
        if (m_box->IsIconShown())
            GetLayer().SetPositionRule(icon, 0.0f, 16.0f, true);
    }
    if (text) {
        SetElementText(text, message);
        text->SetSize(m_box->GetMessageWidth(), m_box->GetMessageHeight());
        // Moves the text 48 to the right when an icon is shown, otherwise by nothing.
        text->MoveBy(m_box->GetMessageX(), 0.0f);
    }
    const uint32_t set = flags & 0xF;
    for (int32_t i = 0; i < 2; ++i) {
        IElement* button = Find(i == 0 ? "BTN0" : "BTN1");
        if (!button)
            continue;
        const DlgMsgBox::Button& b = m_box->GetButton(i);
        // For button sets above 2 the layout's own texts, tooltips and visibility stay, but the
        // buttons are still moved to the computed places.
        if (set <= 2) {
            button->SetVisible(b.visible);
            SetElementText(button, b.text);
            button->SetToolTip(Zel::PString(b.tooltip.c_str()));
        }
        button->MoveTo(b.x, b.y);
    }
    GetLayer().dialogWidth = int32_t(m_box->GetWidth());
    GetLayer().dialogHeight = int32_t(m_box->GetHeight());
    GetLayer().sourceWidth = GetLayer().sourceHeight = 0;
    Show(0, 0);
}

void DlgMsgBoxWindow::OnElement(const std::string& id, int32_t code)
{
    m_box->OnChildEvent(id, code);
}

// Returns true only when a visible button has the action among its keys; the box then finds the
// same button again and presses it.
bool DlgMsgBoxWindow::OnAction(const std::string& action)
{
    for (int32_t i = 0; i < 2; ++i) {
        const DlgMsgBox::Button& b = m_box->GetButton(i);
        if (b.visible && std::find(b.keys.begin(), b.keys.end(), action) != b.keys.end()) {
            m_box->OnKeyAction(action);
            return true;
        }
    }
    return false;
}

// Reports result 2 if the box was made with flag 0x200; otherwise the callback is not run.
void DlgMsgBoxWindow::OnOutsideClose()
{
    m_box->Close();
}

DlgWarningWindow::DlgWarningWindow(UIWindowSystem* system, const std::string& text, DlgWarning::Callback callback,
                                   bool noticeOnly, const std::string& suppressId, bool alwaysReport)
    : LayoutDialogWindow(system, "lyrWarning")
{
    ReadLayout("Interface/planner/Warning.txt");
    IElement* message = Find("MESS");
    SetMeasureElement(message);
    // For a silenced warning the callback runs inside this call, while m_warning is still null, so
    // it must use the DlgWarning it is given and not GetWarning.
    m_warning = std::make_unique<DlgWarning>(*this, text, std::move(callback), noticeOnly, suppressId, alwaysReport);
    if (!m_warning->IsShown())
        return; // silenced: answered and closed already
    const float h = float(DialogLineCount(text)) * GetLineHeight();
    if (message) {
        SetElementText(message, text);
        message->SetSize(MeasureWidestLine(text) / 3.0f, h);
    }
    // A notice shows the second image of the icon.
    if (auto* icon = dynamic_cast<IStatic*>(Find("ICON")))
        icon->SetSkinImageIndex(noticeOnly ? 1 : 0);
    if (IElement* dont = Find("DONT")) {
        dont->SetVisible(m_warning->IsDontShowVisible());
        // The tick box follows the height of the text: with 48 of text it moves down by 28.
        dont->MoveBy(0.0f, h - 20.0f);
    }
    GetLayer().dialogWidth = int32_t(m_warning->GetWidth());
    GetLayer().dialogHeight = int32_t(m_warning->GetHeight());
    GetLayer().sourceWidth = GetLayer().sourceHeight = 0;
    Show(m_warning->GetLeftOverlay(), m_warning->GetRightOverlay());
}

void DlgWarningWindow::OnElement(const std::string& id, int32_t code)
{
    // Ticking only records the choice and does not answer the warning. The state is read back from
    // the control on each event, so unticking counts too.
    if (id == "DONT" && (code == 1 || code == 2)) {
        if (auto* dont = dynamic_cast<IRadio*>(Find("DONT")))
            m_warning->SetDontShowTicked(dont->IsChecked());
        return;
    }
    m_warning->OnChildEvent(id, code);
}

void DlgWarningWindow::OnOutsideClose()
{
    m_warning->Close();
}

DlgWantSaveWindow::DlgWantSaveWindow(UIWindowSystem* system, WorldClock* world, const std::string& message,
                                     DlgWantSave::Callback callback, bool offerSave)
    : LayoutDialogWindow(system, "DlgWantSave")
{
    // Made before the layout is read, because the prompt chooses between the save and no-save
    // layout.
    m_prompt = std::make_unique<DlgWantSave>(*this, world, message, std::move(callback), offerSave);
    ReadLayout(("Interface/" + m_prompt->GetLayout()).c_str());
    Show(0, 0);
    SetElementText(Find("MESS"), message);
    // The prompt's own keys, as the want-save control set binds them in the route editor.
    BindControlSet(DlgWantSave::kControlSet, 2, m_prompt->GetBoundActions());
}

// Changes the logic as well as the element, so that the key action for "don't save" is ignored too
// while the button is hidden.
void DlgWantSaveWindow::SetDontSaveVisible(bool visible)
{
    m_prompt->SetDontSaveVisible(visible);
    if (IElement* dont = Find("DONT"))
        dont->SetVisible(visible);
}

void DlgWantSaveWindow::OnElement(const std::string& id, int32_t code)
{
    m_prompt->OnChildEvent(id, code);
}

// A bound action counts as handled even when the prompt ignores it, such as the save key with no
// save offered.
bool DlgWantSaveWindow::OnAction(const std::string& action)
{
    const auto& actions = m_prompt->GetBoundActions();
    if (std::find(actions.begin(), actions.end(), action) == actions.end())
        return false;
    m_prompt->OnKeyAction(action);
    return true;
}

void DlgWantSaveWindow::OnOutsideClose()
{
    // With no choice made before, this reports cancel.
    m_prompt->Close();
}

DlgResultsWindow::DlgResultsWindow(UIWindowSystem* system, const std::string& title, ResultsLog& log,
                                   DlgResults::Callback callback, bool mayAccept)
    : LayoutDialogWindow(system, "DlgResults")
{
    ReadLayout("Interface/DlgResults.txt");
    // The line count comes from the line feeds in the title and decides how far the list gives
    // way.
    m_results = std::make_unique<DlgResults>(*this, title, log, std::move(callback), DialogLineCount(title), mayAccept);
    Show(m_results->GetLeftOverlay(), m_results->GetRightOverlay());
    const float extra = m_results->GetListOffset();
    if (IElement* text = Find("TEXT")) {
        if (auto* label = dynamic_cast<IStatic*>(text))
            label->SetWrap(true);
        SetElementText(text, title);
        // The title grows by the same amount as the list moves down and loses in height. For a
        // two-line title that is 14, so the list is 146 high and its lower edge stays in place.
        text->SetSize(text->Width(), text->Height() + extra);
    }
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        // Set before the entries are added, so that they keep the order of the log.
        list->noSort = true;
        list->MoveBy(0.0f, extra);
        list->Layout(m_results->GetListHeight(), 16.0f);
        for (const std::string& line : m_results->GetLines())
            list->GetEntryList().AddEntry(Zel::PString(line.c_str()), 0, KUID(), 0, false, false);
    }
}

void DlgResultsWindow::OnElement(const std::string& id, int32_t code)
{
    m_results->OnChildEvent(id, code);
}

void DlgResultsWindow::OnOutsideClose()
{
    m_results->Close();
}
