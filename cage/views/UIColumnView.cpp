#include "views/UIColumnView.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "datanode/CXMessageDNValueParam.h"
#include "datanode/DNIterator.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"
#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "settings/CXApplicationSettings.h"
#include <cmath>
#include "shell/CXMenu.h"

namespace {

constexpr const char* kPositionChange = "UIColumnView-column-position-change";
constexpr const char* kSortChange = "UIColumnView-sort-order-change";
constexpr const char* kMeasureSample = "1WMmw_";
constexpr uint32_t kIconBits[] = {1, 2, 4, 8};
constexpr const char* kIconFiles[] = {"zoom-in-icon.bmp", "zoom-out-icon.bmp", "more-on-left.bmp", "more-on-right.bmp"};

DNValueHandle Child(const DNValueHandle& folder, const char* name)
{
    return folder->Find(DNData::FromText(name))->GetValue();
}

} // namespace

UIColumnView::UIColumnView() : horizontalRange(this)
{
    m_font.SetFace(CXString("Times New Roman"));
    m_font.SetSize(12);
    m_font.SetStyle(0);
    m_font.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    m_columns.reserve(kArrayStep);
    SetDrawingMode(kDrawnByParent);
    SetTakesFocusOnClick(false);
}

UIColumnView::~UIColumnView()
{
    SaveLayout();
    m_columns.clear();
    m_layoutKey = CXString();
    m_store = CXAutoReference<CXApplicationSettings>();
    m_font.ReleaseGDI();
    horizontalRange.Unlink();
}

const UIColumnViewColumn* UIColumnView::GetColumn(int32_t index) const
{
    if (index < 0 || index >= GetColumnCount())
        return nullptr;
    return &m_columns[static_cast<size_t>(index)];
}

int32_t UIColumnView::FindColumn(int32_t columnId) const
{
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        if (m_columns[static_cast<size_t>(i)].columnId == columnId)
            return i;
    }
    return -1;
}

int32_t UIColumnView::Clamp(int32_t width, const UIColumnViewColumn& column)
{
    return std::min(std::max(width, column.minimumWidth), column.maximumWidth);
}

void UIColumnView::Changed(const char* message)
{
    m_layoutChanged = true;
    RaiseMessage(message);
}

void UIColumnView::AddColumn(const UIColumnViewColumn& column)
{
    if (m_columns.size() == m_columns.capacity())
        m_columns.reserve(m_columns.size() + kArrayStep);
    m_columns.push_back(column);
    UIColumnViewColumn& added = m_columns.back();
    added.sortKey = m_columns.size() == 1;
    added.ascending = true;
    Invalidate();
}

void UIColumnView::InsertColumn(int32_t n)
{
    int32_t seen = 0;
    for (UIColumnViewColumn& c : m_columns) {
        if (c.visible || !c.insertable)
            continue;
        if (seen++ == n) {
            c.visible = true;
            Invalidate();
            horizontalRange.Recompute();
            Changed(kPositionChange);
            return;
        }
    }
}

void UIColumnView::RemoveColumn(int32_t index)
{
    if (index < 0 || index >= GetColumnCount() || !m_columns[static_cast<size_t>(index)].removable)
        return;
    m_columns[static_cast<size_t>(index)].visible = false;
    Invalidate();
    horizontalRange.Recompute();
    Changed(kPositionChange);
}

bool UIColumnView::GetSortKeys(std::vector<UIColumnViewSortKey>& keys) const
{
    keys.clear();
    for (const UIColumnViewColumn& c : m_columns) {
        if (c.visible && c.sortKey) {
            keys.push_back(UIColumnViewSortKey{c.columnId, c.ascending});
            return true;
        }
    }
    return false;
}

int32_t UIColumnView::GetTotalWidth() const
{
    int64_t total = 0;
    for (const UIColumnViewColumn& c : m_columns) {
        if (c.visible)
            total += c.width;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(total, -2147483647, 2147483647));
}

// --- layout store ---------------------------------------------------------------

void UIColumnView::SetLayoutStore(const CXString& key, const CXAutoReference<CXApplicationSettings>& store)
{
    if (key.Equals(m_layoutKey) && store.Get() == m_store.Get())
        return;
    m_layoutKey = key;
    m_store = store;
    m_layoutChanged = false;
    LoadLayout(false);
}

void UIColumnView::LoadLayout(bool removableVisible)
{
    if (!m_store || m_layoutKey.IsEmpty() || m_columns.empty())
        return;
    DNValueHandle record = m_store->GetValue(m_layoutKey);
    if (Child(record, "version")->GetInt(-1) != 0)
        return;
    for (UIColumnViewColumn& c : m_columns) {
        if (c.removable)
            c.visible = removableVisible;
    }
    DNValueHandle entries = Child(record, "columns");
    const uint32_t count = entries->Count();
    size_t j = 0;
    for (uint32_t i = 0; i < count; ++i) {
        DNValueHandle entry = entries->At(i)->GetValue();
        const int32_t id = Child(entry, "column-id")->GetInt(0);
        const int32_t found = FindColumn(id);
        if (found < 0)
            continue;
        const size_t k = static_cast<size_t>(found);
        // Entries naming a column already placed (a repeated id) are skipped.
        if (k < j)
            continue;
        UIColumnViewColumn& c = m_columns[k];
        c.width = Clamp(Child(entry, "width")->GetInt(0), c);
        c.visible = Child(entry, "is-visible")->GetBool(true);
        c.sortKey = Child(entry, "is-sort-key")->GetBool(false);
        c.ascending = Child(entry, "is-ascending-sort")->GetBool(false);
        if (j < k) {
            UIColumnViewColumn moved = std::move(m_columns[k]);
            m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(k));
            m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(j), std::move(moved));
        }
        ++j;
    }
    for (UIColumnViewColumn& c : m_columns) {
        if (!c.visible)
            c.sortKey = false;
    }
    m_layoutChanged = false;
    horizontalRange.Recompute();
    Invalidate();
}

void UIColumnView::SaveLayout()
{
    if (m_layoutKey.IsEmpty() || !m_store || !m_layoutChanged)
        return;
    DNValueHandle record = DNValueHandle::Adopt(new DNMemoryValue());
    record->SetChild(DNData::FromText("version"), DNData::FromInt(0));
    DNValueHandle entries = DNValueHandle::Adopt(new DNMemoryValue());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const UIColumnViewColumn& c = m_columns[i];
        DNValueHandle entry = DNValueHandle::Adopt(new DNMemoryValue());
        entry->SetChild(DNData::FromText("column-id"), DNData::FromInt(c.columnId));
        entry->SetChild(DNData::FromText("width"), DNData::FromInt(c.width));
        entry->SetChild(DNData::FromText("is-sort-key"), DNData::FromBool(c.sortKey));
        if (c.sortKey)
            entry->SetChild(DNData::FromText("is-ascending-sort"), DNData::FromBool(c.ascending));
        entry->SetChild(DNData::FromText("is-visible"), DNData::FromBool(c.visible));
        entries->SetChildValue(DNData::FromString(CXString::Format("%zu", i)), entry);
    }
    record->SetChildValue(DNData::FromText("columns"), entries);
    m_store->SetValue(m_layoutKey, record);
    m_layoutChanged = false;
}

// --- geometry -----------------------------------------------------------------------

int32_t UIColumnView::ColumnLeft(int32_t index) const
{
    int32_t x = -static_cast<int32_t>(horizontalRange.Value());
    for (int32_t i = 0; i < index && i < GetColumnCount(); ++i) {
        if (m_columns[static_cast<size_t>(i)].visible)
            x += m_columns[static_cast<size_t>(i)].width;
    }
    return x;
}

int32_t UIColumnView::ColumnAt(int32_t x, bool withResizeZone, bool* inResizeZone) const
{
    if (inResizeZone)
        *inResizeZone = false;
    int32_t left = -static_cast<int32_t>(horizontalRange.Value());
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        const UIColumnViewColumn& c = m_columns[static_cast<size_t>(i)];
        if (!c.visible)
            continue;
        const int32_t right = left + c.width;
        const bool inside = withResizeZone ? (left <= x && x <= right + kResizeZone) : (left <= x && x < right);
        if (inside) {
            if (inResizeZone)
                *inResizeZone = withResizeZone && x > right - kResizeZone;
            return i;
        }
        left = right;
    }
    return -1;
}

int32_t UIColumnView::MeasureTitleEnd(const UIColumnViewColumn& column, int32_t x, int32_t width)
{
    // A one-line measure is as wide as the title, whatever the width offered.
    (void)width;
    return x + static_cast<int32_t>(std::ceil(m_font.MeasureWidth(column.title)));
}

uint32_t UIColumnView::IconAt(int32_t index, int32_t x)
{
    const UIColumnViewColumn* c = GetColumn(index);
    if (!c)
        return 0;
    const int32_t titleEnd = MeasureTitleEnd(*c, c->titleInset + 8, 10000);
    if ((c->icons & 1) && x >= titleEnd + 8 && x < titleEnd + 24)
        return 1;
    int32_t d = (c->icons & 1) ? titleEnd + 48 : titleEnd + 24;
    for (uint32_t bit : {2u, 4u, 8u}) {
        if (!(c->icons & bit))
            continue;
        if (x >= d - 16 && x < d)
            return bit;
        d += 24;
    }
    return 0;
}

bool UIColumnView::GetRange(CXLinkedRange* member, double& min, double& max, double& page)
{
    if (member != &horizontalRange)
        return false;
    min = 0;
    const int32_t over = GetTotalWidth() - GetWidth();
    max = over < 1 ? 0 : over;
    page = GetWidth();
    return true;
}

void UIColumnView::ValueChanged(CXLinkedRange* /*member*/)
{
    Invalidate();
}

// --- painting --------------------------------------------------------------------------

void UIColumnView::Paint(CageGraf& graf)
{
    UICustomControl::Paint(graf);
    const int32_t h = GetHeight();
    int32_t left = -static_cast<int32_t>(horizontalRange.Value());
    for (const UIColumnViewColumn& c : m_columns) {
        if (!c.visible)
            continue;
        DrawColumnHeader(graf, CageRect::Make(left, 0, left + c.width, h), c);
        left += c.width;
    }
    graf.DrawLine(CagePoint{0, h - 1}, CagePoint{GetWidth(), h - 1}, CXColor{0.0f, 0.0f, 0.0f, 1.0f});
}

void UIColumnView::DrawColumnHeader(CageGraf& graf, const CageRect& cell, const UIColumnViewColumn& column)
{
    const int32_t lineHeight = graf.MeasureText(kMeasureSample, 6, cell.left, cell.top, 1024, m_font).Height();
    const int32_t cellHeight = cell.Height();
    const int32_t d = std::min((lineHeight + cellHeight) / 2, cellHeight - 4);
    const int32_t x = cell.left + column.titleInset + 8;
    graf.DrawTextFitted(x, cell.top + d, column.title.Text(), column.title.Length(), m_font,
                        cell.Width() - column.titleInset - 10);
    // The measure comes back in device terms: the drawing origin is taken off again.
    const int32_t titleEnd =
        graf.MeasureText(column.title.Text(), column.title.Length(), x, cell.top, cell.Width() - 10, m_font).right -
        graf.GetOrigin().x;
    const int32_t h = GetHeight();
    graf.DrawLine(CagePoint{cell.right, 2}, CagePoint{cell.right, h - 3}, CXColor{0.7f, 0.7f, 0.7f, 1.0f});
    const int32_t mid = (cell.top + cell.bottom) / 2;
    CageRect box = CageRect::Make(titleEnd + 8, mid - 8, titleEnd + 24, mid + 8);
    const int32_t self = static_cast<int32_t>(&column - m_columns.data());
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t bit = kIconBits[i];
        if (!(column.icons & bit))
            continue;
        const bool held = self == m_pressedColumn && bit == m_pressedIcon;
        if (box.right <= cell.right && !held) {
            if (UIBitmap* image = UIBitmap::Get(CXString(kIconFiles[i])))
                graf.DrawBitmap(*image, box, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
        }
        box = box.Offset(24, 0);
    }
}

// --- mouse -------------------------------------------------------------------------------

void UIColumnView::ResetPress()
{
    m_pressedColumn = -1;
    m_currentColumn = -1;
    m_resizing = false;
    m_moving = false;
    m_pressPoint = CagePoint{};
    m_pressedIcon = 0;
}

void UIColumnView::MouseEvent(CagePoint point, int32_t /*modifiers*/, int32_t kind)
{
    if (kind < 0)
        return;
    bool inResize = false;
    const int32_t under = ColumnAt(point.x, true, &inResize);
    if (kind == kPress || kind == kDoubleClick) {
        m_pressedColumn = under;
        m_currentColumn = under;
        m_pressPoint = point;
        if (under >= 0 && inResize) {
            m_resizing = true;
            m_currentColumn = -1;
        } else {
            m_pressedIcon = IconAt(under, point.x - ColumnLeft(under));
        }
        Invalidate();
        return;
    }
    if (kind == kDrag) {
        if (m_resizing && m_pressedColumn >= 0) {
            if (point.x == m_pressPoint.x)
                return;
            UIColumnViewColumn& c = m_columns[static_cast<size_t>(m_pressedColumn)];
            c.width += point.x - m_pressPoint.x;
            m_pressPoint = point;
            const int32_t clamped = Clamp(c.width, c);
            if (clamped != c.width) {
                // The edge stays put until the pointer comes back past it.
                m_pressPoint.x += clamped - c.width;
                c.width = clamped;
            }
            Invalidate();
            horizontalRange.Recompute();
            Changed(kPositionChange);
            return;
        }
        m_currentColumn = under;
        if (!m_moving && m_pressedColumn >= 0 &&
            (std::abs(point.x - m_pressPoint.x) > kMoveThreshold ||
             std::abs(point.y - m_pressPoint.y) > kMoveThreshold))
            m_moving = true;
        if (!m_moving)
            return;
        if (under == -1 || under == m_pressedColumn)
            return;
        const int32_t pressedWidth = m_columns[static_cast<size_t>(m_pressedColumn)].width;
        const int32_t left = ColumnLeft(under);
        const int32_t right = left + m_columns[static_cast<size_t>(under)].width;
        if (under < m_pressedColumn && point.x > left + pressedWidth)
            return;
        if (under > m_pressedColumn && point.x < right - pressedWidth)
            return;
        UIColumnViewColumn moved = std::move(m_columns[static_cast<size_t>(m_pressedColumn)]);
        m_columns.erase(m_columns.begin() + m_pressedColumn);
        m_columns.insert(m_columns.begin() + under, std::move(moved));
        m_pressedColumn = under;
        Invalidate();
        Changed(kPositionChange);
        return;
    }
    if (kind == kRelease) {
        if (m_pressedIcon == 0) {
            if (m_pressedColumn >= 0 && !m_resizing && !m_moving &&
                m_columns[static_cast<size_t>(m_pressedColumn)].sortable) {
                UIColumnViewColumn& c = m_columns[static_cast<size_t>(m_pressedColumn)];
                if (c.sortKey) {
                    c.ascending = !c.ascending;
                } else {
                    for (UIColumnViewColumn& other : m_columns)
                        other.sortKey = false;
                    c.sortKey = true;
                    c.ascending = true;
                }
                Changed(kSortChange);
            }
        } else if (under == m_pressedColumn && IconAt(under, point.x - ColumnLeft(under)) == m_pressedIcon) {
            CXMessageDNValueParam message("UIColumnView-icon-click", this);
            message.SetChild(DNData::FromText("column-id"),
                             DNData::FromInt(m_columns[static_cast<size_t>(m_pressedColumn)].columnId));
            message.SetChild(DNData::FromText("icon-flag"), DNData::FromInt(static_cast<int32_t>(m_pressedIcon)));
            RaiseMessage(message);
        }
    }
    if (kind == kRelease || kind == 5) {
        ResetPress();
        Invalidate();
    }
}

// --- context menu ------------------------------------------------------------------------

void UIColumnView::ContextClick(CagePoint point, CagePoint screenPoint)
{
    const int32_t col = ColumnAt(point.x, false);
    auto insert = std::make_unique<CXMenu>(this);
    insert->SetName(CXString("menu-insert-column"));
    insert->SetPopupMode(true);
    for (const UIColumnViewColumn& c : m_columns) {
        if (!c.visible && c.insertable)
            insert->AddItem(c.title, CXString());
    }
    CXMenu menu(this);
    menu.SetPopupMode(true);
    if (col != -1 && m_columns[static_cast<size_t>(col)].removable)
        menu.AddItem(CXString("Remove Column"), CXString("contextual-menu-remove-column"));
    if (insert->GetItemCount() > 0)
        menu.AddSubmenu(CXString("Insert Column"), std::move(insert));
    CXSafePointer<UIColumnView> self(this);
    CXMenuMessage prepare("prepare-contextual-menu", this, &menu, col);
    RaiseMessage(prepare);
    if (!self.Get())
        return;
    m_pressedColumn = col;
    menu.ShowPopup(screenPoint.x, screenPoint.y);
    if (self.Get())
        m_pressedColumn = -1;
}

void UIColumnView::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("menu-select")) {
        const CXMenuMessage* select = CXMenuMessage::From(message);
        if (select && select->menu && select->menu->GetName().EqualsText("menu-insert-column")) {
            InsertColumn(select->index);
            result = CXResultOK;
            return;
        }
    }
    if (message.Is("contextual-menu-remove-column")) {
        RemoveColumn(m_pressedColumn);
        result = CXResultOK;
        return;
    }
    UICustomControl::HandleMessage(result, message);
}
