/*
 * Shows a running scan's image and toggles the scan with one button. Start asks the host for a
 * scan and gives it to m_run together with callbacks that post jobs to the world and install or
 * detach the scan there. Reports come back from the world thread as messages posted to the relay,
 * which calls TakeBitmap on the main thread to copy the pixels into m_image. Close undoes this in
 * order: the control loses the scan, the run stops, then the relay is unhooked.
 */
#include "UIWindowPerformanceHeatMap.h"

#include "controls/UISimpleControls.h"
#include "memory/DynamicReferenceCount.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"

#include <cstring>

// The scan's reports land here on the main thread; the window unhooks it
// when it closes, so later reports reach nothing.
class UIWindowPerformanceHeatMap::Relay : public CXMessageTarget, public DynamicReferenceCount
{
public:
    explicit Relay(UIWindowPerformanceHeatMap* window) : m_window(window) {}
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        // After Unhook a late report falls through to the base class instead of touching the
        // window.
        if (message.Is("update-heatmap") && m_window) {
            m_window->TakeBitmap();
            return;
        }
        CXMessageTarget::HandleMessage(result, message);
    }
    void Unhook() { m_window = nullptr; }

private:
    UIWindowPerformanceHeatMap* m_window; // main thread only
};

// Turns a press into fractions of the frame: point (50, 25) in a 200 by 100 frame gives 0.25 and
// 0.25. Other kinds, a scan that is gone and an empty frame go to the base class, which also
// avoids a division by zero.
void UIHolvarPerformanceHeatmapControl::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    const std::shared_ptr<HeatMapScan> scan = m_scan.lock();
    const CageRect frame = GetFrame();
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (kind != 0 || !scan || width <= 0 || height <= 0) {
        UIIconControl::MouseEvent(point, modifiers, kind);
        return;
    }
    scan->SetNextCell(float(point.x) / float(width), float(point.y) / float(height));
}

UIWindowPerformanceHeatMap::UIWindowPerformanceHeatMap(HeatMapGameHost& host)
    : m_host(host), m_relay(CXAutoReference<Relay>::Adopt(new Relay(this)))
{
}

// Also covers a window destroyed without Close; it stops m_run directly and leaves the controls
// alone.
UIWindowPerformanceHeatMap::~UIWindowPerformanceHeatMap()
{
    m_run.Stop();
    m_relay->Unhook();
}

void UIWindowPerformanceHeatMap::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);
    m_button = new UIPushButton();
    m_button->Open();
    AddChild(m_button);
    m_button->SetAnchors(13, 13, 82, 33, 0, 0);
    m_button->SetText(CXString(m_run.ButtonText()));
    m_control = new UIHolvarPerformanceHeatmapControl();
    m_control->Open();
    AddChild(m_control);
    m_control->SetAnchors(13, 70, -13, -13, 2, 2);
}

void UIWindowPerformanceHeatMap::Start()
{
    Stop();
    CXAutoReference<Relay> relay = m_relay;
    // Called on the world thread: the relay is counted by the report, so it
    // lives until the post task has delivered it on the main thread.
    auto notify = [relay] {
        Relay* target = relay.Get();
        // This extra reference is the one KeepAlive adopts below, so it must not be released here.
        target->AddRef();
        CXMessagePostTask::Get().Post(target, std::make_unique<CXMessage>("update-heatmap", target),
                                      CXMessagePostTask::KeepAlive::Adopt(target), CXUnixTimeMillis());
    };
    const std::shared_ptr<HeatMapScan> scan = m_host.MakeScan(notify);
    if (scan) {
        // The callbacks capture the host and not the window, so the host must outlive any job that
        // still uses them.
        HeatMapGameHost* host = &m_host;
        m_run.Start(
            scan, [host](std::function<void()> job) { return host->Post(std::move(job)); },
            [host](std::shared_ptr<HeatMapScan> s) { host->Install(std::move(s)); },
            [host](std::shared_ptr<HeatMapScan> s) { host->Detach(std::move(s)); });
    }
    // The scan is read back from m_run instead of using the local one, because the run may have
    // declined it.
    if (m_control)
        m_control->SetScan(m_run.GetScan());
    if (m_button)
        m_button->SetText(CXString(m_run.ButtonText()));
}

void UIWindowPerformanceHeatMap::Stop()
{
    if (m_control)
        m_control->SetScan(nullptr);
    m_run.Stop();
    if (m_button)
        m_button->SetText(CXString(m_run.ButtonText()));
}

void UIWindowPerformanceHeatMap::TakeBitmap()
{
    const std::shared_ptr<HeatMapScan> scan = m_run.GetScan();
    if (!scan)
        return;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = scan->TakeBitmap(width, height);
    // The pixel count must match the size before the row-by-row copy below: 4 by 3 needs 12
    // entries, and x 1, y 2 reads entry 9. The size_t casts keep the product from overflowing
    // int32_t.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return;
    CXBitmap copy;
    if (copy.Create(width, height) != CXResultOK || !copy.Pixels())
        return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            copy.SetPixel(x, y, pixels[size_t(y) * size_t(width) + size_t(x)]);
    // Replaced only once the copy is complete, so each early return above leaves the previous
    // image in place.
    m_image.Assign(copy);
    if (m_control)
        m_control->SetBitmap(&m_image);
}

void UIWindowPerformanceHeatMap::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && m_button && message.Subject() == m_button) {
        if (m_run.IsRunning())
            Stop();
        else
            Start();
        return;
    }
    if (message.Is("update-heatmap") && m_run.IsRunning()) {
        TakeBitmap();
        return;
    }
    UIWindow::HandleMessage(result, message);
}

void UIWindowPerformanceHeatMap::Close()
{
    // Stop still uses the control and the button, so it runs before the pointers are cleared.
    Stop();
    m_relay->Unhook();
    if (m_control)
        m_control->SetBitmap(nullptr);
    m_control = nullptr;
    m_button = nullptr;
    UIWindow::Close();
}
