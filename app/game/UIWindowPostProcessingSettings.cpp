/*
 * Builds a scrolled panel of controls from the row table of PostProcessingSettings and keeps
 * controls, settings and the current chain in step. Open creates the controls first, then the
 * settings from whatever chain the source gives, then shows their values and applies them. After
 * that HandleMessage drives everything: a control's message is traced back to its row id, the
 * value goes into the settings, and the chain is refreshed or applied to. The chain is asked for
 * anew each time and never kept as the current one, so a change of world is picked up at the next
 * edit.
 */
#include "UIWindowPostProcessingSettings.h"

#include "controls/UIEditTextControl.h"
#include "postprocess/PostProcessingController.h"
#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "math/CXLinkedRange.h"
#include "scroll/UIScrollBar.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"

#include <mutex>

namespace {

// Guards g_source only; g_window is read and written without it.
std::mutex g_sourceLock;
UIWindowPostProcessingSettings::ChainSource g_source;
// Set as the last step of Open and cleared by Close or the destructor, so Get gives null while the
// window is still being built.
UIWindowPostProcessingSettings* g_window = nullptr;

using Kind = PostProcessingSettings::Kind;

// Only a key starting with "$" is looked up in the text database; other text is shown as it
// stands, and a null key gives an empty string.
CXString Text(const char* key)
{
    if (!key)
        return CXString();
    return key[0] == '$' ? CXString(InterfaceTextDB::GetString(key, true).TextOrEmpty()) : CXString(key);
}

// The element is opened before it joins its parent. The returned pointer is for access only, since
// the element tree owns the control.
template <class T>
T* MakeChild(UIElement* parent, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto* element = new T();
    element->SetAnchors(left, top, right, bottom, 0, 0);
    element->Open();
    parent->AddChild(element);
    return element;
}

UIPopupMenuButton* MakePopup(UIElement* parent, int32_t l, int32_t t, int32_t r, int32_t b,
                             const std::vector<const char*>& items, int32_t selected)
{
    auto* popup = MakeChild<UIPopupMenuButton>(parent, l, t, r, b);
    for (const char* item : items)
        popup->GetMenu().AddItem(Text(item), CXString());
    // Selected after the items are added, so that the index refers to an entry that exists.
    popup->SetSelection(selected);
    return popup;
}

} // namespace

void UIWindowPostProcessingSettings::SetChainSource(ChainSource source)
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    g_source = std::move(source);
}

UIWindowPostProcessingSettings* UIWindowPostProcessingSettings::Get()
{
    return g_window;
}

UIWindowPostProcessingSettings* UIWindowPostProcessingSettings::Show()
{
    if (g_window) {
        g_window->BringToFront();
        return g_window;
    }
    // The new window registers itself in g_window during Open, which is how the next Show finds
    // it.
    auto* window = new UIWindowPostProcessingSettings();
    window->Open();
    window->SetVisible(true);
    return window;
}

UIWindowPostProcessingSettings::UIWindowPostProcessingSettings()
{
    SetResizable(false);
}

UIWindowPostProcessingSettings::~UIWindowPostProcessingSettings()
{
    // Compared with this so that destroying one window does not unregister another that has
    // registered since.
    if (g_window == this)
        g_window = nullptr;
}

PostProcessingController* UIWindowPostProcessingSettings::CurrentChain() const
{
    // The source runs while the lock is held, and the mutex is not recursive: a source must not
    // call SetChainSource or come back here.
    std::lock_guard<std::mutex> hold(g_sourceLock);
    return g_source ? g_source() : nullptr;
}

void UIWindowPostProcessingSettings::Open()
{
    UIWindow::Open();
    SetText(Text("$postprocessingsettings_title"));
    SetAnchors(50, 50, 400, 850, 0, 0);
    SetResizable(true);
    SetMinimumSize(350, 600);

    m_frame = new UIScrollFrame();
    m_frame->Open();
    AddChild(m_frame);
    m_frame->SetAnchors(0, 43, 0, 0, 2, 2);
    m_panorama = new UIPanorama();
    m_panorama->Open();
    m_frame->AddChild(m_panorama);
    m_bar = new UIScrollBar(0);
    m_bar->Open();
    m_frame->AddChild(m_bar);
    CXLinkedRange::Link(&m_panorama->verticalRange, &m_bar->range);
    m_frame->SetContent(m_panorama, nullptr, m_bar);

    m_modeCaption = MakeChild<UICageStaticText>(this, 13, 13, 100, 34);
    m_modeCaption->SetText(Text("$postprocessingsettings_mode"));
    // The item order is the chain's mode number, so the manual entry is index 3, kManualMode. The
    // initial 2 matches the settings' default and is replaced below by the actual mode.
    m_mode = MakePopup(this, 113, 13, 317, 33,
                       {"$postprocessingsettings_disabled", "$postprocessingsettings_auto_low",
                        "$postprocessingsettings_auto_high", "$postprocessingsettings_manual"},
                       2);

    for (const PostProcessingSettings::Row& row : PostProcessingSettings::Rows()) {
        const int32_t y = row.y;
        const std::string id = row.id;
        switch (row.kind) {
        case Kind::Group:
        case Kind::Check: {
            // Parameters are indented under their group's check box: 43 against 13.
            const int32_t left = row.kind == Kind::Group ? 13 : 43;
            auto* box = MakeChild<UICheckbox>(m_panorama, left, y, 317, y + 18);
            box->SetText(Text(row.label));
            m_controls[id] = box;
            break;
        }
        case Kind::Decimal:
        case Kind::Integer: {
            m_captions[id] = MakeChild<UICageStaticText>(m_panorama, 43, y, 200, y + 21);
            m_captions[id]->SetText(Text(row.label));
            auto* edit = MakeChild<UIEditTextControl>(m_panorama, 213, y, 317, y + 20);
            edit->SetEditable(true);
            m_controls[id] = edit;
            break;
        }
        case Kind::Popup: {
            // The filter and combine popups span the row without a caption; the method's caption is narrower.
            int32_t left = 213, captionRight = 200;
            // A popup without a label starts at 43 and fills the row, "tone.method" runs from 153
            // with its caption ending at 140, and the others keep 213 and 200.
            if (!row.label)
                left = 43;
            else if (id == "tone.method")
                left = 153, captionRight = 140;
            if (row.label) {
                m_captions[id] = MakeChild<UICageStaticText>(m_panorama, 43, y, captionRight, y + 21);
                m_captions[id]->SetText(Text(row.label));
            }
            m_controls[id] = MakePopup(m_panorama, left, y, 317, y + 20, row.items, 0);
            break;
        }
        }
    }

    // The settings must exist before ShowValue, which reads them, and the controls must exist
    // before it too, as it skips ids without one.
    PostProcessingController* chain = CurrentChain();
    m_settings = std::make_unique<PostProcessingSettings>(chain);
    m_mode->SetSelection(m_settings->GetMode());
    for (const PostProcessingSettings::Row& row : PostProcessingSettings::Rows())
        ShowValue(row.id);
    UpdateControlStates();
    ApplyToChain();
    g_window = this;
}

void UIWindowPostProcessingSettings::Close()
{
    if (g_window == this)
        g_window = nullptr;
    // The element tree owns the controls and closes them with the window.
    m_controls.clear();
    m_captions.clear();
    m_mode = nullptr;
    m_modeCaption = nullptr;
    m_frame = nullptr;
    m_panorama = nullptr;
    m_bar = nullptr;
    UIWindow::Close();
}

UIControl* UIWindowPostProcessingSettings::GetControl(const std::string& id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

UICageStaticText* UIWindowPostProcessingSettings::GetCaption(const std::string& id) const
{
    const auto it = m_captions.find(id);
    return it == m_captions.end() ? nullptr : it->second;
}

void UIWindowPostProcessingSettings::ShowValue(const std::string& id)
{
    // Ids without a row or a control are skipped silently. The control's actual type decides how
    // the value is shown.
    const PostProcessingSettings::Row* row = PostProcessingSettings::FindRow(id);
    UIControl* control = GetControl(id);
    if (!row || !control)
        return;
    const double value = m_settings->GetValue(id);
    if (auto* box = dynamic_cast<UICheckbox*>(control))
        box->SetChecked(value > 0.5);
    else if (auto* popup = dynamic_cast<UIPopupMenuButton*>(control))
        popup->SetSelection(int32_t(value));
    else if (auto* edit = dynamic_cast<UIEditTextControl*>(control))
        edit->SetText(CXString(m_settings->GetText(id).c_str()));
}

void UIWindowPostProcessingSettings::UpdateControlStates()
{
    // The settings are made only in Open, so a call before that does nothing. The mode popup is
    // not in m_controls and is left as it is.
    if (!m_settings)
        return;
    for (const auto& [id, control] : m_controls) {
        const bool on = m_settings->IsEnabled(id);
        control->SetEnabled(on);
        if (UICageStaticText* caption = GetCaption(id))
            caption->SetEnabled(on);
    }
}

void UIWindowPostProcessingSettings::ApplyToChain()
{
    PostProcessingController* chain = CurrentChain();
    if (!chain || !m_settings)
        return;
    m_prepared.insert(chain);
    m_settings->Apply(chain);
}

void UIWindowPostProcessingSettings::HandleMessage(CXResult& result, const CXMessage& message)
{
    CXMessageTarget* from = message.Subject();
    const bool edited = message.Is("UIEditTextControl::text-closed") || message.Is("UIEditTextControl::enter");
    std::string id;
    // Finds the row whose control sent the message; id stays empty when none did, and GetControl
    // then gives null.
    for (const auto& [name, control] : m_controls)
        if (static_cast<CXMessageTarget*>(control) == from)
            id = name;
    if (edited) {
        result = CXResultOK;
        auto* edit = dynamic_cast<UIEditTextControl*>(GetControl(id));
        if (!edit)
            return;
        const CXString text = edit->GetText();
        // Text that is no number leaves the old value and a number out of range is clamped, so the
        // box is rewritten below with what was really stored.
        m_settings->SetText(id, text.Text() ? text.Text() : "");
        // The three weights are shown again together, so that all boxes are right even if storing
        // one has moved the others.
        if (id == "dof.d0" || id == "dof.d1" || id == "dof.d2") {
            for (const char* weight : {"dof.d0", "dof.d1", "dof.d2"})
                ShowValue(weight);
        } else {
            ShowValue(id);
        }
        // This parameter goes through a full Apply; for the others SetText has already given the
        // effect its value, and only the built effects are refreshed.
        if (id == "sun.blurpasses")
            ApplyToChain();
        else if (PostProcessingController* chain = CurrentChain())
            chain->RefreshBuiltEffects(); // a picture processed in memory reads the new value
        return;
    }
    const bool fromMode = m_mode && from == static_cast<CXMessageTarget*>(m_mode);
    // Edit boxes are left out, so their messages other than the two handled above go on to the
    // base class.
    const bool fromChoice = !id.empty() && !dynamic_cast<UIEditTextControl*>(GetControl(id));
    if (fromMode || fromChoice) {
        result = CXResultOK;
        // Other messages from these controls are answered as handled but change nothing.
        if (!message.Is("click"))
            return;
        if (fromMode)
            m_settings->SetMode(m_mode->GetSelection());
        else if (auto* box = dynamic_cast<UICheckbox*>(GetControl(id)))
            m_settings->SetChoice(id, box->IsChecked() ? 1 : 0);
        else if (auto* popup = dynamic_cast<UIPopupMenuButton*>(GetControl(id)))
            m_settings->SetChoice(id, popup->GetSelection());
        // A changed mode or check box can switch other rows on or off, so all are evaluated again.
        UpdateControlStates();
        ApplyToChain();
        return;
    }
    UIWindow::HandleMessage(result, message);
}
