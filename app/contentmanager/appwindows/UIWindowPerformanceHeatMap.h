#pragma once

#include "HeatMapScan.h"

#include "draw/UIBitmap.h"
#include "labels/UIIconControl.h"
#include "memory/CXAutoReference.h"
#include "toplevel/UIWindow.h"

#include <functional>
#include <memory>

class UIPushButton;
class UIWindowPerformanceHeatMap;

// What the heat-map window needs of the running game: a scan over the
// current world's ground and focus, the world's queue, and installing and
// detaching the scan as the world's interface module (both on the world
// thread, through the queue).
class HeatMapGameHost
{
public:
    virtual ~HeatMapGameHost() = default;
    // A scan over the current world; null without one. notify may be called
    // on the world thread.
    virtual std::shared_ptr<HeatMapScan> MakeScan(std::function<void()> notify) = 0;
    // Posts to the current world's queue; false without a world.
    virtual bool Post(std::function<void()> job) = 0;
    virtual void Install(std::shared_ptr<HeatMapScan> scan) = 0;
    virtual void Detach(std::shared_ptr<HeatMapScan> scan) = 0;
};

// The heat map's image: a left press while a scan runs makes the pressed
// cell the next one measured.
class UIHolvarPerformanceHeatmapControl : public UIIconControl
{
public:
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;
    void SetScan(const std::shared_ptr<HeatMapScan>& scan) { m_scan = scan; }
    std::shared_ptr<HeatMapScan> GetScan() const { return m_scan.lock(); }

private:
    std::weak_ptr<HeatMapScan> m_scan;
};

// The performance heat map's desktop window: a "Start"/"Stop" button and
// the image, which follows the scan each time the scan reports a painted
// cell ("update-heatmap"). One heat map runs at a time in the process; a
// second window's Start leaves it stopped. Closing stops the scan first.
//
// The scan reports from the world thread through a counted relay that the
// message post task delivers on the main thread, so a report that arrives
// after the window closed reaches nothing. Main thread only otherwise.
class UIWindowPerformanceHeatMap : public UIWindow
{
public:
    explicit UIWindowPerformanceHeatMap(HeatMapGameHost& host);
    ~UIWindowPerformanceHeatMap() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    void Start();
    void Stop();
    bool IsRunning() const { return m_run.IsRunning(); }
    UIPushButton* GetButton() const { return m_button; }
    UIHolvarPerformanceHeatmapControl* GetControl() const { return m_control; }
    const UIBitmap& GetImage() const { return m_image; }

private:
    class Relay;
    void TakeBitmap();

    HeatMapGameHost& m_host;
    HeatMapRun m_run;
    UIBitmap m_image;
    UIPushButton* m_button = nullptr;
    UIHolvarPerformanceHeatmapControl* m_control = nullptr;
    CXAutoReference<Relay> m_relay;
};
