/*
 * Keeps and draws a column of driver entries above a tab for the selected driver, and turns
 * pointer input on them into selection, order menus and tool tips. A draw runs Animate, which
 * moves m_top toward GetTarget, and then Entries, which picks the rows from m_top and the scroll
 * state. Pointer handling calls Entries again, so hits follow the column's current position; only
 * the drawing pass changes m_index and m_pending. SelectDriver also binds the HUD's order bar, so
 * OnDriverRemoved has to undo both before a selected driver goes away.
 */
#include "driverbar/IDriverBar.h"

#include "orders/IDriverOrderBar.h"
#include "world/DriverHUDWorld.h"
#include "world/HUDDraw.h"

#include "driver/DriverScript.h"
#include "element/UIWindowSystem.h"

#include <algorithm>
#include <cmath>

namespace DriverBarDetail {

void Place(IElement* e, float x0, float y0, float x1, float y1)
{
    e->left = x0;
    e->top = y0;
    e->right = x1;
    e->bottom = y1;
}

} // namespace DriverBarDetail

using namespace DriverBarDetail;

IDriverBar::IDriverBar(DriverBarHUD& hud, DriverHUDWorld& world) : m_hud(hud), m_world(world), m_lastStep(world.Now())
{
    SetAssetImage(KUID(kImageKuidUser, kImageKuidContent, 0));
}

// Gives 0 while the element has no window system; Entries then finds no room for a row and returns
// an empty range.
float IDriverBar::ScreenHeight() const
{
    const UIWindowSystem* system = GetWindowSystem();
    // The window system is the root element, as large as the screen.
    return system ? system->IElement::Height() : 0.0f;
}

// Leaves out null entries and drivers whose vehicle is hidden, but keeps a driver with no vehicle.
// The list is rebuilt on each call, so no driver pointers are held between draws.
std::vector<DriverScript*> IDriverBar::Listed() const
{
    std::vector<DriverScript*> out;
    for (DriverScript* d : m_world.GetDrivers())
        if (d && (!d->GetVehicle() || !m_world.IsVehicleHidden(*d->GetVehicle())))
            out.push_back(d);
    return out;
}

int32_t IDriverBar::CountListedDrivers() const
{
    return int32_t(Listed().size());
}

// Tests the world's full driver list, not Listed: with only hidden vehicles the column is empty
// but the tab is still drawn.
bool IDriverBar::IsVisibleNow() const
{
    return m_hud.IsShown() && m_world.GetDeviceFormFactor() != 2 && !m_hidden && m_world.GetDrivingModuleState() != 1 &&
           !m_world.GetDrivers().empty();
}

// A null driver clears the selection and unbinds the order bar. The camera moves only on request
// and only for a driver with a vehicle, and a whole train is preferred to the single vehicle.
void IDriverBar::SelectDriver(DriverScript* driver, bool focus)
{
    m_selected = driver;
    if (focus && driver && driver->GetVehicle()) {
        if (TrainControls* train = driver->GetTrain())
            m_world.FocusOnTrain(*train);
        else
            m_world.FocusOnVehicle(*driver->GetVehicle());
    }
    if (IDriverOrderBar* bar = m_hud.GetOrderBar()) {
        bar->SetDriver(driver);
        bar->SetCommands(driver ? driver->GetDriverCommandsRef() : nullptr);
    }
}

void IDriverBar::SelectDriverByIndex(int32_t k)
{
    const std::vector<DriverScript*> all = m_world.GetDrivers();
    // The sign test comes first, because a negative k cast to size_t would become a huge index.
    if (k < 0 || size_t(k) >= all.size() || !all[size_t(k)])
        return;
    SelectDriver(all[size_t(k)], true);
}

// Drops the raw pointers to the driver held here and in the order bar. Other drivers need nothing,
// since the column's list is fetched anew on each use.
void IDriverBar::OnDriverRemoved(DriverScript* driver)
{
    if (!driver || driver != m_selected)
        return;
    m_selected = nullptr;
    if (IDriverOrderBar* bar = m_hud.GetOrderBar()) {
        bar->SetDriver(nullptr);
        bar->SetCommands(nullptr);
    }
}

// Expanded, the column gets 64 pixels a driver for at most 7 drivers, plus 100 for the tab: on a
// 768-pixel screen 3 drivers give 768 - 192 - 100 = 476. Collapsed, it rests at 768 - 104 = 664.
float IDriverBar::GetTarget() const
{
    const float h = ScreenHeight();
    const int32_t m = std::min(CountListedDrivers(), 7);
    return m_expanded ? std::max(0.0f, h - 64.0f * float(m) - 100.0f) : h - 104.0f;
}

// Moves the column one step with a speed that changes by 1. The signed square of the speed
// estimates the braking distance: from 640 toward 664 the speed climbs to 4 at 650, where 16 + 650
// passes 664 and it drops to 3. A step that crosses the target is cut back to it, and the next
// call zeroes the speed.
void IDriverBar::Step()
{
    const float target = GetTarget();
    if (m_top == target) {
        m_velocity = 0.0f;
        return;
    }
    if (std::fabs(m_velocity) * m_velocity + m_top > target)
        m_velocity -= 1.0f;
    else if (std::fabs(m_velocity) * m_velocity + m_top < target)
        m_velocity += 1.0f;
    const bool below = m_top < target;
    m_top += m_velocity;
    if (below ? m_top > target : m_top < target)
        m_top = target;
}

void IDriverBar::Animate()
{
    // The start position needs the screen height, so it is set on the first run rather than in the
    // constructor.
    if (!m_topSet) {
        m_top = ScreenHeight() - 128.0f;
        m_topSet = true;
    }
    double s = (m_world.Now() - m_lastStep) / 0.03;
    if (s > 0.0) {
        // The clock mark takes in the whole elapsed time before the cap of 10 steps, so a long
        // pause is not caught up in later draws. A fraction counts as a step: 0.045 s gives s =
        // 1.5 and two steps.
        m_lastStep += double(float(s * 0.03));
        s = std::min(s, 10.0);
        while (s > 0.0) {
            s -= 1.0;
            Step();
        }
    }
}

IDriverBar::Shown IDriverBar::Entries(bool forPointer)
{
    Shown shown;
    shown.drivers = Listed();
    const int32_t n = int32_t(shown.drivers.size());
    const float h = ScreenHeight();
    // Rows that fit between the column top and the tab: with h = 768 and m_top = 220, 476 / 64
    // gives 7. A nearly closed column gives 0, and the default range 0 to -1 makes the callers'
    // loops do nothing.
    const int32_t rows = std::min(n, int32_t((h - m_top - 72.0f) / 64.0f));
    if (rows < 1)
        return shown;
    // Drawing judges by the target, so the scroll buttons do not flash up while a list that will
    // fit is still sliding open.
    const float at = forPointer ? m_top : GetTarget();
    if (int32_t((h - at - 72.0f) / 64.0f) < n) {
        if (!forPointer) {
            if (IElement* up = m_hud.GetScrollUpButton()) {
                Place(up, 0.0f, m_top, 72.0f, m_top + 24.0f);
                up->SetVisible(true);
            }
            if (IElement* down = m_hud.GetScrollDownButton()) {
                Place(down, 0.0f, m_top + 24.0f, 72.0f, m_top + 48.0f);
                down->SetVisible(true);
            }
            // At most 0.15 of a row is scrolled per draw, so a ScrollBy(1) is spread over 7 draws.
            // Reaching either end discards the rest of the request.
            const float step = std::max(-0.15f, std::min(0.15f, m_pending));
            m_index += step;
            m_pending -= step;
            const float max = std::max(0.0f, float(n - (rows - 1)));
            if (m_index < 0.0f) {
                m_index = 0.0f;
                m_pending = 0.0f;
            } else if (m_index > max) {
                m_index = max;
                m_pending = 0.0f;
            }
        }
        // The 50 pixels leave room for the two 24-pixel buttons, which take the place of one row.
        // With 10 drivers, 7 rows and m_index 0 the drawn range is 0 to 5; at the limit, 4, it is
        // 4 to 9.
        shown.y0 = m_top + 50.0f - m_index * 60.0f;
        shown.first = int32_t(m_index + 0.3f);
        shown.last = int32_t(m_index + (forPointer ? 0.3f : 0.7f)) + rows - 2;
    } else {
        shown.y0 = m_top;
        shown.first = 0;
        shown.last = rows - 1;
    }
    // Callers index the driver list with this range unchecked, so the end must stay below n even
    // when the list has shrunk since the last draw.
    shown.last = std::min(shown.last, n - 1);
    return shown;
}

void IDriverBar::DrawDriverImages(DisplayInterface& display, DriverScript& driver, const IRect2& portrait,
                                  const IRect2& alert, const IRect2* command, const IRect2& vehicle)
{
    TextureGroup& skin = GetSkin();
    // The alert mark goes on top of the portrait and is left out when no portrait was drawn.
    if (m_world.DrawPortrait(display, driver, portrait) && driver.GetAlertIcon())
        HUDDraw::SkinQuad(display, skin, 3, alert.left, alert.top, alert.right, alert.bottom, 0, 0, 1, 1,
                          HUDDraw::kWhite);
    if (command && !driver.GetCommands().IsEmpty()) {
        const DriverScheduleEntry& first = driver.GetCommands().GetEntries().front();
        if (first.command)
            m_world.DrawCommandIcon(display, *first.command, *command, 1.0f);
    }
    if (TrainVehicle* v = driver.GetVehicle())
        m_world.DrawVehicleThumbnail(display, *v, vehicle);
}

void IDriverBar::Draw(DisplayInterface& display)
{
    // Both buttons are hidden before the visibility test; Entries shows them again only when the
    // list scrolls, so they also vanish with the bar.
    if (IElement* up = m_hud.GetScrollUpButton())
        up->SetVisible(false);
    if (IElement* down = m_hud.GetScrollDownButton())
        down->SetVisible(false);
    if (!IsVisibleNow())
        return;
    Animate();
    const Shown shown = Entries(false);
    const float h = ScreenHeight();
    TextureGroup& skin = GetSkin();
    // Backgrounds get a loop of their own: rows are 60 pixels apart but 64 high, and a vehicle
    // picture reaches y + 68, so the next row's background would otherwise cover it.
    for (int32_t i = shown.first; i <= shown.last; ++i) {
        const float y = shown.y0 + 60.0f * float(i);
        HUDDraw::SkinQuad(display, skin, 1, -2.0f, y, 126.0f, y + 64.0f, 0, 0, 1, 1, HUDDraw::kWhite);
    }
    for (int32_t i = shown.first; i <= shown.last; ++i) {
        const float y = shown.y0 + 60.0f * float(i);
        const IRect2 command(35.0f, y + 8.0f, 68.0f, y + 40.0f);
        DrawDriverImages(display, *shown.drivers[size_t(i)], IRect2(3.0f, y + 10.0f, 35.0f, y + 42.0f),
                         IRect2(0.0f, y + 2.0f, 32.0f, y + 34.0f), &command, IRect2(2.0f, y + 36.0f, 66.0f, y + 68.0f));
    }
    HUDDraw::SkinQuad(display, skin, 0, 0.0f, h - 128.0f, 64.0f, h, 0, 0, 1, 1, HUDDraw::kWhite);
    if (!m_selected)
        HUDDraw::SkinQuad(display, skin, 2, 5.0f, h - 71.0f, 69.0f, h - 7.0f, 0, 0, 1, 1, HUDDraw::kWhite);
    else
        DrawDriverImages(display, *m_selected, IRect2(5.0f, h - 71.0f, 69.0f, h - 7.0f),
                         IRect2(0.0f, h - 82.0f, 66.0f, h - 16.0f), nullptr, IRect2(2.0f, h - 98.0f, 66.0f, h - 66.0f));
}

void IDriverBar::ToolTip(const std::string& text, UIPoint point)
{
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(Zel::PString(text.c_str()), ToScreen(point), nullptr);
}

void IDriverBar::VehicleToolTip(DriverScript* driver, UIPoint point)
{
    TrainVehicle* v = driver ? driver->GetVehicle() : nullptr;
    if (!v)
        return;
    std::string text = m_world.GetDisplayName(*v);
    if (m_world.IsTrainVehicle(*v)) {
        const std::string number = m_world.GetRunningNumber(*v);
        if (!number.empty())
            text += " - " + number;
    }
    ToolTip(text, point);
}

bool IDriverBar::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!m_hud.IsShown())
        return false;
    if (!IsVisibleNow())
        return IElement::OnMouseButton(pointer, point, flags);
    const float h = ScreenHeight();
    const float x = point.x, y = point.y;
    // Flags carry the present and the previous button state; a press is a button that is down now
    // and was not before. The right press also requires the left button to be up.
    const bool rightPress = (flags & UIMouse::kRightDown) && !(flags & (UIMouse::kLeftDown | UIMouse::kRightWasDown));
    const bool leftPress = (flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown);
    if (x < 70.0f && y > h - 100.0f) {
        if (rightPress) {
            if (m_selected) {
                const UIPoint screen = ToScreen(point);
                m_selected->OpenOrderMenu(int32_t(screen.x), int32_t(screen.y), nullptr);
            }
            return true;
        }
        VehicleToolTip(m_selected, point);
    }
    // The toggle area is 192 pixels high while collapsed and 96 while expanded, which leaves the
    // space above it to the rows.
    if (x < 70.0f && ((!m_expanded && y > h - 192.0f) || (m_expanded && y > h - 96.0f))) {
        if (leftPress)
            m_expanded = !m_expanded;
        return true;
    }
    if (m_expanded && x < 64.0f && y >= m_top) {
        const Shown shown = Entries(true);
        for (int32_t i = shown.first; i <= shown.last; ++i) {
            DriverScript* d = shown.drivers[size_t(i)];
            const float row = shown.y0 + 60.0f * float(i);
            if (x >= 3.0f && x <= 35.0f && y >= row + 10.0f && y <= row + 32.0f) {
                if (leftPress && !(flags & UIMouse::kRightDown)) {
                    SelectDriver(d, true);
                } else if (rightPress) {
                    const UIPoint screen = ToScreen(point);
                    d->OpenOrderMenu(int32_t(screen.x), int32_t(screen.y), nullptr);
                }
                std::string text = d->GetLocalisedName();
                const std::string owner = m_world.GetDriverOwner(*d);
                if (m_world.IsMultiplayerConnected() && !owner.empty())
                    text += " (" + owner + ")";
                ToolTip(text, point);
                return true;
            }
            if (x >= 3.0f && x <= 65.0f && y >= row + 40.0f && y <= row + 72.0f) {
                VehicleToolTip(d, point);
                // Goes on instead of returning because this strip ends at row + 72 while the next
                // portrait starts at row + 70; in the shared 2 pixels the next row can still take
                // the click.
                continue;
            }
            if (x >= 36.0f && x <= 68.0f && y >= row + 10.0f && y <= row + 32.0f && !d->GetCommands().IsEmpty()) {
                std::string text;
                const DriverScheduleEntry& first = d->GetCommands().GetEntries().front();
                if (first.command && first.command->GetTooltip(text))
                    ToolTip(text, point);
            }
        }
    }
    return IElement::OnMouseButton(pointer, point, flags);
}
