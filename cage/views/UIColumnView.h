#pragma once

#include <cstdint>
#include <vector>

#include "memory/CXAutoReference.h"
#include "owner/UICustomControl.h"
#include "scroll/Scrollable.h"
#include "fonts/CXFontSpec.h"
#include "text/CXString.h"

class CXApplicationSettings;
class CXMenu;

// One column of a column header, with the values a new column has. Widths
// are clamped into [minimum, maximum] with signed comparisons, so an owner
// gives every column a real maximum. The filter fields travel with the column
// for the search filter panel; the header itself never reads them.
struct UIColumnViewColumn
{
    // Icon bits, drawn in this order after the title.
    static constexpr uint32_t kZoomIn = 1;
    static constexpr uint32_t kZoomOut = 2;
    static constexpr uint32_t kMoreOnLeft = 4;
    static constexpr uint32_t kMoreOnRight = 8;

    int32_t columnId = -1;
    CXString title;
    int32_t width = 20;
    int32_t minimumWidth = 20;
    int32_t maximumWidth = -1;
    int32_t titleInset = 5;
    uint32_t icons = 0;
    bool sortable = false;
    bool stored = true;
    bool removable = true;
    bool sortKey = false;
    bool ascending = true;
    bool visible = true;
    bool filterable = true;
    bool insertable = true;
    // "null", "list", "date", or anything else for a text.
    CXString filterKind;
    std::vector<CXString> choices;
    CXString defaultFilterValue;
};

// A sort key: the column's id and its direction.
struct UIColumnViewSortKey
{
    int32_t columnId = -1;
    bool ascending = true;
};

// The column header bar above a list: titled cells that the user resizes
// (the 3 pixels either side of a right edge), moves (a drag of more than 3
// pixels), sorts by (a click on a sortable column: first ascending, then the
// other way), hides ("Remove Column") and shows again ("Insert Column"). The
// header owns the columns; the list below reads widths and order from it and
// re-sorts or re-lays out its rows on the header's messages:
//   "UIColumnView-column-position-change" a width, order or visibility changed;
//   "UIColumnView-sort-order-change"      the sort column or direction changed;
//   "UIColumnView-icon-click"             a CXMessageDNValueParam with
//                                         "column-id" and "icon-flag";
//   "prepare-contextual-menu"             a CXMenuMessage with the column index.
// The layout is kept in the application settings under the owner's key
// ({"version" 0, "columns": one entry per column in display order}) and saved
// once, by the destructor, when the user changed it. It scrolls sideways with
// the list through its horizontal range. Drawn by its parent; main thread only.
class UIColumnView : public UICustomControl, public Scrollable
{
public:
    static constexpr int32_t kHeaderHeight = 24;
    static constexpr int32_t kResizeZone = 3;
    static constexpr int32_t kMoveThreshold = 3;
    static constexpr size_t kArrayStep = 128;

    UIColumnView();
    // Saves a changed layout, then lets go of the store.
    ~UIColumnView() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Paint(CageGraf& graf) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;
    void ContextClick(CagePoint point, CagePoint screenPoint) override;
    virtual void DrawColumnHeader(CageGraf& graf, const CageRect& cell, const UIColumnViewColumn& column);

    bool GetRange(CXLinkedRange* member, double& min, double& max, double& page) override;
    void ValueChanged(CXLinkedRange* member) override;

    // A copy is appended; only the first column starts as the sort key, and
    // every column starts ascending.
    void AddColumn(const UIColumnViewColumn& column);
    // Shows the n-th hidden insertable column (display order).
    void InsertColumn(int32_t n);
    // Hides a removable column; it keeps its sort-key flag.
    void RemoveColumn(int32_t index);
    // At most one key: the first visible sort-key column.
    bool GetSortKeys(std::vector<UIColumnViewSortKey>& keys) const;
    int32_t GetTotalWidth() const;
    int32_t GetHeaderHeight() const { return kHeaderHeight; }
    // Takes the key and store and loads the layout when either changed.
    void SetLayoutStore(const CXString& key, const CXAutoReference<CXApplicationSettings>& store);
    void LoadLayout(bool removableVisible);
    void SaveLayout();
    // The icon bit under x (relative to the column's left edge), or 0.
    uint32_t IconAt(int32_t index, int32_t x);

    int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    const UIColumnViewColumn* GetColumn(int32_t index) const;
    // The index of the first column with the id, or -1.
    int32_t FindColumn(int32_t columnId) const;
    // The column (plain cell, or with the resize zones) under x, or -1.
    int32_t ColumnAt(int32_t x, bool withResizeZone, bool* inResizeZone = nullptr) const;
    // The left edge of a visible column in view coordinates.
    int32_t ColumnLeft(int32_t index) const;
    bool IsLayoutChanged() const { return m_layoutChanged; }
    int32_t GetPressedColumn() const { return m_pressedColumn; }

    CXLinkedRange horizontalRange;

private:
    void Changed(const char* message);
    static int32_t Clamp(int32_t width, const UIColumnViewColumn& column);
    int32_t MeasureTitleEnd(const UIColumnViewColumn& column, int32_t x, int32_t width);
    void ResetPress();

    std::vector<UIColumnViewColumn> m_columns;
    CXAutoReference<CXApplicationSettings> m_store;
    CXString m_layoutKey;
    bool m_layoutChanged = false;
    CagePoint m_pressPoint;
    int32_t m_pressedColumn = -1;
    int32_t m_currentColumn = -1;
    uint32_t m_pressedIcon = 0;
    bool m_resizing = false;
    bool m_moving = false;
    CXFontSpec m_font;
};
