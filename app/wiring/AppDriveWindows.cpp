#include "AppDriveWindows.h"

#include "DrivePng.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "fonts/TTFontTexture.h"
#include "keymap/KeyboardMap.h"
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
