#pragma once

#include <cstdint>
#include <string>

class DrivingTrain;

// The panels of the driving HUD that the HUD widgets build: the driver bar
// (the world's drivers, a selection, a scroll position it clamps itself), the
// driver order bar and the mini map in its driving form (a map scale, a
// heading, whether it turns with the view, an opacity, keyboard focus). The
// HUD gets them from `DrivingDialogs::MakeHUDPanels` and drives them through
// this interface only; a game UI without the widgets gets
// `DrivingHUDStubPanels`, which keeps the same state without drawing.
// Everything runs on the world-state thread.
class DrivingHUDPanels
{
public:
    // Rectangles in screen pixels.
    struct Rect
    {
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        bool operator==(const Rect&) const = default;
    };

    virtual ~DrivingHUDPanels() = default;

    // Driver bar, order bar and both scroll buttons shown or hidden together.
    virtual void SetBarsVisible(bool on) = 0;
    virtual bool GetBarsVisible() const = 0;
    // The driver bar's entries: entry i selected makes that driver's train
    // the camera target (the HUD does that part); -1 when none is selected.
    virtual void SelectDriverId(int32_t id) = 0;
    virtual int32_t GetSelectedDriverId() const = 0;
    // The driver bar's scroll position, clamped by the bar.
    virtual void ScrollDriverBar(float delta) = 0;
    virtual float GetDriverBarScroll() const = 0;
    // Places the panels for a view of W x H: driver bar (0, 0)-(W, H), order
    // bar (73, H - 80)-(W - 220, H), mini map (0, 0)-(W, H).
    virtual void Layout(float width, float height) = 0;

    // False when the game UI has no mini map: map view then does nothing.
    virtual bool HasMiniMap() const = 0;
    virtual float GetMapScale() const = 0;
    virtual void SetMapScale(float scale) = 0;
    // (height of the map's view rectangle in whole pixels x 4.8694687) /
    // value: a camera distance to a map scale and a map scale back.
    virtual float ConvertScale(float value) const = 0;
    virtual void SetMapHeading(float radians) = 0;
    virtual bool MapTurnsWithView() const = 0;
    virtual void SetMapVisible(bool on) = 0;
    virtual bool IsMapVisible() const = 0;
    // 1.0 when fully shown.
    virtual float GetMapOpacity() const = 0;
    virtual void FocusMap() = 0;
    // The map follows the train's position (null: changes nothing).
    virtual void SetMapFollowTarget(DrivingTrain* train) = 0;
    // The score element's text as the session's scripts set it (empty: nothing shown).
    virtual void SetScore(const std::string& text) = 0;
    virtual std::string GetScore() const = 0;
    // The interface shown or hidden as a whole: the score goes with it and
    // keeps its text for when it is shown again.
    virtual void SetInterfaceVisible(bool on) = 0;
    virtual bool GetInterfaceVisible() const = 0;
};

// The panels' state without widgets: what the HUD reads back behaves as the
// widgets would (a shown map is fully opaque at once, the scroll position
// stays within 0 and the driver count the world reports).
class DrivingHUDStubPanels : public DrivingHUDPanels
{
public:
    static constexpr float kScaleFactor = 4.8694687f;

    void SetBarsVisible(bool on) override { m_barsVisible = on; }
    bool GetBarsVisible() const override { return m_barsVisible; }
    void SelectDriverId(int32_t id) override { m_selectedDriver = id; }
    int32_t GetSelectedDriverId() const override { return m_selectedDriver; }
    void ScrollDriverBar(float delta) override;
    float GetDriverBarScroll() const override { return m_scroll; }
    // The largest scroll position (the driver count less one row).
    void SetScrollLimit(float limit) { m_scrollLimit = limit < 0.0f ? 0.0f : limit; }
    void Layout(float width, float height) override;
    const Rect& GetDriverBarRect() const { return m_driverBar; }
    const Rect& GetOrderBarRect() const { return m_orderBar; }
    const Rect& GetMapRect() const { return m_map; }

    bool HasMiniMap() const override { return true; }
    float GetMapScale() const override { return m_mapScale; }
    void SetMapScale(float scale) override { m_mapScale = scale; }
    float ConvertScale(float value) const override;
    void SetMapHeading(float radians) override { m_heading = radians; }
    float GetMapHeading() const { return m_heading; }
    bool MapTurnsWithView() const override { return m_turns; }
    void SetMapTurnsWithView(bool on) { m_turns = on; }
    void SetMapVisible(bool on) override { m_mapVisible = on; }
    bool IsMapVisible() const override { return m_mapVisible; }
    float GetMapOpacity() const override { return m_mapVisible ? 1.0f : 0.0f; }
    void FocusMap() override { ++m_focusRequests; }
    int32_t GetFocusRequests() const { return m_focusRequests; }
    void SetMapFollowTarget(DrivingTrain* train) override
    {
        if (train)
            m_follow = train;
    }
    DrivingTrain* GetMapFollowTarget() const { return m_follow; }
    void SetScore(const std::string& text) override { m_score = text; }
    std::string GetScore() const override { return m_score; }
    void SetInterfaceVisible(bool on) override { m_interfaceVisible = on; }
    bool GetInterfaceVisible() const override { return m_interfaceVisible; }

private:
    bool m_barsVisible = true;
    int32_t m_selectedDriver = -1;
    float m_scroll = 0.0f;
    float m_scrollLimit = 0.0f;
    Rect m_driverBar;
    Rect m_orderBar;
    Rect m_map;
    float m_mapScale = 1.0f;
    float m_heading = 0.0f;
    bool m_turns = false;
    bool m_mapVisible = false;
    int32_t m_focusRequests = 0;
    DrivingTrain* m_follow = nullptr;
    std::string m_score;
    bool m_interfaceVisible = true;
};
