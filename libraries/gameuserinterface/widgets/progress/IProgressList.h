#pragma once

#include "list/DisplayListX.h"
#include "listdraw/ListDrawing.h"

#include "bus/NuMessagePipe.h"
#include "containers/TagContainer.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>

class IProgressList;
class IScrollBar;
class TTFont;

// One row of a progress list: a long-running job. The list only asks the
// entry for its texts, colours and a progress fraction, so the derived entry
// decides what is shown; a negative progress means no bar, an empty status
// text no second line.
class ProgressListEntry
{
public:
    explicit ProgressListEntry(const Zel::PString& title) : m_title(title) {}
    virtual ~ProgressListEntry() = default;
    ProgressListEntry(const ProgressListEntry&) = delete;
    ProgressListEntry& operator=(const ProgressListEntry&) = delete;

    virtual Zel::PString GetTitle() const { return m_title; }
    virtual float GetProgress() const = 0;
    virtual void GetTitleColour(float colour[4]) const = 0;
    virtual Zel::PString GetStatusText() const = 0;
    virtual void GetStatusColour(float colour[4]) const = 0;
    virtual Zel::PString GetToolTip() const = 0;

    IProgressList* owner = nullptr;

protected:
    Zel::PString m_title;
};

// The list of long-running jobs: a title line with a progress bar behind it
// for every row, and a status line under the one current row (which is not
// the template's selection set: exactly one entry, or none, is current).
// Rows are appended and never reordered by the list; the list owns and
// deletes them. A press shows the row's tooltip, a fresh right press opens
// the context menu (a second one closes it), and "remove-selected" removes
// the current row. Every change of the current entry reaches the parent as
// event 108. The vertical scroll bar is a sibling, attached to the parent.
//
// One thread drives it (the interface's); no lock of its own.
class IProgressList : public DisplayListX<ProgressListEntry>
{
public:
    explicit IProgressList(IElement* parent);
    ~IProgressList() override;

    // ---- element operations ----
    void Close() override;
    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    int HandleMessage(NuMessageData& message) override;

    // ---- template operations ----
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    void SetSelected(int32_t row, bool select) override;
    bool IsSelected(int32_t row) const override;
    int32_t GetSelectedCount() const override { return m_current ? 1 : 0; }
    int32_t GetFirstSelected() const override { return IndexOf(m_current); }
    void ClearSelection() override { SetSelected(-1, false); }
    float GetRowHeight(int32_t row) const override;
    void RemoveSelected() override;
    void RemoveAt(int32_t row) override;

    // ---- own operations ----
    virtual void OpenContextMenu(UIPoint point);
    virtual void BuildContextMenu(TagContainer& soup);
    // Appends the entry as the last row; the list owns it from then on.
    virtual void AddEntry(ProgressListEntry* entry);

    // The two fonts (the labelled "swiss12" and "swiss12_italic" until set);
    // the row height follows the title font.
    void SetFonts(TTFont* title, TTFont* status);

    ProgressListEntry* GetCurrentEntry() const { return m_current; }
    ProgressListEntry* GetPressedEntry() const { return m_pressed; }
    IScrollBar* GetOwnScrollBar() const { return m_scrollBar.get(); }
    bool IsMenuOpen() const;

protected:
    void DetachScrollBar();

    TTFont* m_titleFont = nullptr;
    TTFont* m_statusFont = nullptr;
    ProgressListEntry* m_current = nullptr;
    ProgressListEntry* m_pressed = nullptr;
    IElement* m_parent = nullptr;
    std::unique_ptr<IScrollBar> m_scrollBar;
    NuMessagePipe m_menuPipe;
    ListDrawing::AssetTextures m_frameTextures;
};
