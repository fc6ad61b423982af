/*
 * Shows timing figures as rows of a tree view that is rebuilt at most once a second. Open builds
 * the controls and attaches the window to the main task host; from then on Step takes a snapshot
 * of the timing statistics and replaces the rows. Close detaches the task before it forgets the
 * controls and closes the window, so no step runs on controls that are gone.
 */
#include "devlists/UIWindowHolvarProfiler.h"

#include <algorithm>
#include <string>

#include "devlists/DevWorldSeam.h"
#include "scroll/UIScrollBar.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"
#include "time/CXTimingStats.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"
#include "views/UITreeView.h"

namespace {

double FramesPerSecond(double seconds)
{
    // A frame time not measured yet shows as 0 fps rather than "inf".
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
}

} // namespace

void DevBuildListLayout(UIWindow* window, int32_t top, UIScrollFrame*& frame, UIPanorama*& panorama, UIScrollBar*& bar,
                        UITreeView*& view)
{
    frame = new UIScrollFrame();
    frame->Open();
    window->AddChild(frame);
    frame->SetAnchors(0, top, 0, 0, 2, 2);
    panorama = new UIPanorama();
    panorama->Open();
    frame->AddChild(panorama);
    bar = new UIScrollBar(0);
    bar->Open();
    frame->AddChild(bar);
    view = new UITreeView();
    view->Open();
    panorama->AddChild(view);
    // The scroll bar's range sits in the middle: the panorama and the tree view are each linked to
    // it, not directly to each other.
    CXLinkedRange::Link(&panorama->verticalRange, &bar->range);
    CXLinkedRange::Link(&bar->range, &view->verticalRange);
    frame->SetContent(panorama, nullptr, bar);
    frame->SetView(view, nullptr);
}

UIWindowHolvarProfiler::UIWindowHolvarProfiler() : CXTask("UIWindowHolvarProfiler") {}

UIWindowHolvarProfiler::~UIWindowHolvarProfiler()
{
    // Covers a window destroyed without Close, so that the host is not left with a pointer to a
    // dead task.
    if (CXTaskHost* host = Host())
        host->Detach(this);
}

void UIWindowHolvarProfiler::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);
    DevBuildListLayout(this, 0, m_scrollFrame, m_panorama, m_scrollBar, m_treeView);
    CXMainTaskHost().Attach(this);
}

void UIWindowHolvarProfiler::Close()
{
    if (CXTaskHost* host = Host())
        host->Detach(this);
    m_treeView = nullptr;
    m_scrollFrame = nullptr;
    m_panorama = nullptr;
    m_scrollBar = nullptr;
    UIWindow::Close();
    // Asked after the base Close, so that this window itself no longer counts as shown.
    if (!UIWindow::IsAnyWindowShown())
        UIWindow::QuitApplication();
}

void UIWindowHolvarProfiler::Step()
{
    // Read before the snapshot, so a record may have begun later than this; the loop skips such a
    // record, because the unsigned difference would wrap to a huge value.
    const uint64_t now = CXTimeNanoseconds();
    if (now < m_lastRefresh + static_cast<uint64_t>(kRefreshNanos))
        return;
    m_lastRefresh = now;
    if (!m_treeView)
        return;
    CXTimingStats::Table snapshot;
    CXTimingStats::Snapshot(snapshot);
    UITreeView* view = m_treeView;
    view->BeginUpdate();
    view->RemoveAllRows();
    DevFrameTimes& times = DevFrameTimes::Get();
    view->InsertRow(view->GetRowCount(), 0,
                    CXString::Format("Render: %0.1ffps", FramesPerSecond(times.GetRenderFrameSeconds())), 0, false);
    view->InsertRow(
        view->GetRowCount(), 0,
        CXString::Format("GameMainThread: %0.1ffps", FramesPerSecond(times.GetGameMainThreadFrameSeconds())), 0, false);
    for (const auto& [name, entry] : snapshot) {
        // A record that began this very nanosecond has no elapsed time to share.
        if (entry.firstStart >= now)
            continue;
        // For example, 200 ms in total since a first start 1 s ago gives 0.2: the row reads 20.0%
        // and gets red 0.6.
        const double fraction = static_cast<double>(entry.total) / static_cast<double>(now - entry.firstStart);
        // A record with a count of 0 shows a mean of 0 instead of dividing by zero.
        const uint64_t mean = entry.count ? entry.total / entry.count : 0;
        const int32_t row = view->GetRowCount();
        view->InsertRow(row, 0,
                        CXString::Format("%s --- %0.1f%% (%d<%d<%d)", name.Text(), fraction * 100.0,
                                         static_cast<int32_t>(entry.minimum / 1000000),
                                         static_cast<int32_t>(mean / 1000000),
                                         static_cast<int32_t>(entry.maximum / 1000000)),
                        0, false);
        const bool sleep = std::string(name.View()).find("| Sleep") != std::string::npos;
        const float red = sleep ? 0.0f : static_cast<float>(std::min(3.0 * fraction, 1.0));
        view->SetRowColor(row, CXColor{red, 0.0f, 0.0f, 1.0f});
    }
    view->EndUpdate();
}
