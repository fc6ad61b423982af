#pragma once

#include <cstdint>

#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

class UIPanorama;
class UIScrollBar;
class UIScrollFrame;
class UITreeView;

// The developer's profiler: once a second, the frame rates of the renderer and
// of the game's main thread, then one row per named record of the kernel's
// timing statistics ("name --- share% (min<mean<max)" in milliseconds), red in
// proportion to the share of the elapsed time it took (fully red from a third
// on; "| Sleep" records black). A task of the main thread's host from Open to
// Close; closing the last visible window ends the program. Main thread only.
class UIWindowHolvarProfiler : public UIWindow, public CXTask
{
public:
    static constexpr int64_t kRefreshNanos = 1000000000;

    UIWindowHolvarProfiler();
    ~UIWindowHolvarProfiler() override;

    void Open() override;
    void Close() override;
    void Step() override;

    UITreeView* GetTreeView() const { return m_treeView; }
    UIScrollFrame* GetScrollFrame() const { return m_scrollFrame; }

private:
    UIScrollFrame* m_scrollFrame = nullptr;
    UIPanorama* m_panorama = nullptr;
    UIScrollBar* m_scrollBar = nullptr;
    UITreeView* m_treeView = nullptr;
    uint64_t m_lastRefresh = 0;
};

// Builds the list layout both developer windows share: a scroll frame at the
// anchors (modes 2), a panorama, a vertical bar and a tree view, linked.
void DevBuildListLayout(UIWindow* window, int32_t top, UIScrollFrame*& frame, UIPanorama*& panorama, UIScrollBar*& bar,
                        UITreeView*& view);
