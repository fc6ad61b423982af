/*
 * Implements a field that captures a key combination for one command and flags clashes with other
 * fields. The fields find each other through a shared map from command name to field, and compare
 * combinations and context masks there. A change of keys or contexts keeps one order: clear the
 * marks under the old values, store the new ones, then mark again. Key events go through that path
 * and end in a child event, while drawing only reads the resulting state.
 */
#include "keyinput/IKeyInput.h"

#include "draw/JUITexture.h"
#include "element/ElementProperties.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "strings/InterfaceTextDB.h"
#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <map>

namespace IKeyInputDetail {

// The registered field of each command. Interface thread only.
std::map<std::string, IKeyInput*>& Registry()
{
    // Holds raw pointers without owning them, so a field has to take itself out before it is
    // destroyed.
    static std::map<std::string, IKeyInput*> registry;
    return registry;
}

} // namespace IKeyInputDetail

using namespace IKeyInputDetail;

IKeyInput::IKeyInput(const std::string& command, const std::string& contexts)
    : m_background(std::make_unique<TextureGroup>(CXString("IKeyInput::m_texture"), nullptr)), m_command(command),
      m_contexts(KeyboardMap::ParseContextList(contexts))
{
    SetCanTakeFocus(true);
    m_font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    // emplace leaves an existing entry as it is, so the first field of a command stays registered
    // and a later one doesn't replace it.
    Registry().emplace(m_command, this);
}

IKeyInput::~IKeyInput()
{
    Unregister();
}

// The pointer is compared as well as the name, since the entry may belong to another field of the
// same command.
bool IKeyInput::IsRegistered() const
{
    const auto it = Registry().find(m_command);
    return it != Registry().end() && it->second == this;
}

void IKeyInput::Unregister()
{
    // Without this test, closing a second field would remove the first one's entry.
    if (IsRegistered())
        Registry().erase(m_command);
}

void IKeyInput::Close()
{
    IElement::Close();
    // The destructor calls this again; by then the entry is gone and the call does nothing.
    Unregister();
}

// Visits the other registered fields with an equal combination and at least one shared context
// bit. Masks 6 and 4 overlap in 4, while 1 and 4 don't overlap. An unregistered field has no
// partners.
template <typename Visit>
void IKeyInput::ForEachPartner(Visit&& visit) const
{
    if (!IsRegistered())
        return;
    for (auto& [name, field] : Registry())
        if (field != this && field->m_keys == m_keys && (field->m_contexts & m_contexts))
            visit(*field);
}

void IKeyInput::MarkConflicts()
{
    m_conflict = false;
    // Key -1 means nothing is bound. Without this return, all unbound fields with a common context
    // would count as conflicting.
    if (m_keys.key == -1)
        return;
    ForEachPartner([this](IKeyInput& other) {
        other.m_conflict = true;
        m_conflict = true;
    });
}

// Has to run before the keys or contexts change, because partners are found by the current values.
// This field's own mark is left for MarkConflicts to reset. If A and B share a combination and A
// leaves, B is the only partner and loses its mark; if C shares it too, two partners remain and
// both stay marked.
void IKeyInput::ClearConflicts()
{
    if (!m_conflict)
        return;
    IKeyInput* only = nullptr;
    int32_t partners = 0;
    ForEachPartner([&](IKeyInput& other) {
        if (other.m_conflict) {
            only = &other;
            ++partners;
        }
    });
    // A partner that others still share the binding with stays marked.
    if (partners == 1)
        only->m_conflict = false;
}

void IKeyInput::SetKeys(const KeyboardMap::KeyCombination& keys)
{
    // Equal keys leave the marks untouched.
    if (keys == m_keys)
        return;
    ClearConflicts();
    m_keys = keys;
    MarkConflicts();
}

void IKeyInput::SetKeysFromText(const std::string& text)
{
    SetKeys(KeyboardMap::ParseKeyText(text));
}

void IKeyInput::SetContexts(uint32_t mask)
{
    if (mask == m_contexts)
        return;
    ClearConflicts();
    m_contexts = mask;
    MarkConflicts();
}

// A modifier is left out when the bound key is that modifier itself. With ctrl set and key 17,
// only the key's own name is shown, not the ctrl text in front of it.
std::string IKeyInput::GetDisplayText() const
{
    std::string text;
    if (m_keys.alt && m_keys.key != 18 && m_keys.key != 165)
        text += InterfaceTextDB::GetString("$keyboard_key_name_alt", true).TextOrEmpty();
    if (m_keys.ctrl && m_keys.key != 17 && m_keys.key != 163)
        text += InterfaceTextDB::GetString("$keyboard_key_name_ctrl", true).TextOrEmpty();
    if (m_keys.shift && m_keys.key != 16 && m_keys.key != 161)
        text += InterfaceTextDB::GetString("$keyboard_key_name_shift", true).TextOrEmpty();
    return text + KeyboardMap::KeyName(m_keys.key);
}

void IKeyInput::OnFocusGained()
{
    // A disabled field can get the focus without starting to capture.
    if (IsEnabled())
        m_capturing = true;
}

void IKeyInput::OnFocusLost()
{
    m_capturing = false;
    IElement::OnFocusLost();
}

bool IKeyInput::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!(flags & UIMouse::kOutsideMoved))
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    // Only the change from up to down counts, so moving with the button held sends no further
    // clicks.
    if ((flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown))
        OnChildEvent(this, UIEvent::kClicked);
    if ((flags & UIMouse::kRightDown) && !(flags & UIMouse::kRightWasDown))
        OnChildEvent(this, UIEvent::kRightClicked);
    IElement::OnMouseButton(pointer, point, flags);
    return true;
}

bool IKeyInput::OnKey(const UIKeyEvent& key)
{
    // Esc and Enter are handled before anything is stored, so neither can be bound by pressing it
    // here.
    if (key.keyCode == 27) {
        if (m_keys != KeyboardMap::KeyCombination{}) {
            ClearConflicts();
            m_keys = KeyboardMap::KeyCombination{};
            MarkConflicts();
        }
        DropFocus(this);
        OnChildEvent(this, kValueChanged);
        return true;
    }
    if (key.keyCode == 13) {
        DropFocus(this);
        return true;
    }
    // Releases are consumed without effect; otherwise letting a key go would overwrite the
    // combination just captured.
    if (!key.down)
        return true;
    KeyboardMap::KeyCombination keys;
    keys.key = key.keyCode;
    keys.down = key.down;
    keys.held = key.repeat;
    keys.ctrl = key.ctrl;
    keys.alt = key.alt;
    keys.shift = key.shift;
    // The focus stays, so the last press wins: pressing ctrl and then K first stores ctrl alone,
    // then K with ctrl.
    SetKeys(keys);
    OnChildEvent(this, kValueChanged);
    return true;
}

void IKeyInput::Draw(DisplayInterface& display)
{
    display.ResetClip();
    JUITexture frame;
    frame.group = m_background.get();
    frame.textureIndex = 7;
    frame.sourceWidth = 16;
    frame.sourceHeight = 16;
    frame.insetLeft = frame.insetTop = frame.insetRight = frame.insetBottom = 8;
    JUITexture::SetDrawContext(&display);
    display.PushState();
    JUITexture::Draw(frame, UIClipRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, 1.0f);
    display.PopState();
    JUITexture::SetDrawContext(nullptr);

    const std::string text = GetDisplayText();
    TTFontPath path(&display, m_font);
    path.SetHighlightColour(0.3f, 0.6f, 1.0f, 1.0f);
    display.PushState();
    // Leaves a margin of 5 on the left and right. Without a font or a visible area no text is
    // drawn, but the state is still popped below.
    if (display.ClipToRect(left + 5, top, right - 5, bottom) && m_font) {
        // The text is drawn at a third of its size, so the measured width is divided by 3 before
        // centring. A measured 300 becomes 100, which starts 50 from the left in a field 200 wide.
        const float w = float(path.MeasureString(text.c_str(), -1)) / 3.0f;
        const float h = float(m_font->GetLineHeight());
        display.Translate(left + (Width() - w) / 2.0f, top + (Height() - h) / 2.0f);
        display.Scale(0.33333334f, 0.33333334f);
        const bool enabled = IsEnabled();
        // A conflict takes out green and blue, which leaves red, in the enabled and the dimmed
        // colour alike.
        if (enabled)
            path.SetColour(1, m_conflict ? 0 : 1, m_conflict ? 0 : 1, 1);
        else
            path.SetColour(0.8f, m_conflict ? 0 : 0.8f, m_conflict ? 0 : 0.8f, 0.8f);
        // Index of the last byte: 4 for a text of five bytes, -1 for an empty one.
        int32_t caret = int32_t(text.size()) - 1;
        path.DrawStringColClip(0, 0, text.c_str(), 20000.0, m_capturing ? &caret : nullptr, nullptr, false,
                               m_capturing ? 0 : -1, m_capturing ? int32_t(text.size()) : -1, true, false);
        if (m_capturing)
            path.DrawStringColClip(0, 30, "-----------", 20000.0, nullptr, nullptr, false, -1, -1, true, false);
    }
    display.PopState();
    IElement::Draw(display);
}

void IKeyInput::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    // The setter goes through SetKeysFromText, so an edit in the property list moves the conflict
    // marks too. The callbacks capture this and may only be used while the field lives.
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("keybind"), HolvarProperty::kTypeAccessor,
                                    [this] { return Zel::PString(KeyboardMap::KeyText(m_keys).c_str()); },
                                    [this](const Zel::PString& t) { SetKeysFromText(t.TextOrEmpty()); }));
    AppendElementProperty(
        list, new ElementCallbackProperty(
                  Zel::PString("context"), HolvarProperty::kTypeAccessor,
                  [this] { return Zel::PString(KeyboardMap::ContextListText(m_contexts).c_str()); },
                  [this](const Zel::PString& t) { SetContexts(KeyboardMap::ParseContextList(t.TextOrEmpty())); }));
}
