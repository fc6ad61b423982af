/*
 * Shows a value prompt as a window and keeps its "EDIT" element and the DlgPropEdit behind it in
 * step. Typing or choosing arrives in OnElement and goes on to the prompt; entries, list texts and
 * stepped numbers go the other way, into "EDIT". While the window itself writes to "EDIT",
 * m_syncing is set, so that change events raised by this are not taken for the user's input. After
 * either direction ShowAccept brings the accept button up to date.
 */
#include "propedit/DlgPropEditWindow.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"

#include <cstdio>

namespace dlgpropeditwindow
{
// A kind that is neither list nor text gets the number layout, so kFloat and kWhole share one
// file; LayerOf splits the kinds the same way.
const char* LayoutOf(int32_t kind)
{
    if (kind == DlgPropEdit::kList)
        return "Interface/planner/PropEditList.txt";
    if (kind == DlgPropEdit::kText)
        return "Interface/planner/PropEditString.txt";
    return "Interface/planner/PropEditValue.txt";
}

const char* LayerOf(int32_t kind)
{
    return kind == DlgPropEdit::kList ? "PED0" : kind == DlgPropEdit::kText ? "PED1" : "PED2";
}
} // namespace dlgpropeditwindow

DlgPropEditWindow::DlgPropEditWindow(UIWindowSystem* system, DlgPropEdit::Callback callback,
                                     const std::string& valueText, const std::string& caption, int32_t kind,
                                     float minimum, float maximum, float step, int32_t flags, DialogRect** ownerSlot)
    : LayoutDialogWindow(system, dlgpropeditwindow::LayerOf(kind), ownerSlot), m_kind(kind)
{
    // The layout comes first, since the Find calls below look for its elements; the prompt must
    // exist before Show, which takes its overlay.
    ReadLayout(dlgpropeditwindow::LayoutOf(kind));
    m_prompt = std::make_unique<DlgPropEdit>(std::move(callback), valueText, caption, kind, minimum, maximum, step,
                                             flags, [this] { CloseWindow(); });
    m_syncing = true;
    if (IElement* name = Find("NAME"); name && !caption.empty())
        name->SetText(Zel::PString(Localise(caption).c_str()));
    if (auto* box = dynamic_cast<IEditBox*>(Find("EDIT")); box && kind == DlgPropEdit::kText) {
        // A maximum below the minimum, or a negative minimum, sets no length limit: 0 to 64 allows
        // 64 characters, 1 to 0 keeps the box's own maxChars.
        if (minimum >= 0.0f && minimum <= maximum)
            box->maxChars = int32_t(maximum);
        box->SetText(valueText, false);
    } else if (auto* list = dynamic_cast<IDropList*>(Find("EDIT"))) {
        if (kind == DlgPropEdit::kList) {
            list->noEdit = (flags & DlgPropEdit::kListReadOnly) != 0;
            list->maxCharacters = maximum > 0.0f ? int32_t(maximum) : list->maxCharacters;
        } else {
            // A number field: nine characters, and a period for floats only. The list gets just
            // the lower bound, while the prompt was given both.
            list->maxCharacters = 9;
            list->SetNumeric(true, 0);
            list->minimum = minimum;
            list->periodAllowed = kind != DlgPropEdit::kWhole;
        }
        list->SetDisplayText(Zel::PString(valueText.c_str()));
        list->SetTextSelected(true); // the first typed character replaces the text
    }
    m_syncing = false;
    Show(m_prompt->GetLeftOverlay(), kCloseButton);
}

DlgPropEditWindow::~DlgPropEditWindow() = default;

void DlgPropEditWindow::AddListEntry(const std::string& text, int32_t value, const KUID& kuid)
{
    m_prompt->AddListEntry(text, value, kuid);
    if (auto* list = dynamic_cast<IDropList*>(Find("EDIT")); list && m_kind != DlgPropEdit::kText) {
        m_syncing = true;
        list->GetEntryList().AddEntry(Zel::PString(text.c_str()), value, kuid, 0, false, false);
        // The entry must be in the list before its text can match.
        list->SetTextAndMatch(m_prompt->GetEditText());
        m_syncing = false;
    }
    ShowAccept();
}

void DlgPropEditWindow::SetListText(const std::string& text)
{
    m_prompt->SetListText(text);
    if (auto* list = dynamic_cast<IDropList*>(Find("EDIT")); list && m_kind != DlgPropEdit::kText) {
        m_syncing = true;
        list->SetTextAndMatch(text);
        m_syncing = false;
    }
    ShowAccept();
}

bool DlgPropEditWindow::ShowAssetImages()
{
    auto* list = dynamic_cast<IDropList*>(Find("EDIT"));
    if (!list || m_kind != DlgPropEdit::kList)
        return false;
    list->SetListHeight(list->GetListHeight() + 2.0f);
    list->ShowAssetImages(36.0f, 32.0f, 32.0f);
    return true;
}

void DlgPropEditWindow::ShowAccept()
{
    // The prompt's accept state is its last frame's: worked out again now, as a
    // still window may draw no frame before the next click.
    if (IsWindowClosed())
        return;
    m_prompt->RenderFrame();
    if (IButton* accept = GetOverlay(0))
        accept->SetDisabled(m_prompt->GetLeftOverlay() == kAcceptDisabled);
}

void DlgPropEditWindow::ShowValue()
{
    auto* list = dynamic_cast<IDropList*>(Find("EDIT"));
    if (!list || m_kind == DlgPropEdit::kList || m_kind == DlgPropEdit::kText)
        return;
    char text[32];
    if (m_kind == DlgPropEdit::kWhole)
        std::snprintf(text, sizeof text, "%d", int(m_prompt->GetWholeValue()));
    else
        std::snprintf(text, sizeof text, "%g", double(m_prompt->GetFloatValue()));
    // The stepped number goes to both the field and the prompt's typed text, so that the two
    // agree. For a float, 2.0 shows as 2 and 0.5 as 0.5.
    m_syncing = true;
    list->SetDisplayText(Zel::PString(text));
    m_prompt->TypeText(text);
    m_syncing = false;
}

void DlgPropEditWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    ShowAccept();
}

void DlgPropEditWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing)
        return;
    if (id == "EDIT" && code == IEditBox::kTextChanged) {
        // A chosen list entry counts by its name; without one, the displayed text is passed on, as
        // for number fields.
        if (auto* box = dynamic_cast<IEditBox*>(Find("EDIT")); box && m_kind == DlgPropEdit::kText)
            m_prompt->TypeText(box->GetText());
        else if (auto* list = dynamic_cast<IDropList*>(Find("EDIT")))
            m_prompt->TypeText(m_kind == DlgPropEdit::kList && list->GetEntryList().selectedEntry
                                   ? std::string(list->GetSelectedName().TextOrEmpty())
                                   : list->GetDisplayText());
        UpdateFrame();
        return;
    }
    // The prompt may answer and close the window here, so the closed state is checked before the
    // elements are touched again.
    m_prompt->OnChildEvent(id, code);
    if (IsWindowClosed())
        return;
    if (id == "DECV" || id == "INCV")
        ShowValue();
    UpdateFrame();
}

void DlgPropEditWindow::OnOutsideClose()
{
    // Closing goes through the prompt, which holds the function that closes this window and can
    // report the close to its caller.
    m_prompt->Close();
}
