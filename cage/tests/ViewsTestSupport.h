/*
 * The tree subclass logs what reaches it in public vectors and counters that a test reads
 * afterwards; some overrides then pass the call to UITreeView and others answer alone. The list
 * helper creates the scrolling parts and a header on request, opens each one, and joins their
 * ranges so that they can scroll together. A test fills its tree and hands it to the helper
 * together with a parent and a size.
 */
#pragma once
// The views tests' pieces: a tree view that records what it is asked, a
// scrolled list built the usual way (frame, panorama, bars, header, view).

#include <string>
#include <vector>

#include "CageTestSupport.h"
#include "scroll/UIScrollBar.h"
#include "tasks/CXMessage.h"
#include "views/UIColumnView.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"
#include "views/UITreeView.h"

namespace cagetest {

// Rows "row N"; expandable rows get two children "row N.0" and "row N.1".
// Records notices, deletion requests, type-ahead queries and drawn rows.
class RecordingTree : public UITreeView
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        // Both checks come before the base call, so a message is recorded however the base handles
        // it.
        if (message.Is("tree-view-updated"))
            notices.push_back(UITreeViewUpdate::FlagsOf(message));
        if (message.Is("delete-selected"))
            ++deleteRequests;
        UITreeView::HandleMessage(result, message);
    }
    void OnRowExpanded(int32_t row) override
    {
        // The label is copied before rows are inserted, so it doesn't depend on the text storage
        // surviving the insertions. Expanding "row 3" at index 3 puts "row 3.0" at 4 and "row 3.1"
        // at 5, one level deeper.
        const std::string base(GetRowText(row).Text());
        const int32_t level = GetRow(row)->level + 1;
        InsertRow(row + 1, level, CXString((base + ".0").c_str()), 0, false);
        InsertRow(row + 2, level, CXString((base + ".1").c_str()), 0, false);
    }
    void OnRowRemoved(int32_t row) override { removed.push_back(GetRowText(row).Text()); }
    // Answers 1 when the label starts with the typed text: "row 1" matches "row 1" and "row 10". A
    // label shorter than the text fails, and an empty text matches any row.
    int32_t MatchTypeAhead(int32_t row, const std::string& text) override
    {
        queries.push_back(text);
        const std::string label(GetRowText(row).Text());
        return label.compare(0, text.size(), text) == 0 ? 1 : 0;
    }
    void DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight) override
    {
        drawn.push_back(row);
        UITreeView::DrawRow(graf, row, x, top, bottom, highlight);
    }
    void PrepareRows(int32_t first, int32_t end) override
    {
        // Each call adds two entries, so a test reads this vector in pairs: first, then end.
        prepared.push_back(first);
        prepared.push_back(end);
    }
    bool BeginDrag(CXOSSoupDrag*) override
    {
        ++dragAsks;
        return allowDrag;
    }
    void Fill(int32_t count, bool expandable = false)
    {
        BeginUpdate();
        // Rows are appended at the current count, so a second call adds below the first, while its
        // labels and values start again from 0.
        for (int32_t i = 0; i < count; ++i)
            InsertRow(GetRowCount(), 0, CXString(("row " + std::to_string(i)).c_str()), static_cast<uint64_t>(i),
                      expandable);
        EndUpdate();
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < GetRowCount(); ++i)
            out.push_back(GetRowText(i).Text());
        return out;
    }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < GetRowCount(); ++i) {
            if (IsRowSelected(i))
                out.push_back(i);
        }
        return out;
    }

    std::vector<uint32_t> notices;
    std::vector<std::string> removed;
    std::vector<std::string> queries;
    std::vector<int32_t> drawn;
    std::vector<int32_t> prepared;
    int32_t deleteRequests = 0;
    int32_t dragAsks = 0;
    bool allowDrag = false;
};

// A scroll frame in a window holding a panorama, both bars, an optional
// header and a view, wired as the content manager's lists are.
struct ScrolledList
{
    UIScrollFrame* frame = nullptr;
    UIPanorama* panorama = nullptr;
    UIScrollBar* horizontal = nullptr;
    UIScrollBar* vertical = nullptr;
    UIColumnView* header = nullptr;
    UITreeView* view = nullptr;

    void Build(UIElement* parent, UITreeView* tree, int32_t width, int32_t height, bool withHeader)
    {
        view = tree;
        frame = new UIScrollFrame();
        frame->Open();
        parent->AddChild(frame);
        panorama = new UIPanorama();
        panorama->Open();
        frame->AddChild(panorama);
        horizontal = new UIScrollBar(1);
        horizontal->Open();
        frame->AddChild(horizontal);
        vertical = new UIScrollBar(0);
        vertical->Open();
        frame->AddChild(vertical);
        if (withHeader) {
            header = new UIColumnView();
            header->Open();
            frame->AddChild(header);
        }
        tree->Open();
        panorama->AddChild(tree);
        // Each axis is a chain from panorama to bar to tree. The header hangs from the horizontal
        // bar alone, so it takes no part in vertical scrolling.
        CXLinkedRange::Link(&panorama->verticalRange, &vertical->range);
        CXLinkedRange::Link(&vertical->range, &tree->verticalRange);
        CXLinkedRange::Link(&panorama->horizontalRange, &horizontal->range);
        CXLinkedRange::Link(&horizontal->range, &tree->horizontalRange);
        if (header)
            CXLinkedRange::Link(&horizontal->range, &header->horizontalRange);
        frame->SetContent(panorama, horizontal, vertical);
        frame->SetView(tree, header);
        frame->SetAnchors(0, 0, width, height, 0, 0);
    }
};

} // namespace cagetest
