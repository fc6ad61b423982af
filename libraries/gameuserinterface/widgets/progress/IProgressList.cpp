/*
 * Shows a list of owned entries, each with a title, an optional progress bar and, for the current
 * entry, a second line of status text. The selection is the single pointer m_current, which
 * decides row height, drawing and what the context menu removes. A right press opens that menu
 * through m_menuPipe, and its choice comes back as a message to HandleMessage. Entries are deleted
 * by RemoveAt or the destructor, so pointers to them are dropped before that. Draw updates the
 * scroll bar, draws the rows and then places the bar for the current bounds.
 */
#include "progress/IProgressList.h"

#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "scroll/IScrollBar.h"

#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"

#include <cmath>

namespace iprogresslist {

constexpr float kBarBack[4] = {0.1f, 0.17f, 0.2f, 1.0f};
constexpr float kBarFill[4] = {0.2f, 0.33f, 0.5f, 1.0f};

} // namespace iprogresslist

IProgressList::IProgressList(IElement* parent)
    : m_parent(parent), m_scrollBar(std::make_unique<IScrollBar>(true)), m_frameTextures(KUID(30501, 12021, 0))
{
    SetFonts(FontManager::Get().GetFont(Zel::PString("swiss12")),
             FontManager::Get().GetFont(Zel::PString("swiss12_italic")));
    AddColumn(1000.0f);
    m_menuPipe.localEnd = this;

    IScrollBar& bar = *m_scrollBar;
    bar.SetAssetImage(KUID(-1, 6255, 127));
    bar.SetFocusTarget(this);
    bar.SetVisible(false);
    bar.SetScrollTarget(this);
    bar.SetEmbedded(true);
    bar.left = right - 16.0f;
    bar.top = top;
    bar.right = right;
    bar.bottom = bottom;
    // The parent holds the bar as a child while m_scrollBar owns it, which is why DetachScrollBar
    // has to run before the bar is destroyed.
    if (m_parent)
        IElement::AttachChild(m_parent, &bar);
    DisplayListX::SetScrollBar(&bar);
}

IProgressList::~IProgressList()
{
    DetachScrollBar();
    m_menuPipe.Disconnect();
    std::vector<ProgressListEntry*> entries;
    // The rows are moved to a local vector and the pointers cleared first, so the list refers to
    // no entry while the entries are being deleted.
    entries.swap(rows);
    selection.clear();
    m_current = nullptr;
    m_pressed = nullptr;
    for (ProgressListEntry* entry : entries)
        delete entry;
}

// Derives the row metrics from the title font, or from a height of 16 without one. A height of 16
// gives rows of 16 and, from 0.2 * 16 = 3.2 rounded up, 4 units of space before and after the
// rows.
void IProgressList::SetFonts(TTFont* title, TTFont* status)
{
    m_titleFont = title;
    m_statusFont = status;
    const float h = m_titleFont ? float(m_titleFont->GetHeight()) : 16.0f;
    rowHeight = std::ceil(h);
    headerLength = std::ceil(0.2f * h);
    trailingSpace = headerLength;
}

void IProgressList::DetachScrollBar()
{
    IScrollBar& bar = *m_scrollBar;
    // The bar is detached only while it still hangs on m_parent. Clearing m_parent afterwards
    // makes a second call harmless, as when the destructor follows Close.
    if (m_parent && bar.GetParent() == m_parent)
        bar.DetachFromParent();
    m_parent = nullptr;
}

void IProgressList::Close()
{
    DetachScrollBar();
    IElement::Close();
}

void IProgressList::ReleasePointer(uint64_t pointer)
{
    m_pressed = nullptr;
    IElement::ReleasePointer(pointer);
}

// The release of a captured pointer ends the press too.
void IProgressList::OnPointerUp(uint64_t pointer)
{
    m_pressed = nullptr;
    DisplayListX::OnPointerUp(pointer);
}

bool IProgressList::IsMenuOpen() const
{
    auto* menu = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget());
    return menu && !menu->IsClosed();
}

// A negative row, or select as false with a row in range, clears the current entry whichever row
// it is in; a row past the end changes nothing. The event is sent only when the current entry
// really changes.
void IProgressList::SetSelected(int32_t row, bool select)
{
    if (row >= RowCount())
        return;
    ProgressListEntry* entry = row >= 0 && select ? rows[size_t(row)] : nullptr;
    if (entry != m_current) {
        m_current = entry;
        OnChildEvent(this, UIEvent::kValueChanged);
    }
}

bool IProgressList::IsSelected(int32_t row) const { return m_current && RowAt(row) == m_current; }

float IProgressList::GetRowHeight(int32_t row) const
{
    if (row < 0 || row >= RowCount())
        return 0.0f;
    ProgressListEntry* entry = rows[size_t(row)];
    // The current entry needs a second line only when it has status text. DrawCell tests the same
    // condition, and the two must agree or the drawing would not fit the row.
    if (entry == m_current && entry->GetStatusText().Length() > 0)
        return 2.0f * rowHeight;
    return rowHeight;
}

void IProgressList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    ProgressListEntry* entry = rows[size_t(row)];
    // The selection is dropped and its event sent while the entry is still alive and in its row;
    // the deletion comes last.
    if (entry == m_current) {
        m_current = nullptr;
        OnChildEvent(this, UIEvent::kValueChanged);
    }
    if (entry == m_pressed)
        m_pressed = nullptr;
    DisplayListX::RemoveAt(row);
    delete entry;
}

void IProgressList::RemoveSelected()
{
    const int32_t row = IndexOf(m_current);
    if (row == -1)
        return;
    RemoveAt(row);
    // After the removal the same index holds the next entry. With three rows, removing row 1
    // selects the former row 2, and removing row 2 selects row 1. Removing the only row passes -1,
    // which leaves nothing selected.
    if (row < RowCount())
        SetSelected(row, true);
    else
        SetSelected(RowCount() - 1, true);
    OnChildEvent(this, UIEvent::kValueChanged);
}

void IProgressList::AddEntry(ProgressListEntry* entry)
{
    if (!entry)
        return;
    // The list owns the entry from here on, so it must come from new and must not be deleted by
    // the caller.
    entry->owner = this;
    rows.push_back(entry);
}

void IProgressList::OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags)
{
    DisplayListX::OnCellPressed(pointer, point, hit, flags);
    m_pressed = hit.row == -1 ? nullptr : hit.item;
    if (!m_pressed)
        return;
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(m_pressed->GetToolTip(), ToScreen(point), this);
    // True only for the event in which the right button goes down, not while it is held.
    if ((flags & UIMouse::kRightDown) && !(flags & UIMouse::kRightWasDown))
        OpenContextMenu(point);
}

void IProgressList::BuildContextMenu(TagContainer& soup)
{
    TagContainer item = MenuSoup::AddItem(soup);
    MenuSoup::SetName(item, InterfaceTextDB::GetString("$asset_details_remove", true).TextOrEmpty());
    MenuSoup::SetID(item, "remove-selected");
    MenuSoup::SetIcon(item, "none");
}

void IProgressList::OpenContextMenu(UIPoint point)
{
    if (m_menuPipe.GetTarget()) {
        // A second right press closes the open menu and opens none.
        NuMessageData close(NuMessageNames::Close(), this);
        m_menuPipe.Send(close);
        // The target is read again because handling the message may already have closed the menu
        // or emptied the pipe.
        if (auto* menu = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget()); menu && !menu->IsClosed())
            menu->Close();
        m_menuPipe.Disconnect();
        return;
    }
    if (!m_current)
        return;
    TagContainer soup = TagContainer::MakeNew();
    BuildContextMenu(soup);
    if (soup.GetTagCount() == 0)
        return;
    UIWindowSystem* system = GetWindowSystem();
    if (!system)
        return;
    const UIPoint at = ToScreen(point);
    ContextualMenu* menu = ContextualMenu::Create(system, at.x, at.y, soup, nullptr, false, false);
    // The connection lets the menu's messages reach HandleMessage and lets the next right press
    // find the open menu.
    m_menuPipe.ConnectTo(menu);
}

int IProgressList::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::MenuItemSelected()) {
        if (auto* selected = dynamic_cast<MenuSelectMessageData*>(&message))
            if (MenuSoup::GetID(selected->item) == "remove-selected")
                RemoveSelected();
        return 0;
    }
    // Only the closing of the pipe's present target is handled here; a close from another source
    // goes on to the base class.
    if (message.name == NuMessageNames::PipeClosed() && message.source == m_menuPipe.GetTarget()) {
        m_menuPipe.Disconnect();
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

void IProgressList::Draw(DisplayInterface& display)
{
    display.PushState();
    // The frame reaches 4 units past the left and right edges and 5 below, so the clip is lifted
    // for it and restored before the rows.
    display.ResetClip();
    ListDrawing::FrameRegion(display, m_frameTextures.Group(), 7, 0, 0, 16, 8, int32_t(left) - 4, int32_t(top),
                             int32_t(right) + 4, int32_t(bottom) + 5);
    display.PopState();

    UpdateScrollBar();
    DrawRows(display, false);
    if (!IsHovered())
        AnimateInsertionGap(-1);
    IElement::Draw(display);

    IScrollBar& bar = *m_scrollBar;
    bar.left = right - 16.0f;
    bar.top = top + 4.0f;
    bar.right = right;
    bar.bottom = bottom;
    // Shown only when the scroll range exceeds the visible height: a range of 300 in a list 200
    // high shows it. DrawCell has already run by now, so a change made here affects the width of
    // the progress bars from the next Draw.
    bar.SetVisible(bar.GetMaximum() - bar.GetMinimum() > bottom - top);
}

bool IProgressList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    ProgressListEntry* entry = cell.item;
    if (!entry)
        return false;
    const Zel::PString status = entry->GetStatusText();
    const bool twoLines = entry == m_current && status.Length() > 0;
    const float p = entry->GetProgress();
    const float rowH = rowHeight;
    // Negative progress means no bar at all. Otherwise the fill takes that fraction of the width,
    // so 0.25 of 200 fills 50, and in a two-line row it covers only the lower line.
    if (p >= 0.0f) {
        const float x0 = left;
        const float x1 = right - (m_scrollBar->IsVisible() ? m_scrollBar->right - m_scrollBar->left : 0.0f);
        const float y0 = cell.y;
        const float y1 = cell.y + (twoLines ? 2.0f * rowH : rowH);
        ListDrawing::FlatQuad(display, x0, y0, x1, y1, iprogresslist::kBarBack);
        const float fillTop = twoLines ? cell.y + rowH : cell.y;
        ListDrawing::FlatQuad(display, x0, fillTop, x0 + p * (x1 - x0), y1, iprogresslist::kBarFill);
    }
    if (!m_titleFont)
        return true;
    TTFontPath path(&display, m_titleFont);
    float colour[4] = {1, 1, 1, 1};
    entry->GetTitleColour(colour);
    path.SetColour(colour[0], colour[1], colour[2], colour[3]);
    display.Translate(std::floor(cell.x + 5.0f), std::floor(cell.y + 0.5f * rowH));
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    // Text is drawn at a third of its size, so widths on screen are multiplied by 3 to get text
    // units. A list 220 wide gives limits of 600 and 576.
    const double width = double(right - left);
    const std::string title = ListDrawing::FitWithEllipsis(path, entry->GetTitle().TextOrEmpty(), (width - 20.0) * 3.0,
                                                           (width - 28.0) * 3.0);
    path.DrawString(0.0f, 0.0f, title.c_str(), false);
    if (twoLines) {
        display.Translate(5.0f, std::floor(rowH));
        entry->GetStatusColour(colour);
        path.SetColour(colour[0], colour[1], colour[2], colour[3]);
        path.SetFont(m_statusFont ? m_statusFont : m_titleFont);
        path.DrawString(0.0f, 0.0f, status.TextOrEmpty(), false);
        path.SetFont(m_titleFont);
    }
    return true;
}
