/*
 * Measures frame rate cell by cell over the terrain and paints each result into a bitmap. Update
 * is a state machine advanced once per frame: it places the focus on a cell, lets the view settle,
 * times ten frames, paints, and moves on, starting again at the first row after the last. Painting
 * raises one notification, and TakeBitmap re-arms it. HeatMapRun posts the scan's install and
 * detach jobs to the world and keeps a process-wide slot for the one active run.
 */
#include "HeatMapScan.h"

#include <algorithm>
#include <cmath>

namespace {

// Guards g_running, which is compared by address, so a run has to clear it before it is destroyed;
// the destructor does this through Stop.
std::mutex g_runLock;
const HeatMapRun* g_running = nullptr;

} // namespace

HeatMapScan::HeatMapScan(HeatMapWorld& world, std::function<void()> notify)
    : m_world(world), m_notify(std::move(notify))
{
}

// 25,650 m gives 256 columns, the fraction being dropped; 5,000 m would give 50 and is raised to
// 128, making those cells narrower than 100 m.
int32_t HeatMapScan::ColumnsFor(double extentX)
{
    return std::max(int32_t(std::trunc(extentX / 100.0)), kMinColumns);
}

// At 40 fps, (60 - 40) / 30 is 0.667, which scales to 170 and gives 0xFFAA0000. The clamp keeps
// rates above 60 black and those below 30 at full red.
uint32_t HeatMapScan::ColourForFps(float fps)
{
    const float v = std::clamp((60.0f - fps) / 30.0f, 0.0f, 1.0f);
    const uint32_t red = uint32_t(std::lround(v * 255.0f));
    return 0xFF000000u | (red << 16);
}

void HeatMapScan::Paint(uint32_t colour)
{
    if (m_column >= 0 && m_column < m_width && m_row >= 0 && m_row < m_height)
        m_pixels[size_t(m_row) * size_t(m_width) + size_t(m_column)] = colour;
}

// Runs with m_lock held when called from Update, so the callback must post and return; calling
// TakeBitmap from it would deadlock.
void HeatMapScan::Notify()
{
    if (m_notify && !m_updatePending.exchange(true))
        m_notify();
}

void HeatMapScan::Update(float seconds)
{
    // The heading advances by 0.4 pi per sample, so ten samples make two full turns and the
    // average covers every side of the cell.
    m_world.SetFocusDirection(1.4137167f, 0.0f, float(m_sampleCount) * 4.0f * float(M_PI) / 10.0f);
    double x = 0, y = 0, z = 0;
    bool positioned = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Cells without terrain need no timing, so one frame can run through many of them. The
        // limit of 129 passes stops a long empty stretch from holding the frame forever.
        for (int32_t pass = 0; pass < kPassesPerFrame; ++pass) {
            bool position = false;
            if (!m_bounded) {
                double minX, minY, maxX, maxY;
                if (!m_world.GetBounds(minX, minY, maxX, maxY))
                    return;
                m_bounded = true;
                m_minX = minX;
                m_minY = minY;
                m_extentX = maxX - minX;
                m_extentY = maxY - minY;
                m_width = ColumnsFor(m_extentX);
                m_height = kRows;
                m_pixels.assign(size_t(m_width) * size_t(m_height), kGrey);
                m_column = 0;
                m_row = 0;
                position = true;
            } else if (!m_cellHasTerrain) {
                Paint(kBlue);
                Notify();
                m_settleFrames = 20;
            } else {
                if (m_settleFrames > 0) {
                    --m_settleFrames;
                    m_sampleTime = 0;
                    return;
                }
                if (m_sampleCount < 10) {
                    ++m_sampleCount;
                    m_sampleTime += seconds;
                    return;
                }
                // Ten frames taking 0.25 s in total give 40 fps. A zero total would divide by
                // zero, so it counts as 1000 fps and paints black.
                const float fps = m_sampleTime > 0 ? float(m_sampleCount) / m_sampleTime : 1000.0f;
                Paint(ColourForFps(fps));
                Notify();
            }
            if (!position) {
                if (++m_column >= m_width) {
                    m_column = 0;
                    m_settleFrames = 20;
                    if (++m_row >= m_height)
                        m_row = 0;
                }
            }
            x = m_minX + double(m_column) * m_extentX / double(m_width);
            y = m_minY + double(m_row) * m_extentY / double(m_height);
            z = m_world.GetHeightAt(x, y) + 20.0;
            m_cellHasTerrain = m_world.HasSection(x, y);
            positioned = true;
            if (m_cellHasTerrain)
                break;
        }
    }
    if (positioned)
        m_world.SetFocusCoordinate(x, y, z);
    m_sampleTime = 0;
    m_sampleCount = 0;
}

void HeatMapScan::SetNextCell(float fx, float fy)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pixels.empty())
        return;
    m_settleFrames = 20;
    m_column = std::min(m_width - 1, std::max(0, int32_t(std::trunc(float(m_width) * fx))));
    m_row = std::min(m_height - 1, std::max(0, int32_t(std::trunc(float(m_height) * fy))));
}

std::vector<uint32_t> HeatMapScan::TakeBitmap(int32_t& width, int32_t& height)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Cleared under the lock that painting also takes, so a pixel painted after this copy raises a
    // new notification.
    m_updatePending.store(false);
    width = m_width;
    height = m_height;
    return m_pixels;
}

HeatMapRun::~HeatMapRun()
{
    Stop();
}

bool HeatMapRun::Start(const std::shared_ptr<HeatMapScan>& scan, const WorldPoster& post,
                       std::function<void(std::shared_ptr<HeatMapScan>)> install,
                       std::function<void(std::shared_ptr<HeatMapScan>)> detach)
{
    Stop();
    {
        std::lock_guard<std::mutex> hold(g_runLock);
        if (g_running && g_running != this)
            return false;
        // The slot is claimed only after the post succeeds, so a start without a world leaves it
        // free for another window.
        if (!post || !post([scan, install] { install(scan); }))
            return false;
        g_running = this;
    }
    m_running = true;
    m_scan = scan;
    m_post = post;
    m_detach = std::move(detach);
    return true;
}

void HeatMapRun::Stop()
{
    if (!m_running)
        return;
    std::shared_ptr<HeatMapScan> scan = m_scan.lock();
    // An expired scan needs no detach. Otherwise the job holds a strong reference until it has
    // run, and it is posted before the slot is released, so another window's install cannot be
    // posted ahead of it.
    if (scan && m_post && m_detach) {
        auto detach = m_detach;
        m_post([scan, detach] { detach(scan); });
    }
    m_running = false;
    m_scan.reset();
    m_post = nullptr;
    m_detach = nullptr;
    std::lock_guard<std::mutex> hold(g_runLock);
    if (g_running == this)
        g_running = nullptr;
}
