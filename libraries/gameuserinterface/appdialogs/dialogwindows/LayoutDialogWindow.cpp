/*
 * Hosts one dialog layer, filled from a layout, inside an outer window that also carries up to two
 * overlay buttons. Derived windows call ReadLayout and then Show, which attaches the layer; after
 * that, each Draw first runs UpdateFrame. Child events become four-character ids for OnElement,
 * and unclaimed key presses become actions for OnAction, then go to the bound key map. Both ways
 * of closing end in CloseWindow, whose flag lets the close happen once.
 */
#include "dialogwindows/LayoutDialogWindow.h"

#include "controls/IButton.h"
#include "controls/IRadio.h"
#include "controls/OverlayButton.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <atomic>

namespace {

// Shared by all windows and only borrowed: nothing here deletes them, so whoever sets one must
// keep it alive while windows may use it. Null means none is set.
std::atomic<HolvarAssetAccessor*> g_layoutAccessor{nullptr};
std::atomic<LayoutDialogWindow::ControlSetSource*> g_controlSets{nullptr};

const char* ActionOfKey(int32_t keyCode)
{
    switch (keyCode) {
    case 13:
    case 32:
        return "std_ok";
    case 27:
        return "std_cancel";
    default:
        return nullptr;
    }
}

} // namespace

// The dialog layer: the focused element takes a key first; what is left of
// Enter, Space and Escape becomes the layer's key actions.
class LayoutDialogWindow::Layer : public IDialog
{
public:
    explicit Layer(LayoutDialogWindow& owner) : m_owner(owner) {}
    bool OnKey(const UIKeyEvent& key) override
    {
        if (IDialog::OnKey(key))
            return true;
        // Releases stop here, so one key stroke gives at most one action.
        if (!key.down)
            return false;
        if (const char* action = ActionOfKey(key.keyCode))
            if (m_owner.OnAction(action))
                return true;
        // m_keys stays null until BindControlSet has made a map. The modifiers are combined as
        // bits, so Shift with Ctrl gives kShift | kControl.
        return m_owner.m_keys &&
               m_owner.m_keys->HandleKey(m_owner.m_keyContexts,
                                         KeyboardMap::KeyEvent{key.keyCode, true,
                                                               (key.shift ? KeyboardMap::kShift : 0u) |
                                                                   (key.ctrl ? KeyboardMap::kControl : 0u) |
                                                                   (key.alt ? KeyboardMap::kAlt : 0u)});
    }

    void Draw(DisplayInterface& display) override
    {
        m_owner.DrawBehindElements(display);
        IDialog::Draw(display);
    }

private:
    LayoutDialogWindow& m_owner;
};

// The layer is a raw pointer that belongs to the window only until Show attaches it; the
// destructor relies on m_shown to tell the two cases apart.
LayoutDialogWindow::LayoutDialogWindow(UIWindowSystem* system, const char* layerName, DialogRect** ownerSlot)
    : DialogRect(system, ownerSlot, nullptr), m_layerName(layerName ? layerName : ""), m_layer(new Layer(*this))
{
}

LayoutDialogWindow::~LayoutDialogWindow()
{
    // The element tree does not own children: the window deletes what it made.
    delete m_overlayLeft;
    delete m_overlayRight;
    m_overlayLeft = m_overlayRight = nullptr;
    // A layer never attached is not the window's to delete.
    if (!m_shown)
        delete m_layer;
    m_layer = nullptr;
}

void LayoutDialogWindow::SetControlSetSource(ControlSetSource* source)
{
    g_controlSets.store(source);
}

void LayoutDialogWindow::BindControlSet(const std::string& controlSet, uint32_t contextMask,
                                        const std::vector<std::string>& commands)
{
    ControlSetSource* source = g_controlSets.load();
    if (!source || commands.empty())
        return;
    // A later call replaces the whole map, so only the last control set bound stays active. With
    // no source or no commands, the return above leaves the earlier map in place.
    m_keys = std::make_unique<KeyboardMap>();
    m_keyContexts = contextMask;
    m_keys->LoadBinding(contextMask, source->GetBindings(controlSet, contextMask));
    // The callback keeps a bare this, which holds because the map is a member and goes with the
    // window. The answer of OnAction is dropped here, so the key's result is whatever HandleKey
    // returns.
    for (const std::string& command : commands)
        m_keys->RegisterCommand(
            command, contextMask, [this](const std::string& name, uint64_t) { OnAction(name); }, 0,
            KeyboardMap::kTriggerPress);
}

void LayoutDialogWindow::SetLayoutAccessor(HolvarAssetAccessor* accessor)
{
    g_layoutAccessor.store(accessor);
}

uint32_t LayoutDialogWindow::IdOf(const char* text)
{
    // A throwaway element does the conversion, so the result matches the ids that elements get
    // from SetIdFromText.
    IElement probe;
    probe.SetIdFromText(text);
    return probe.GetId();
}

// Reads the id from its highest byte down and skips zero bytes: 0x45444954 gives "EDIT", and
// 0x4F4B0000 gives "OK".
std::string LayoutDialogWindow::IdText(uint32_t id)
{
    std::string text;
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        if (const char c = char((id >> shift) & 0xFF))
            text += c;
    return text;
}

IElement* LayoutDialogWindow::Find(const char* id) const
{
    // The overlay buttons are children of the window, not of the layer, so they need their own
    // test. They come first and therefore hide a layer element with the same id.
    const uint32_t key = IdOf(id);
    if (m_overlayLeft && m_overlayLeft->GetId() == key)
        return m_overlayLeft;
    if (m_overlayRight && m_overlayRight->GetId() == key)
        return m_overlayRight;
    return m_layer ? m_layer->FindElement(key) : nullptr;
}

void LayoutDialogWindow::ReadLayout(const char* path)
{
    if (HolvarAssetAccessor* accessor = g_layoutAccessor.load())
        m_layer->ReadConfig(GetWindowSystem(), accessor, CXString(path));
    else
        m_layer->ReadConfig(GetWindowSystem(), path);
    // Must follow the read, as it walks the elements the layout has just created.
    LevelButtonLabels(m_layer);
}

void LayoutDialogWindow::LevelButtonLabels(IElement* element)
{
    // A layout's button or radio leans its label an eighth turn back; the
    // windows' labels read level, whatever text their dialogs give them later.
    for (IElement* child = element ? element->FirstChild() : nullptr; child; child = child->NextSibling()) {
        if (auto* button = dynamic_cast<IButton*>(child))
            button->SetTextAngle(0.0f);
        else if (auto* radio = dynamic_cast<IRadio*>(child))
            radio->SetTextAngle(0.0f);
        LevelButtonLabels(child);
    }
}

void LayoutDialogWindow::Show(int32_t leftOverlay, int32_t rightOverlay)
{
    // A second call, or one after the window has closed, does nothing; attaching twice is thereby
    // ruled out.
    if (m_shown || m_windowClosed)
        return;
    m_shown = true;
    AttachDialog(m_layer);
    SetOverlays(leftOverlay, rightOverlay);
}

void LayoutDialogWindow::SetOverlays(int32_t leftKind, int32_t rightKind)
{
    SetOverlayButtons(leftKind, rightKind);
    // Kind 0 creates no button, but an existing one is kept and merely given kind 0, so pointers
    // from GetOverlay or Find stay valid until the window is destroyed.
    auto make = [this](OverlayButton*& button, int32_t kind, const char* id) {
        if (kind == 0) {
            if (button)
                button->SetKind(0);
            return;
        }
        if (!button) {
            button = new OverlayButton();
            button->SetIdFromText(id);
            IElement::AttachChild(this, button);
            // Over the layer, which would take the clicks of its whole area.
            button->BringToFront();
        }
        // Kinds 2, 4 and 6 show 1, 3 and 5 disabled.
        button->SetKind(kind);
    };
    make(m_overlayLeft, leftKind, "VW_L");
    make(m_overlayRight, rightKind, "VW_R");
    PlaceOverlays();
}

// Works from the window's size at the time of the call, and only SetOverlays calls it, so a
// resized window needs another SetOverlays. In a 400 by 300 window the buttons span 260 to 292
// vertically, the left one 8 to 40 across and the right one 360 to 392.
void LayoutDialogWindow::PlaceOverlays()
{
    const float w = Width(), h = Height();
    if (m_overlayLeft) {
        m_overlayLeft->left = 8.0f;
        m_overlayLeft->top = h - kOverlaySize - 8.0f;
        m_overlayLeft->right = m_overlayLeft->left + kOverlaySize;
        m_overlayLeft->bottom = m_overlayLeft->top + kOverlaySize;
    }
    if (m_overlayRight) {
        m_overlayRight->right = w - 8.0f;
        m_overlayRight->left = m_overlayRight->right - kOverlaySize;
        m_overlayRight->top = h - kOverlaySize - 8.0f;
        m_overlayRight->bottom = m_overlayRight->top + kOverlaySize;
    }
}

std::string LayoutDialogWindow::Localise(const std::string& key) const
{
    // Only keys that begin with '$' are looked up; other text, including empty text, comes back
    // unchanged, so callers can pass literal wording.
    if (key.empty() || key[0] != '$')
        return key;
    return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
}

float LayoutDialogWindow::MeasureWidestLine(const std::string& text) const
{
    const IElement* source = m_measure ? m_measure : static_cast<const IElement*>(m_layer);
    TTFontPath path(nullptr, source ? source->GetFont() : nullptr);
    double widest = 0.0;
    size_t start = 0;
    // Measures line by line: "ab\nc" yields "ab" from 0 to 2, then "c" from 3 to the end. Empty
    // text still counts as one empty line.
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        widest = std::max(widest, path.MeasureString(line.c_str(), -1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return float(widest);
}

float LayoutDialogWindow::GetLineHeight() const
{
    const IElement* source = m_measure ? m_measure : static_cast<const IElement*>(m_layer);
    const TTFont* font = source ? source->GetFont() : nullptr;
    return font ? float(font->GetLineHeight()) : 0.0f;
}

std::vector<std::string> LayoutDialogWindow::GetBoundCommands(const std::string& controlSet, uint32_t contextMask) const
{
    std::vector<std::string> commands;
    ControlSetSource* source = g_controlSets.load();
    if (!source)
        return commands;
    // Bindings with a negative key are skipped, and a command bound to several keys is listed
    // once, at the place of its first binding.
    for (const KeyboardMap::KeyBinding& binding : source->GetBindings(controlSet, contextMask))
        if (binding.key >= 0 && std::find(commands.begin(), commands.end(), binding.command) == commands.end())
            commands.push_back(binding.command);
    return commands;
}

void LayoutDialogWindow::CloseWindow()
{
    if (m_windowClosed)
        return;
    // Set before the base close, so a call to Close or CloseWindow made during it returns at once.
    m_windowClosed = true;
    DialogRect::Close();
}

void LayoutDialogWindow::Close()
{
    if (m_windowClosed || m_inOutsideClose)
        return;
    // The dialog reports the close (and usually closes through CloseWindow).
    m_inOutsideClose = true;
    OnOutsideClose();
    m_inOutsideClose = false;
    CloseWindow();
}

void LayoutDialogWindow::OnChildEvent(IElement* source, int32_t code)
{
    DialogRect::OnChildEvent(source, code);
    // The closed flag is read after the base class has handled the event, so a window closed by
    // that handling sends nothing more to OnElement.
    if (source && !m_windowClosed)
        OnElement(IdText(source->GetId()), code);
}

void LayoutDialogWindow::UpdateFrame()
{
    if (m_shown && !m_windowClosed)
        m_layer->UpdateDialog(nullptr);
}

void LayoutDialogWindow::Draw(DisplayInterface& display)
{
    // UpdateFrame is virtual, so a derived window's polling runs here too, and its changes appear
    // in the same frame.
    UpdateFrame();
    DialogRect::Draw(display);
}
