/*
 * Turns an interface module's input into element events and manages the lifetime of closed
 * elements. Module calls are repackaged as element types and passed to the IElement side of the
 * same object, where keys go to the focus path before shortcuts. Closing has two steps: QueueClose
 * detaches an element and lists it in m_closed, and Update deletes it later, so an element can ask
 * to be closed from inside its own event handler.
 */
#include "element/UIWindowSystem.h"

#include "sounds/InterfaceSounds.h"

#include <algorithm>
#include <strings.h>

std::unique_ptr<W2WindowSystem> UIWindowSystem::Services::Create(HolvarInterfaceModule& module, W2WorldState* world)
{
    return std::make_unique<UIWindowSystem>(&module, world);
}

UIWindowSystem::UIWindowSystem(HolvarInterfaceModule* module, W2WorldState* world)
    : UIWindowSystemModuleSide(module, world), m_helpServiceHost(kDefaultHelpHost)
{
    SetCanTakeFocus(true);
}

UIWindowSystem::~UIWindowSystem()
{
    // Elements closed but not yet swept go with the interface.
    std::vector<IElement*> closed;
    // Swapping leaves m_closed empty, so a destructor that calls QueueClose cannot change the
    // vector being walked.
    closed.swap(m_closed);
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        delete *it;
}

void UIWindowSystem::OnKey(const W2KeyEvent& key)
{
    // The module's modifier groups, in order: control, alt, shift.
    UIKeyEvent event;
    event.keyCode = key.key;
    event.down = key.down != 0;
    event.ctrl = key.modifiers[0] != 0;
    event.alt = key.modifiers[1] != 0;
    event.shift = key.modifiers[2] != 0;
    OnKey(event);
}

void UIWindowSystem::OnMouseButton(int32_t pointer, float x, float y, uint32_t buttons)
{
    const UIPoint point{x, y};
    if (pointer == 0)
        SetPointerPosition(point);
    const uint32_t flags =
        buttons & (UIMouse::kLeftDown | UIMouse::kLeftWasDown | UIMouse::kRightDown | UIMouse::kRightWasDown);
    // Going through uint32_t stops sign extension: pointer -1 becomes 4294967295, not a key with
    // all 64 bits set.
    const uint64_t key = uint64_t(uint32_t(pointer));
    // No button down now or before: the pointer only moved, which hover and tooltips follow.
    if (!(flags & (UIMouse::kAnyDownNow | UIMouse::kAnyDownBefore))) {
        IElement::OnMouseMove(point, flags);
        return;
    }
    // A release arrives here too, because its "was down" bit is still set when no button is down
    // now.
    IElement::OnMouseButton(key, point, flags);
}

void UIWindowSystem::OnPointerMotion(int32_t pointer, float dx, float dy, uint32_t buttons)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    OnDrag(uint64_t(uint32_t(pointer)), UIPoint{dx, dy}, buttons & (UIMouse::kLeftDown | UIMouse::kRightDown));
}

void UIWindowSystem::OnWheel(float amount)
{
    OnMouseWheel(amount);
}

void UIWindowSystem::TearDown()
{
    // Windows still open go with the module: queued, then swept like any close.
    while (IElement* child = LastChild())
        QueueClose(child);
    // QueueClose detaches each child, which is what ends the loop above. The sweep has to run
    // here, before the base class tears down its side.
    Update();
    W2WindowSystem::TearDown();
}

void UIWindowSystem::Draw()
{
    if (m_display)
        IElement::Draw(*m_display);
}

void UIWindowSystem::TriggerSoundEvent(const char* name)
{
    if (m_systemSounds && name && name[0])
        m_systemSounds->Play(Zel::PString(name), Zel::PString(), false, false, 0);
}

bool UIWindowSystem::OnKey(const UIKeyEvent& key)
{
    if (IElement::OnKey(key))
        return true;
    return OnShortcut(key);
}

void UIWindowSystem::QueueClose(IElement* element)
{
    // Refusing an element that is already queued keeps it from being deleted twice; the root
    // itself can never be queued.
    if (!element || element == this || IsQueuedForClose(element))
        return;
    element->DetachFromParent();
    m_closed.push_back(element);
}

bool UIWindowSystem::IsQueuedForClose(const IElement* element) const
{
    return std::find(m_closed.begin(), m_closed.end(), element) != m_closed.end();
}

void UIWindowSystem::Update()
{
    // An element deleted here may close others from its destructor: sweep until empty.
    while (!m_closed.empty()) {
        IElement* element = m_closed.back();
        // The entry is removed before the delete, because the destructor may push new entries onto
        // m_closed.
        m_closed.pop_back();
        // The shared drag and tooltip pointers are cleared while the element still exists, so
        // neither is left pointing at freed memory.
        if (m_currentDrag && m_currentDrag->source == element)
            m_currentDrag = nullptr;
        if (m_toolTipOwner == element)
            m_toolTipOwner = nullptr;
        delete element;
    }
}

void UIWindowSystem::SetScreenSize(float width, float height)
{
    left = 0.0f;
    top = 0.0f;
    right = width;
    bottom = height;
    // The layout must follow the four edges, as it works from the new size.
    UpdateLayout();
}

void UIWindowSystem::SetCursorKind(int32_t kind)
{
    // A kind out of range is ignored and the current one stays: 10 or -1 changes nothing.
    if (kind < 0 || kind > 9 || kind == m_cursorKind)
        return;
    m_cursorKind = kind;
}

std::string UIWindowSystem::HelpPageAddress(const char* host, const char* text)
{
    if (!host || !(strncasecmp(host, "https://", 8) == 0 || strncasecmp(host, "http://", 7) == 0))
        return std::string();
    static const char* hex = "0123456789ABCDEF";
    std::string url = std::string(host) + "/help.php?text=";
    // Reading the bytes as unsigned keeps c >> 4 within 0..15 for bytes above 127. A space (0x20)
    // becomes "%20", and a two-byte UTF-8 character becomes two escapes, such as "%C3%A9". Null
    // text gives the address with nothing after "text=".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}
