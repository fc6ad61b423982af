#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What the heat map needs of the world's ground and focus (world thread).
class HeatMapWorld
{
public:
    virtual ~HeatMapWorld() = default;
    // The terrain's box with its margin; false without ground sections.
    virtual bool GetBounds(double& minX, double& minY, double& maxX, double& maxY) = 0;
    virtual double GetHeightAt(double x, double y) = 0;
    virtual bool HasSection(double x, double y) = 0;
    virtual void SetFocusCoordinate(double x, double y, double z) = 0;
    // Euler angles about x, y and z, radians.
    virtual void SetFocusDirection(float x, float y, float z) = 0;
};

// The performance heat map's scan, the interface module's work: one pixel
// per 100 m cell (at least 128 columns, always 128 rows), red by how far the
// frame rate falls below 60 (full red at 30), blue without terrain, grey
// until measured. Update runs on the world thread; the window takes the
// bitmap and picks the next cell from the main thread, both under the scan's
// lock.
class HeatMapScan
{
public:
    static constexpr int32_t kRows = 128, kMinColumns = 128;
    static constexpr int32_t kPassesPerFrame = 129;
    static constexpr uint32_t kGrey = 0xFF808080u, kBlue = 0xFF0000FFu;

    // notify: posts "update-heatmap" to the window (called at most once until
    // the window takes the bitmap).
    HeatMapScan(HeatMapWorld& world, std::function<void()> notify);

    void Update(float seconds);
    void SetNextCell(float fx, float fy);
    // The window's copy; clears the update-pending flag.
    std::vector<uint32_t> TakeBitmap(int32_t& width, int32_t& height);

    // A measured cell's pixel (0xAARRGGBB).
    static uint32_t ColourForFps(float fps);
    static int32_t ColumnsFor(double extentX);

private:
    void Paint(uint32_t colour);
    void Notify();

    HeatMapWorld& m_world;
    std::function<void()> m_notify;
    std::mutex m_lock; // bitmap, column, row, settle frames
    bool m_bounded = false;
    double m_minX = 0, m_minY = 0, m_extentX = 0, m_extentY = 0;
    std::vector<uint32_t> m_pixels;
    int32_t m_width = 0, m_height = 0;
    int32_t m_column = 0, m_row = 0;
    float m_sampleTime = 0;
    int32_t m_sampleCount = 0;
    bool m_cellHasTerrain = false;
    std::atomic<bool> m_updatePending{false};
    int32_t m_settleFrames = 10;
};

// The heat-map window's start and stop: one heat map runs at a time in the
// process (a second window's Start refuses while the first runs, so no
// window ever holds a module another replaced), and a window holds its scan
// only weakly: the world owns it and may end it.
class HeatMapRun
{
public:
    // Posts a job to the current world's queue; false when there is no world.
    using WorldPoster = std::function<bool(std::function<void()>)>;
    ~HeatMapRun();

    // False (and stopped) without a world or while another heat map runs.
    bool Start(const std::shared_ptr<HeatMapScan>& scan, const WorldPoster& post,
               std::function<void(std::shared_ptr<HeatMapScan>)> install,
               std::function<void(std::shared_ptr<HeatMapScan>)> detach);
    void Stop();
    bool IsRunning() const { return m_running; }
    const char* ButtonText() const { return m_running ? "Stop" : "Start"; }
    std::shared_ptr<HeatMapScan> GetScan() const { return m_scan.lock(); }

private:
    bool m_running = false;
    std::weak_ptr<HeatMapScan> m_scan;
    WorldPoster m_post;
    std::function<void(std::shared_ptr<HeatMapScan>)> m_detach;
};
