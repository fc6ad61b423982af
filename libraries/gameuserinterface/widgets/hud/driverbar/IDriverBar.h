#pragma once

#include "element/IElement.h"

#include <cstdint>
#include <vector>

class DriverHUDWorld;
class DriverScript;
class IDriverOrderBar;

// What the driver bar uses of the driving HUD that owns it: the HUD's order
// bar, its two scroll buttons (placed and shown by the bar) and whether the
// HUD is shown.
class DriverBarHUD
{
public:
    virtual ~DriverBarHUD() = default;
    virtual IDriverOrderBar* GetOrderBar() = 0;
    virtual IElement* GetScrollUpButton() = 0;
    virtual IElement* GetScrollDownButton() = 0;
    virtual bool IsShown() const = 0;
};

// The driver selector of the driving HUD: a column of the world's drivers at
// the bottom-left corner (portrait, alert mark, current command, vehicle)
// that slides up when expanded, over a tab that shows the selected driver.
// A portrait click selects the driver, binds the HUD's order bar to it and
// points the camera at its train; a right click opens its order menu.
//
// The column moves in steps of 0.03 s of the application clock toward its
// target; with more drivers than fit, it scrolls by the HUD's buttons.
// Interface thread only; no lock.
class IDriverBar : public IElement
{
public:
    static constexpr uint32_t kImageKuidUser = 30501;
    static constexpr uint32_t kImageKuidContent = 237762;

    IDriverBar(DriverBarHUD& hud, DriverHUDWorld& world);

    void SelectDriver(DriverScript* driver, bool focus);
    // The k-th driver of the world's list, hidden vehicles included.
    void SelectDriverByIndex(int32_t k);
    int32_t CountListedDrivers() const;
    // Before the world's list removes a driver.
    void OnDriverRemoved(DriverScript* driver);
    DriverScript* GetSelectedDriver() const { return m_selected; }

    void SetHidden(bool hidden) { m_hidden = hidden; }
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }
    float GetColumnTop() const { return m_top; }
    float GetTarget() const;
    float GetListIndex() const { return m_index; }
    // The HUD's scroll buttons add -1 or +1.
    void ScrollBy(float rows) { m_pending += rows; }
    // One draw's animation and scrolling, without drawing.
    void Animate();

    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

private:
    struct Shown
    {
        std::vector<DriverScript*> drivers;
        int32_t first = 0;
        int32_t last = -1;
        float y0 = 0.0f;
    };

    std::vector<DriverScript*> Listed() const;
    bool IsVisibleNow() const;
    float ScreenHeight() const;
    void Step();
    // The entries drawn (scrolling decided at the target) or walked by the
    // pointer (at the current top, one fewer at the end).
    Shown Entries(bool forPointer);
    void VehicleToolTip(DriverScript* driver, UIPoint point);
    void ToolTip(const std::string& text, UIPoint point);
    void DrawDriverImages(DisplayInterface& display, DriverScript& driver, const IRect2& portrait, const IRect2& alert,
                          const IRect2* command, const IRect2& vehicle);

    DriverBarHUD& m_hud;
    DriverHUDWorld& m_world;
    DriverScript* m_selected = nullptr;
    bool m_hidden = false;
    bool m_expanded = false;
    float m_top = -1.0f;
    bool m_topSet = false;
    float m_velocity = 0.0f;
    double m_lastStep = 0.0;
    float m_index = 0.0f;
    float m_pending = 0.0f;
};
