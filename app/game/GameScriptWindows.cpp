/*
 * Connects scripts to the program's menu bar, pointer position and screen tint through three
 * objects that install themselves as the current provider when built and step down when destroyed.
 * The menu bar object keeps a relay for each library button, and the relay's address is the handle
 * scripts use in later calls. The colour overlay works out its fade from the clock whenever it is
 * asked, so nothing has to step it, and blends the result into a drawn picture.
 */
#include "GameScriptWindows.h"

#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "menu/ContextualMenu.h"
#include "menubar/DlgMenuBar.h"

#include <algorithm>
#include <cmath>

namespace game {

GameScriptMenuBar::GameScriptMenuBar(DlgMenuBar& bar) : m_bar(bar)
{
    ScriptWindowMenuBar::Install(this);
    HolvarSystemMenuBar::Install(this);
}

GameScriptMenuBar::~GameScriptMenuBar()
{
    // Steps down only if still the current one, so a bar installed later is not removed by an
    // older one's end.
    if (ScriptWindowMenuBar::Get() == this)
        ScriptWindowMenuBar::Install(nullptr);
    HolvarSystemMenuBar::Uninstall(this);
    // The bar outlives this: its buttons must not tell gone relays of clicks.
    for (const auto& kept : m_libraryButtons)
        m_bar.RemoveRightButton(kept.second->element);
}

bool GameScriptMenuBar::HasWindowButton(IElement* window) const
{
    return window && m_bar.FindWindowButton(window) != nullptr;
}

void GameScriptMenuBar::AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window)
{
    // A second button for the same window is refused, which keeps lookups by window unambiguous.
    if (window && !HasWindowButton(window))
        m_bar.AddWindowButton(caption, tooltip, window);
}

void GameScriptMenuBar::RemoveWindowButton(IElement* window)
{
    if (HasWindowButton(window))
        m_bar.RemoveWindowButton(window);
}

std::string GameScriptMenuBar::GetWindowButtonCaption(IElement* window) const
{
    const MenuBarButton* button = window ? m_bar.FindWindowButton(window) : nullptr;
    return button ? button->GetLabel() : std::string();
}

void GameScriptMenuBar::SetWindowButtonCaption(IElement* window, const std::string& caption)
{
    if (MenuBarButton* button = window ? m_bar.FindWindowButton(window) : nullptr)
        button->SetLabel(caption);
}

void GameScriptMenuBar::SetAttention(bool on, double seconds)
{
    m_bar.SetShown(on, on ? seconds : -1.0);
}

int GameScriptMenuBar::LibraryButton::HandleMessage(NuMessageData& message)
{
    // Sends on a new message with the same name but this relay attached, so the receiver sees the
    // handle it got from AddButton. Without a receiver the answer is 1.
    NuMessageData relayed(message.name, this);
    return receiver ? receiver->HandleMessage(relayed) : 1;
}

NuMessageRecipient* GameScriptMenuBar::AddButton(const KUID& icon, const std::string& text, const std::string& message,
                                                const std::string& tooltip, NuMessageRecipient* receiver)
{
    auto kept = std::make_unique<LibraryButton>();
    // The bar gets the relay's address as the click target, so the relay lives on the heap and
    // must not move. If no button is made, the relay is freed on return.
    kept->element = m_bar.AddRightButton(icon, tooltip, message, std::string(), kept.get());
    if (!kept->element)
        return nullptr;
    kept->receiver = receiver;
    m_bar.SetRightButtonText(kept->element, text);
    // Taken before the move, as kept is null afterwards.
    LibraryButton* handle = kept.get();
    m_libraryButtons[handle] = std::move(kept);
    return handle;
}

GameScriptMenuBar::LibraryButton* GameScriptMenuBar::FindButton(NuMessageRecipient* button) const
{
    // Compares addresses without touching the object, so a handle already removed is simply not
    // found.
    const auto found = m_libraryButtons.find(button);
    return found == m_libraryButtons.end() ? nullptr : found->second.get();
}

bool GameScriptMenuBar::HasButton(NuMessageRecipient* button) const
{
    return FindButton(button) != nullptr;
}

KUID GameScriptMenuBar::GetButtonIcon(NuMessageRecipient* button) const
{
    const LibraryButton* found = FindButton(button);
    return found ? found->element->GetAssetImageKUID() : KUID::Null();
}

void GameScriptMenuBar::UpdateButton(NuMessageRecipient* button, const KUID& icon, const std::string& text,
                                     const std::string& tooltip)
{
    if (LibraryButton* found = FindButton(button)) {
        m_bar.UpdateRightButton(found->element, icon, tooltip, std::string());
        m_bar.SetRightButtonText(found->element, text);
    }
}

void GameScriptMenuBar::RemoveButton(NuMessageRecipient* button)
{
    const auto found = m_libraryButtons.find(button);
    if (found == m_libraryButtons.end())
        return;
    // The bar's button goes first, because it still points to the relay that the erase destroys.
    m_bar.RemoveRightButton(found->second->element);
    m_libraryButtons.erase(found);
}

void GameScriptMenuBar::SetButtonBlinkEnd(NuMessageRecipient* button, double end)
{
    if (LibraryButton* found = FindButton(button))
        m_bar.SetButtonBlinkEnd(found->element, end);
}

double GameScriptMenuBar::GetButtonBlinkEnd(NuMessageRecipient* button) const
{
    const LibraryButton* found = FindButton(button);
    return found ? m_bar.GetButtonBlinkEnd(found->element) : 0.0;
}

bool GameScriptMenuBar::GetButtonRect(NuMessageRecipient* button, float& left, float& top, float& right,
                                      float& bottom) const
{
    const LibraryButton* found = FindButton(button);
    if (!found)
        return false;
    const IElement& element = *found->element;
    // Only the corner is converted; the size is added unchanged. An element from 10 to 42 whose
    // corner lands at 610 gives 610 to 642.
    const UIPoint corner = element.ToScreen(UIPoint{element.left, element.top});
    left = corner.x;
    top = corner.y;
    right = corner.x + (element.right - element.left);
    bottom = corner.y + (element.bottom - element.top);
    return true;
}

void GameScriptMenuBar::HoldOpen(double seconds)
{
    m_bar.SetShown(true, seconds);
}

float GameScriptMenuBar::GetReservedHeight() const
{
    return m_bar.GetReservedHeight();
}

double GameScriptMenuBar::Now() const
{
    return AppClock::Get();
}

NuMessageRecipient* GameScriptMenuBar::OpenMenu(float x, float y, const TagContainer& soup)
{
    UIWindowSystem* system = m_bar.GetWindowSystem();
    return system ? ContextualMenu::Create(system, x, y, soup, nullptr, false, false) : nullptr;
}

void GameScriptMenuBar::CloseMenu(NuMessageRecipient* menu)
{
    // Null, or a recipient that is not a contextual menu, is ignored.
    if (auto* open = dynamic_cast<ContextualMenu*>(menu))
        open->Close();
}

GameScriptMenuPosition::GameScriptMenuPosition()
{
    ScriptMenuPosition::Install(this);
}

GameScriptMenuPosition::~GameScriptMenuPosition()
{
    if (ScriptMenuPosition::Get() == this)
        ScriptMenuPosition::Install(nullptr);
}

void GameScriptMenuPosition::SetPointer(float x, float y)
{
    m_known = true;
    m_x = x;
    m_y = y;
}

bool GameScriptMenuPosition::GetStoredPosition(float& x, float& y)
{
    // Until the first SetPointer there is no position, and the outputs stay untouched.
    if (!m_known)
        return false;
    x = m_x;
    y = m_y;
    return true;
}

GameColourOverlay::GameColourOverlay(std::function<double()> now) : m_now(std::move(now))
{
    ScriptColourOverlay::Install(this);
}

GameColourOverlay::~GameColourOverlay()
{
    if (ScriptColourOverlay::Get() == this)
        ScriptColourOverlay::Install(nullptr);
}

// Starts a fade from the colour showing now, so replacing a running fade causes no jump: alpha
// going 0 to 1 over 4 seconds and replaced after 1 second starts again from 0.25. Zero, negative
// or non-finite times take the new colour at once.
void GameColourOverlay::SetColour(const float colour[4], float seconds)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    float now[4];
    // Must come before the loop, which overwrites the values this is worked out from.
    ColourAt(now);
    for (int i = 0; i < 4; ++i) {
        const float c = colour[i];
        // Clamping alone would let NaN through, so non-finite channels become 0.
        m_to[i] = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
        m_from[i] = seconds > 0.0f ? now[i] : m_to[i];
    }
    m_start = m_now();
    m_seconds = seconds > 0.0f && std::isfinite(seconds) ? double(seconds) : 0.0;
}

void GameColourOverlay::GetColour(float (&colour)[4]) const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    ColourAt(colour);
}

// Takes no lock itself; callers hold m_mutex, which cannot be locked twice. For the same reason
// the clock function must not call back into this object.
void GameColourOverlay::ColourAt(float (&colour)[4]) const
{
    double t = 1.0;
    if (m_seconds > 0.0)
        t = std::clamp((m_now() - m_start) / m_seconds, 0.0, 1.0);
    for (int i = 0; i < 4; ++i)
        colour[i] = m_from[i] + (m_to[i] - m_from[i]) * float(t);
}

void GameColourOverlay::Apply(drive::DrivePicture& picture) const
{
    float colour[4];
    GetColour(colour);
    if (colour[3] <= 0.0f)
        return;
    // Plain alpha blending with both parts worked out once: a channel of 200 under full red at
    // alpha 0.5 becomes 100 + 127.5, rounded to 228.
    const float keep = 1.0f - colour[3];
    const float add[3] = {colour[0] * colour[3] * 255.0f, colour[1] * colour[3] * 255.0f,
                          colour[2] * colour[3] * 255.0f};
    // The bound skips an incomplete pixel at the end of the buffer.
    for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3)
        for (int c = 0; c < 3; ++c)
            picture.rgb[at + c] = uint8_t(std::lround(std::clamp(float(picture.rgb[at + c]) * keep + add[c], 0.0f, 255.0f)));
}

} // namespace game
