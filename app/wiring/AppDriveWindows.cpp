#include "AppDriveWindows.h"

#include "DrivePng.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "fonts/TTFontTexture.h"
#include "keymap/KeyboardMap.h"
#include "menubar/DlgMenuBar.h"
#include "state/W2WorldState.h"
#include "AppKeyEvent.h"

AppDriveWindows::AppDriveWindows(W2WorldState* world)
    : UIWindowSystem(nullptr, world), m_display(std::make_unique<DisplayInterface>())
{
    ScriptMenuPosition::Install(&m_position);
    ScriptDriverWindows::Install(&m_scriptWindows);
}

AppDriveWindows::~AppDriveWindows()
{
    if (ScriptWindowMenuBar::Get() == &m_bar)
        ScriptWindowMenuBar::Install(nullptr);
    // The buttons of windows still minimised go from the game window's bar.
    if (m_bar.post)
        for (const auto& [window, caption] : m_bar.buttons) {
            const uintptr_t id = reinterpret_cast<uintptr_t>(window);
            m_bar.post([id](AppDriveWindowButtons& buttons) { buttons.Remove(id); });
        }
    m_bar.buttons.clear();
    if (ScriptDriverWindows::Get() == &m_scriptWindows)
        ScriptDriverWindows::Install(nullptr);
    if (ScriptMenuPosition::Get() == &m_position)
        ScriptMenuPosition::Install(nullptr);
    // Whatever is still open goes before the list and the display it uses.
    TearDown();
}

std::unique_ptr<W2WindowSystem> AppDriveWindows::Make(W2WorldState& world)
{
    return std::make_unique<AppDriveWindows>(&world);
}

AppDriveWindows* AppDriveWindows::Of(W2WorldState& world)
{
    return dynamic_cast<AppDriveWindows*>(world.GetWindowSystem());
}

size_t AppDriveWindows::CountShown() const
{
    size_t shown = 0;
    for (const IElement* child = FirstChild(); child; child = child->NextSibling())
        shown += child->IsVisible() && !IsQueuedForClose(child);
    return shown;
}

bool AppDriveWindows::DrawOver(drive::DrivePicture& picture)
{
    Update();
    SweepButtons();
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return false;
    if (Width() != float(picture.width) || Height() != float(picture.height))
        SetScreenSize(float(picture.width), float(picture.height));
    if (CountShown() == 0)
        return false;
    DrawTarget2DImage target(picture.rgb.data(), picture.width, picture.height);
    m_display->Begin(0, 0, picture.width, picture.height, &target);
    SetDisplay(m_display.get());
    Draw();
    SetDisplay(nullptr);
    // The font atlas is given back before the target goes, whatever mode the last element left.
    m_display->SetTextureMode(true);
    TTFontTexture::Get().Unbind(&target);
    m_display->End();
    return true;
}

bool AppDriveWindows::IsOverWindow(float x, float y) const
{
    for (const IElement* child = FirstChild(); child; child = child->NextSibling())
        if (child->IsVisible() && !IsQueuedForClose(child) && child->HitTest(UIPoint{x, y}))
            return true;
    return false;
}

bool AppDriveWindows::OnPointer(float x, float y, uint32_t buttons)
{
    const uint32_t before = m_buttons.Held();
    const uint32_t flags = m_buttons.Report(buttons);
    const bool pressed = buttons && !before;
    const bool held = buttons && before;
    const bool hovering = !buttons && !before;
    const float dx = x - m_position.x, dy = y - m_position.y;
    const bool moved = m_position.known && (dx != 0.0f || dy != 0.0f);
    const bool over = IsOverWindow(x, y);
    m_overWindow = over;
    if (pressed)
        m_pressedOnWindow = over;
    // A press, its drag and its release belong to where it began, so a press
    // below the windows ends below them too.
    const bool taken = hovering ? over : m_pressedOnWindow;
    if (!buttons)
        m_pressedOnWindow = false;
    m_position.known = true;
    m_position.x = x;
    m_position.y = y;
    // A drag (a window moved by its background) follows the held button.
    if (held && moved)
        OnPointerMotion(0, dx, dy, flags);
    OnMouseButton(0, x, y, flags);
    Update();
    return taken;
}

bool AppDriveWindows::HasFocus() const
{
    // A hidden window keeps its place as its parent's focus child.
    const IElement* focus = GetFocusChild();
    return focus && focus->IsVisible() && !IsQueuedForClose(focus);
}

bool AppDriveWindows::TakeKey(int32_t key, bool down, uint32_t modifiers)
{
    if (!HasFocus())
        return false;
    const UIKeyEvent event = AppKeyEvent(key, down, modifiers);
    const bool taken = IElement::OnKey(event);
    // A window Esc closed goes now, so the next key finds no focus in it.
    Update();
    return taken;
}

bool AppDriveWindows::TakeChar(uint32_t codePoint)
{
    return HasFocus() && IElement::OnChar(codePoint);
}

bool AppDriveWindows::TakeWheel(float notches)
{
    // A window that closed since the pointer's last report is not under it.
    if (!m_overWindow || !IsOverWindow(m_position.x, m_position.y))
        return false;
    // The tree's wheel: the element last pressed on (a page clicked scrolls).
    IElement::OnMouseWheel(notches);
    return true;
}

bool AppDriveWindows::Position::GetStoredPosition(float& px, float& py)
{
    if (!known)
        return false;
    px = x;
    py = y;
    return true;
}

bool AppDriveWindows::IsOpenWindow(const IElement* window) const
{
    for (const IElement* child = FirstChild(); child; child = child->NextSibling())
        if (child == window)
            return !IsQueuedForClose(child);
    return false;
}

void AppDriveWindows::LinkButtons(ButtonPost post)
{
    m_bar.post = std::move(post);
    ScriptWindowMenuBar::Install(m_bar.post ? &m_bar : nullptr);
}

bool AppDriveWindows::RestoreMinimised(uintptr_t id)
{
    for (auto it = m_bar.buttons.begin(); it != m_bar.buttons.end(); ++it) {
        IElement* window = it->first;
        if (reinterpret_cast<uintptr_t>(window) != id)
            continue;
        m_bar.buttons.erase(it);
        // Only a window still open here is shown again.
        if (!IsOpenWindow(window))
            return false;
        window->SetVisible(true);
        if (auto* shown = dynamic_cast<VWindow*>(window))
            shown->Activate(true);
        return true;
    }
    return false;
}

void AppDriveWindows::SweepButtons()
{
    for (auto it = m_bar.buttons.begin(); it != m_bar.buttons.end();) {
        if (IsOpenWindow(it->first)) {
            ++it;
            continue;
        }
        const uintptr_t id = reinterpret_cast<uintptr_t>(it->first);
        it = m_bar.buttons.erase(it);
        if (m_bar.post)
            m_bar.post([id](AppDriveWindowButtons& buttons) { buttons.Remove(id); });
    }
}

bool AppDriveWindows::Bar::HasWindowButton(IElement* window) const
{
    return window && buttons.count(window) != 0;
}

void AppDriveWindows::Bar::AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window)
{
    if (!window || !post || buttons.count(window))
        return;
    buttons[window] = caption;
    window->SetVisible(false);
    const uintptr_t id = reinterpret_cast<uintptr_t>(window);
    post([id, caption, tooltip](AppDriveWindowButtons& bar) { bar.Add(id, caption, tooltip); });
}

void AppDriveWindows::Bar::RemoveWindowButton(IElement* window)
{
    if (!window || !buttons.erase(window))
        return;
    const uintptr_t id = reinterpret_cast<uintptr_t>(window);
    if (post)
        post([id](AppDriveWindowButtons& bar) { bar.Remove(id); });
}

std::string AppDriveWindows::Bar::GetWindowButtonCaption(IElement* window) const
{
    const auto found = buttons.find(window);
    return found == buttons.end() ? std::string() : found->second;
}

void AppDriveWindows::Bar::SetWindowButtonCaption(IElement* window, const std::string& caption)
{
    const auto found = buttons.find(window);
    if (found == buttons.end())
        return;
    found->second = caption;
    const uintptr_t id = reinterpret_cast<uintptr_t>(window);
    if (post)
        post([id, caption](AppDriveWindowButtons& bar) { bar.SetCaption(id, caption); });
}

void AppDriveWindows::Bar::SetAttention(bool on, double seconds)
{
    if (post)
        post([on, seconds](AppDriveWindowButtons& bar) { bar.SetAttention(on, seconds); });
}

// Where a minimised drive window stands in the game window's window system,
// for the bar's button: never shown itself; the bar's showing it again (its
// button clicked) restores the drive's window.
class AppDriveWindowButtons::Stand final : public IElement
{
public:
    Stand(AppDriveWindowButtons& owner, uintptr_t id) : m_owner(&owner), m_id(id)
    {
        left = top = right = bottom = 0.0f;
        IElement::SetVisible(false);
    }
    void SetVisible(bool visible) override
    {
        if (!visible)
            return;
        // Once: the stand goes as its button does.
        if (AppDriveWindowButtons* owner = m_owner) {
            m_owner = nullptr;
            owner->Restored(m_id);
        }
    }
    // The owner goes first or takes the button away itself: no restore follows.
    void Forget() { m_owner = nullptr; }

private:
    AppDriveWindowButtons* m_owner;
    uintptr_t m_id;
};

AppDriveWindowButtons::AppDriveWindowButtons(DlgMenuBar& bar, std::function<void(uintptr_t)> restore)
    : m_bar(bar), m_restore(std::move(restore))
{
}

AppDriveWindowButtons::~AppDriveWindowButtons()
{
    std::vector<uintptr_t> ids;
    for (const auto& entry : m_stands)
        ids.push_back(entry.first);
    for (uintptr_t id : ids)
        Remove(id);
}

void AppDriveWindowButtons::Add(uintptr_t id, const std::string& caption, const std::string& tooltip)
{
    UIWindowSystem* system = m_bar.GetWindowSystem();
    if (!system || m_stands.count(id))
        return;
    auto* stand = new Stand(*this, id);
    IElement::AttachChild(system, stand);
    m_stands[id] = stand;
    m_bar.AddWindowButton(caption, tooltip, stand);
}

void AppDriveWindowButtons::Remove(uintptr_t id)
{
    const auto found = m_stands.find(id);
    if (found == m_stands.end())
        return;
    Stand* stand = found->second;
    m_stands.erase(found);
    stand->Forget();
    m_bar.RemoveWindowButton(stand);
    stand->Close();
}

void AppDriveWindowButtons::SetCaption(uintptr_t id, const std::string& caption)
{
    const auto found = m_stands.find(id);
    if (found == m_stands.end())
        return;
    if (MenuBarButton* button = m_bar.FindWindowButton(found->second))
        button->SetLabel(caption);
}

void AppDriveWindowButtons::SetAttention(bool on, double seconds)
{
    m_bar.SetShown(on, on ? seconds : -1.0);
}

IElement* AppDriveWindowButtons::FindButton(uintptr_t id) const
{
    const auto found = m_stands.find(id);
    return found == m_stands.end() ? nullptr : m_bar.FindWindowButton(found->second);
}

void AppDriveWindowButtons::Restored(uintptr_t id)
{
    const auto found = m_stands.find(id);
    if (found == m_stands.end())
        return;
    Stand* stand = found->second;
    m_stands.erase(found);
    // The bar is inside its own call: the stand goes at the window system's next update.
    stand->Close();
    if (m_restore)
        m_restore(id);
}
