#pragma once

#include "dlc/DLCProductCatalogue.h"

#include "fonts/CXFontSpec.h"
#include "toplevel/UIWindow.h"
#include "views/UITreeView.h"

#include <vector>

class CXMenu;
class UIPanorama;
class UIProgressSpinner;
class UIScrollBar;

// The add-on products in a list: each row the product's name and price, a
// "More" link and its description, with the picture of its first asset on
// the right. The rows follow the catalogue: every change it reports leads to
// one reload on a later turn of the message loop. A double click, the "More"
// link and the contextual menu open a product's details window (one per
// product); the menu also opens its store page. Main thread only.
class HolvarContentDLCList : public UITreeView
{
public:
    static constexpr int32_t kRowHeight = 57;
    static constexpr int32_t kMorePart = 3;
    static constexpr const char* kRefreshMessage = "refresh-product-list";

    HolvarContentDLCList();
    ~HolvarContentDLCList() override;

    // The catalogue's products into the rows; the spinner shows while it is busy.
    void Reload();
    const std::vector<DLCProduct>& Products() const { return m_products; }
    // Not owned: the window adds it as its own child and places it.
    void SetSpinner(UIProgressSpinner* spinner) { m_spinner = spinner; }
    UIProgressSpinner* Spinner() const { return m_spinner; }
    // The menu's entries for the selection; false (and nothing added) without one.
    bool BuildContextMenu(CXMenu& menu);
    // The "More" link of a row, in the list's coordinates (empty for a row
    // outside the list).
    CageRect MoreLinkRect(int32_t row);

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    int32_t HitTestPart(CagePoint point, int32_t row) override;
    void ShowContextMenu(CagePoint screenPoint) override;
    void DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight) override;
    void ActivateRow(int32_t row) override;
    bool HandlePartMouse(int32_t row, CagePoint point, int32_t modifiers, int32_t kind) override;

private:
    void ShowDetails(int32_t row, bool openStore);
    int32_t FirstLineWidth(int32_t row);

    std::vector<DLCProduct> m_products;
    UIProgressSpinner* m_spinner = nullptr;
    CXFontSpec m_textFont;
    CXFontSpec m_titleFont;
    CXFontSpec m_linkFont;
};

// The one window of the add-on store's products: the list in a scrolled
// canvas with its scroll bar, and the list's busy spinner. Its bounds are
// kept under "HolvarContentDLCWindow".
class HolvarContentDLCWindow : public UIWindow
{
public:
    // Brings the open window to the front, or opens one.
    static HolvarContentDLCWindow* Show();
    static HolvarContentDLCWindow* Current();

    HolvarContentDLCWindow();
    ~HolvarContentDLCWindow() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void FrameChanged() override;
    HolvarContentDLCList* List() const { return m_list; }

private:
    void LayoutPanes();

    HolvarContentDLCList* m_list = nullptr;
    UIPanorama* m_canvas = nullptr;
    UIScrollBar* m_scrollBar = nullptr;
    UIProgressSpinner* m_spinner = nullptr;
};
