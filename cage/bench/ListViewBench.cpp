// Scrolling a list view of 100,000 rows under a column header by one page and
// painting it, on the headless display: the cost of one page of a large
// content list (row lookup, the visible rows' drawing, the scrolled canvas).

#include <benchmark/benchmark.h>

#include <string>

#include "Win32.h"
#include "scroll/UIScrollBar.h"
#include "toplevel/UIWindow.h"
#include "views/UIColumnView.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"
#include "views/UITreeView.h"

namespace {

// Drains the thread's message queue without waiting, since PeekMessageW returns at once when
// nothing is left. A quit message is taken off the queue but not acted on, so the messages behind
// it are still dispatched.
void PumpAll()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A list window laid out and painted once before it is handed to the timed loop, so set-up cost
// stays out of the measurement. The child pointers are not deleted here: the destructor closes the
// top window, then pumps so that pending messages are handled before the application state is
// reset.
struct ListWindow
{
    explicit ListWindow(int32_t rows)
    {
        UIWindow::ResetApplicationState();
        window = new UIWindow();
        window->SetTitled(false);
        window->SetHasMenuBar(false);
        window->Open();
        window->SetAnchors(0, 0, 800, 600, 0, 0);
        window->SetVisible(true);
        frame = new UIScrollFrame();
        frame->Open();
        window->AddChild(frame);
        panorama = new UIPanorama();
        panorama->Open();
        frame->AddChild(panorama);
        horizontal = new UIScrollBar(1);
        horizontal->Open();
        frame->AddChild(horizontal);
        vertical = new UIScrollBar(0);
        vertical->Open();
        frame->AddChild(vertical);
        header = new UIColumnView();
        header->Open();
        frame->AddChild(header);
        for (int32_t i = 0; i < 4; ++i) {
            UIColumnViewColumn c;
            c.columnId = i;
            c.title = CXString(("Column " + std::to_string(i)).c_str());
            c.width = 180;
            c.maximumWidth = 8192;
            header->AddColumn(c);
        }
        view = new UITreeView();
        view->SetFullRowSelection(true);
        view->Open();
        panorama->AddChild(view);
        // Each scroll bar's range is the middle of its chain, between the panorama and the view,
        // which lets the benchmark scroll by setting the vertical bar alone. The header joins only
        // the horizontal chain.
        CXLinkedRange::Link(&panorama->verticalRange, &vertical->range);
        CXLinkedRange::Link(&vertical->range, &view->verticalRange);
        CXLinkedRange::Link(&panorama->horizontalRange, &horizontal->range);
        CXLinkedRange::Link(&horizontal->range, &view->horizontalRange);
        CXLinkedRange::Link(&horizontal->range, &header->horizontalRange);
        frame->SetContent(panorama, horizontal, vertical);
        frame->SetView(view, header);
        frame->SetAnchors(0, 0, 800, 600, 0, 0);
        view->BeginUpdate();
        for (int32_t i = 0; i < rows; ++i)
            view->InsertRow(i, 0, CXString(("Asset number " + std::to_string(i)).c_str()), static_cast<uint64_t>(i),
                            false);
        // Selects rows 0, 7, 14 and so on, 143 of 1,000, so a painted page mixes selected and
        // plain rows.
        for (int32_t i = 0; i < rows; i += 7)
            view->SetRowSelected(i, true);
        view->EndUpdate();
        PumpAll();
        UpdateWindow(GetNativeWindow(window));
        PumpAll();
    }
    ~ListWindow()
    {
        window->RaiseMessage("ForceClose");
        PumpAll();
        UIWindow::ResetApplicationState();
    }

    UIWindow* window = nullptr;
    UIScrollFrame* frame = nullptr;
    UIPanorama* panorama = nullptr;
    UIScrollBar* horizontal = nullptr;
    UIScrollBar* vertical = nullptr;
    UIColumnView* header = nullptr;
    UITreeView* view = nullptr;
};

void ScrollOnePageAndPaint(benchmark::State& state)
{
    ListWindow list(static_cast<int32_t>(state.range(0)));
    CXLinkedRange& range = list.vertical->range;
    const double page = range.Extent();
    HWND view = GetNativeWindow(list.view);
    HWND panorama = GetNativeWindow(list.panorama);
    int64_t pages = 0;
    for (auto _ : state) {
        // Wraps to the top once a full page more would pass the upper end. With a page of 500 and
        // an upper end of 1200, the values asked for run 500, 1000, 0, 500. The jump back is timed
        // and counted as a page too.
        double next = range.Value() + page;
        if (next > range.Upper())
            next = 0;
        range.SetValue(next);
        // UpdateWindow paints the invalid area before it returns. Without it the paint would wait
        // for a message loop, which the timed loop never runs.
        UpdateWindow(panorama);
        UpdateWindow(view);
        ++pages;
    }
    state.counters["rows"] = static_cast<double>(list.view->GetRowCount());
    state.counters["page_px"] = page;
    state.SetItemsProcessed(pages);
}
// Two row counts, so that a cost growing with the list's length shows up beside the cost of one
// page.
BENCHMARK(ScrollOnePageAndPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
