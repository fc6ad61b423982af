/*
 * Turns raw input into window-system events and tracks button, position and capture state per
 * pointer. The mouse handlers change the record under key 0 and pass it to NotifyPointer when its
 * button bits differ, while the frame hook latches and reports every record. Most forwarding is
 * skipped without a window system, but the records stay current. Closing goes the other way, as a
 * message posted to the owner window's target.
 */
#include "modules/HolvarInterfaceModule.h"

#include "tasks/CXMessage.h"
#include "state/W2OwnerWindow.h"
#include "state/W2WorldServices.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"

#include <vector>

namespace interfacemodule {

// One code point from s; false at the end or on a sequence that does not
// decode (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a value past U+10FFFF).
bool NextCodePoint(const unsigned char*& s, uint32_t& out)
{
    // Moves s only on success. For E2 82 AC the lead gives 2, the next byte 0x82 and the last
    // 0x20AC, which passes the three-byte minimum of 0x800.
    const unsigned char lead = *s;
    if (lead == 0)
        return false;
    int extra = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        out = lead;
        ++s;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        // The terminating zero fails this test too, so a sequence cut by the end of the string is
        // never read past it.
        if ((s[i] & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (s[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    s += extra + 1;
    out = value;
    return true;
}

// Copies the current button bits into the previous-state bits.
void Latch(uint32_t& buttons)
{
    // A press leaves 1, the next latch makes it 3, a release clears bit 0 to leave 2, and one more
    // latch gives 0.
    buttons = (buttons & ~(HolvarInterfaceModule::kPrimaryBefore | HolvarInterfaceModule::kSecondaryBefore)) |
              ((buttons & HolvarInterfaceModule::kPrimary) ? HolvarInterfaceModule::kPrimaryBefore : 0) |
              ((buttons & HolvarInterfaceModule::kSecondary) ? HolvarInterfaceModule::kSecondaryBefore : 0);
}

} // namespace interfacemodule

HolvarInterfaceModule::HolvarInterfaceModule(W2WorldState* world) : m_world(world)
{
    // The derived module is not constructed yet, so a virtual call made through this reference
    // during Create reaches this class's version.
    m_windowSystem = W2WindowSystemServices::Get().Create(*this, world);
}

HolvarInterfaceModule::~HolvarInterfaceModule()
{
    // The world hears of the destruction while the window system still exists; the menus close
    // before TearDown drops the windows.
    if (m_world)
        m_world->OnInterfaceModuleDestroyed(this);
    if (m_windowSystem) {
        m_windowSystem->CloseContextMenus();
        m_windowSystem->TearDown();
        m_windowSystem.reset();
    }
    m_pointers.clear();
}

void HolvarInterfaceModule::UpdateInFence(float)
{
    LatchPointerButtons();
}

void HolvarInterfaceModule::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    m_modifiers = modifiers;
    if (!m_windowSystem)
        return;
    W2KeyEvent event;
    event.key = key;
    event.down = down ? 1 : 0;
    event.zero = 0;
    // Any bit of a group sets its byte: modifiers 0x50 meets 0x90 and 0x48, giving 1, 1, 0, 0.
    const uint32_t groups[4] = {0x90, 0x48, 0x22, 0x01};
    for (int i = 0; i < 4; ++i)
        event.modifiers[i] = (modifiers & groups[i]) ? 1 : 0;
    m_windowSystem->OnKey(event);
}

void HolvarInterfaceModule::OnText(const char* text)
{
    if (!text || !m_windowSystem)
        return;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t codePoint = 0;
    while (interfacemodule::NextCodePoint(s, codePoint))
        m_windowSystem->OnChar(codePoint);
}

void HolvarInterfaceModule::OnPointer(int32_t x, int32_t y, uint32_t, int32_t code)
{
    PointerRecord& mouse = Mouse();
    mouse.x = float(x);
    mouse.y = float(y);
    // Taken before the latch, so a change in the previous-state bits alone also notifies. A move
    // with the button held at 3 stays 3 and sends nothing here; its motion goes out with the next
    // frame's latch.
    const uint32_t before = mouse.buttons;
    interfacemodule::Latch(mouse.buttons);
    if (code <= 3)
        mouse.buttons |= kPrimary;
    else
        mouse.buttons &= ~kPrimary;
    if (mouse.buttons != before)
        NotifyPointer(mouse);
    // With no button down the last position follows the pointer, so a drag is measured from the
    // last position stored before the press.
    if (!(mouse.buttons & (kPrimary | kSecondary))) {
        mouse.lastX = mouse.x;
        mouse.lastY = mouse.y;
    }
}

void HolvarInterfaceModule::OnSecondaryButton(int32_t button, bool down)
{
    // Button 0 is left to OnPointer; all others share the secondary bits.
    if (button == 0)
        return;
    PointerRecord& mouse = Mouse();
    const uint32_t before = mouse.buttons;
    interfacemodule::Latch(mouse.buttons);
    if (down)
        mouse.buttons |= kSecondary;
    else
        mouse.buttons &= ~kSecondary;
    if (mouse.buttons != before)
        NotifyPointer(mouse);
}

void HolvarInterfaceModule::OnWheel(int32_t kind, double amount)
{
    if (kind != 1 || !m_windowSystem)
        return;
    // Scales to a tenth: an amount of 10 arrives as 1.
    m_windowSystem->OnWheel(float(amount * 0.1));
}

void HolvarInterfaceModule::LatchPointerButtons()
{
    for (auto& [key, record] : m_pointers) {
        interfacemodule::Latch(record.buttons);
        NotifyPointer(record);
    }
}

void HolvarInterfaceModule::NotifyPointer(PointerRecord& record)
{
    if (m_windowSystem)
        m_windowSystem->OnMouseButton(0, record.x, record.y, record.buttons);
    // Must run before the last position is updated below. From 100 to 105 to 107, notified at each
    // step, a captured pointer reports 5 then 2, a free one 5 then 7.
    if ((record.buttons & (kPrimary | kSecondary)) && m_windowSystem)
        m_windowSystem->OnPointerMotion(0, record.x - record.lastX, record.y - record.lastY, record.buttons);
    // Captured pointers report their motion frame by frame; free ones the
    // distance from where the press began.
    if (IsPointerCaptured(0)) {
        record.lastX = record.x;
        record.lastY = record.y;
    }
}

void HolvarInterfaceModule::OnCloseWindow()
{
    RequestClose(CXString("close-window"));
}

void HolvarInterfaceModule::SetPointerCaptured(uint64_t key, bool on)
{
    // Only existing records change. Turning capture on with key 0 touches just the record under
    // key 0, unlike turning it off.
    for (auto& [k, record] : m_pointers)
        if (k == key || (!on && key == 0))
            record.captured = on;
}

bool HolvarInterfaceModule::IsPointerCaptured(uint64_t key) const
{
    if (key != 0) {
        const auto it = m_pointers.find(key);
        return it != m_pointers.end() && it->second.captured;
    }
    for (const auto& [k, record] : m_pointers)
        if (record.captured)
            return true;
    return false;
}

void HolvarInterfaceModule::OnResize(int32_t width, int32_t height)
{
    if (m_windowSystem) {
        // The size is stored first, so windows refitting in OnScreenResize already read the new
        // one.
        m_windowSystem->SetPosition(0.0f, 0.0f);
        m_windowSystem->SetSize(float(width), float(height));
        m_windowSystem->OnScreenResize(float(width), float(height));
    }
    if (m_world)
        W2WorldScriptServices::Get().PostInterfaceMessage(*m_world, "Interface", "LayoutChanged");
}

void HolvarInterfaceModule::RequestClose(const CXString& argument)
{
    if (!m_world || !m_world->GetOwnerWindow() || m_closeRequested)
        return;
    CXMessageTarget* target = m_world->GetOwnerWindow()->GetMessageTarget();
    if (!target)
        return;
    // Set only once a target is found, so an earlier call that found none can be repeated; it is
    // never cleared.
    m_closeRequested = true;
    auto message =
        std::make_unique<CXMessage>(CXString("close-holvar-interface-module"), target, std::vector<CXString>{argument});
    CXMessagePostTask::Get().Post(target, std::move(message), CXMessagePostTask::KeepAlive(), CXUnixTimeMillis());
}

void HolvarInterfaceModule::GetStoredPosition(uint64_t key, float& x, float& y) const
{
    // In an empty map begin() equals end(), so key 0 also falls through to the centre: a width of
    // 1920 gives x 960.
    const auto it = key == 0 ? m_pointers.begin() : m_pointers.find(key);
    if (it != m_pointers.end()) {
        x = it->second.x;
        y = it->second.y;
        return;
    }
    x = m_windowSystem ? m_windowSystem->GetWidth() * 0.5f : 0.0f;
    y = m_windowSystem ? m_windowSystem->GetHeight() * 0.5f : 0.0f;
}

bool HolvarInterfaceModule::IsPointerDown(uint64_t key) const
{
    // Previous-state bits do not count, so a pointer just released is already up.
    for (const auto& [k, record] : m_pointers)
        if ((key == 0 || k == key) && (record.buttons & (kPrimary | kSecondary)))
            return true;
    return false;
}
