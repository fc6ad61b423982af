/*
 * Shows the catalogue's products as custom-drawn rows in a scrolled window. A catalogue notice
 * becomes a posted message, and handling that message copies the products and rebuilds the rows,
 * so a row number is also an index into m_products. Drawing and hit testing place the "More" link
 * from the same measured width, and double click, link and menu all end in ShowDetails. The window
 * ties canvas, scroll bar and list together and lays them out again when its frame or the list's
 * content changes.
 */
#include "dlc/HolvarContentDLCWindow.h"

#include "dlc/DLCProductDetailsWindow.h"
#include "thumbnails/HolvarContentImages.h"

#include "controls/UISimpleControls.h"
#include "datanode/DNMemoryValue.h"
#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "owner/UICustomControl.h"
#include "scroll/UIScrollBar.h"
#include "settings/CXApplicationSettings.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "views/UIPanorama.h"

#include <algorithm>
#include <string>

namespace {

// Set by the constructor and cleared by the destructor; it does not own the window.
HolvarContentDLCWindow* g_window = nullptr;

constexpr const char* kMore = "More";

std::string FirstLine(const DLCProduct& product)
{
    return std::string(product.name.View()) + " - " + std::string(product.price.View());
}

// Width of a 4:3 picture that leaves 8 pixels free above and below. A 57 pixel row gives (57 - 16)
// * 240 / 180 = 54, rounded down; multiplying first keeps the precision.
int32_t PictureWidth(int32_t top, int32_t bottom)
{
    return (bottom - top - 16) * 240 / 180;
}

} // namespace

// --- list --------------------------------------------------------------------------------

HolvarContentDLCList::HolvarContentDLCList()
{
    SetFullRowSelection(true);
    SetMultipleSelection(true);
    SetDefaultRowHeight(kRowHeight);
    const CXString face("Times New Roman");
    m_textFont = CXFontSpec(12, 0, face);
    m_textFont.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    m_titleFont = CXFontSpec(12, CXFontSpec::kBold, face);
    m_titleFont.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    m_linkFont = CXFontSpec(12, CXFontSpec::kUnderline, face);
    m_linkFont.SetColour(CXColor{0.55f, 0.6f, 1.0f, 1.0f});
    DLCProductCatalogue::Global().Subscribe(this);
}

HolvarContentDLCList::~HolvarContentDLCList()
{
    // Without this the catalogue would go on notifying a destroyed list.
    DLCProductCatalogue::Global().Unsubscribe(this);
}

void HolvarContentDLCList::Reload()
{
    const DLCProductCatalogue& catalogue = DLCProductCatalogue::Global();
    BeginUpdate();
    RemoveAllRows();
    m_products = catalogue.Products();
    // Row i must stand for product i: drawing, hit testing and ShowDetails all look the product up
    // by row number.
    for (size_t i = 0; i < m_products.size(); ++i)
        InsertRow(int32_t(i), 0, m_products[i].name, uint64_t(i), false);
    EndUpdate();
    if (m_spinner)
        m_spinner->SetVisible(catalogue.IsBusy());
}

void HolvarContentDLCList::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is(DLCProductCatalogue::kUpdatedMessage) && message.Subject() == &DLCProductCatalogue::Global()) {
        // Reloaded on a later turn, never inside the catalogue's notice.
        CXMessagePostTask::Get().PostNow(this, kRefreshMessage);
        result = CXResultOK;
        return;
    }
    if (message.Is(kRefreshMessage)) {
        Reload();
        result = CXResultOK;
        return;
    }
    if (message.Is("view-selected-product") || message.Is("purchase-selected-product")) {
        const bool store = message.Is("purchase-selected-product");
        // Both commands act on every selected row, so three selected products bring up three
        // windows, and purchasing also asks for three store pages.
        for (int32_t row = 0; row < GetRowCount(); ++row) {
            if (IsRowSelected(row))
                ShowDetails(row, store);
        }
        result = CXResultOK;
        return;
    }
    UITreeView::HandleMessage(result, message);
}

void HolvarContentDLCList::ShowDetails(int32_t row, bool openStore)
{
    if (row < 0 || size_t(row) >= m_products.size())
        return;
    // A copy rather than a reference, so the product stays valid even if m_products is replaced
    // while the window is opened.
    const DLCProduct product = m_products[size_t(row)];
    if (DLCProductDetailsWindow* window = DLCProductDetailsWindow::ShowForProduct(product)) {
        window->BringToFront();
        if (openStore)
            DLCProductDetailsWindow::OpenStorePage(product);
    }
}

bool HolvarContentDLCList::BuildContextMenu(CXMenu& menu)
{
    if (CountSelectedRows() == 0)
        return false;
    // The command names are the strings HandleMessage tests for, so the two places must change
    // together.
    menu.AddItem(CXString("View Product Details"), CXString("view-selected-product"));
    menu.AddItem(CXString("Purchase Product"), CXString("purchase-selected-product"));
    return true;
}

void HolvarContentDLCList::ShowContextMenu(CagePoint screenPoint)
{
    CXMenu menu(this);
    if (BuildContextMenu(menu))
        menu.ShowPopup(screenPoint.x, screenPoint.y);
}

void HolvarContentDLCList::ActivateRow(int32_t row)
{
    ShowDetails(row, false);
}

int32_t HolvarContentDLCList::FirstLineWidth(int32_t row)
{
    // Indexes without a check; callers must first have made sure that the row has a product.
    const std::string line = FirstLine(m_products[size_t(row)]);
    return int32_t(m_titleFont.MeasureWidthOf(line.data(), line.size()));
}

CageRect HolvarContentDLCList::MoreLinkRect(int32_t row)
{
    // Both counts are tested because they can differ: Reload clears the rows first, then fills
    // m_products, then inserts the rows one by one.
    if (row < 0 || size_t(row) >= m_products.size() || row >= GetRowCount())
        return CageRect();
    const int32_t left = FirstLineWidth(row) + 40;
    const int32_t width = int32_t(m_linkFont.MeasureWidthOf(kMore, std::char_traits<char>::length(kMore)));
    const int32_t top = GetRowTop(row);
    return CageRect::Make(left, top + 5, left + width, top + 25);
}

int32_t HolvarContentDLCList::HitTestPart(CagePoint point, int32_t row)
{
    if (row < 0 || row >= GetRowCount() || size_t(row) >= m_products.size())
        return kNoPart;
    const CageRect link = MoreLinkRect(row);
    // Left and top edges belong to the link, right and bottom do not: a link from 190 to 220 takes
    // x from 190 to 219.
    if (point.x >= link.left && point.x < link.right && point.y >= link.top && point.y < link.bottom)
        return kMorePart;
    return kLabelPart;
}

bool HolvarContentDLCList::HandlePartMouse(int32_t row, CagePoint /*point*/, int32_t /*modifiers*/, int32_t kind)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    // Other kinds of mouse event are taken as well but do nothing, so a press and its release open
    // the details only once.
    if (kind == UICustomControl::kRelease)
        ShowDetails(row, false);
    return true;
}

void HolvarContentDLCList::DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight)
{
    // Drawn before the range check, so a row without a product still gets its background.
    DrawRowBackground(graf, row, top, bottom, highlight);
    if (row < 0 || size_t(row) >= m_products.size())
        return;
    const DLCProduct& product = m_products[size_t(row)];
    const bool selected = IsRowSelected(row);
    // The fonts are shared by all rows, so the colours are set again for each one; otherwise the
    // white of a selected row would carry over to the next.
    m_titleFont.SetColour(selected ? CXColor{1.0f, 1.0f, 1.0f, 1.0f} : CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    m_textFont.SetColour(selected ? CXColor{1.0f, 1.0f, 1.0f, 1.0f} : CXColor{0.5f, 0.5f, 0.5f, 1.0f});
    const int32_t w = GetWidth();
    const int32_t pictureWidth = PictureWidth(top, bottom);
    // A product without assets has no picture to ask for.
    if (!product.assets.empty()) {
        if (std::shared_ptr<UIBitmap> picture = HolvarContentImages::Global().GetThumbnail(product.FirstAsset(), this))
            graf.DrawBitmap(*picture, CageRect::Make(w - 16 - pictureWidth, top + 8, w - 16, bottom - 8),
                            CXColor{1.0f, 1.0f, 1.0f, 1.0f});
    }
    // Width for both text lines, kept clear of the picture. With w = 600, x = 0 and a picture 54
    // wide, room is 480: the text ends by 500 and the picture starts at 530. The room is the same
    // when there is no picture.
    const int32_t room = w - pictureWidth - x - 66;
    const std::string first = FirstLine(product);
    graf.DrawTextFitted(20, top + 20, first.data(), first.size(), m_titleFont, room);
    graf.DrawText(FirstLineWidth(row) + 40, top + 20, kMore, std::char_traits<char>::length(kMore), m_linkFont);
    const std::string second(product.description.View());
    graf.DrawTextFitted(20, top + 40, second.data(), second.size(), m_textFont, room);
}

// --- window ------------------------------------------------------------------------------

HolvarContentDLCWindow* HolvarContentDLCWindow::Current()
{
    return g_window;
}

HolvarContentDLCWindow* HolvarContentDLCWindow::Show()
{
    if (g_window) {
        g_window->BringToFront();
        return g_window;
    }
    auto* window = new HolvarContentDLCWindow();
    window->SetVisible(true);
    window->SetText(CXString(InterfaceTextDB::GetString("$puchase_content_apptitle", true).TextOrEmpty()));
    return window;
}

HolvarContentDLCWindow::HolvarContentDLCWindow()
{
    // The panes are created in dependency order: each is opened before it is added, and the list
    // goes into the canvas, not the window, so that it can scroll.
    Open();
    m_scrollBar = new UIScrollBar(0);
    m_scrollBar->Open();
    AddChild(m_scrollBar);
    m_canvas = new UIPanorama();
    m_canvas->Open();
    AddChild(m_canvas);
    m_list = new HolvarContentDLCList();
    m_list->Open();
    m_canvas->AddChild(m_list);
    // The scroll bar's range is the middle link, joined to the canvas on one side and to the list
    // on the other.
    CXLinkedRange::Link(&m_canvas->verticalRange, &m_scrollBar->range);
    CXLinkedRange::Link(&m_scrollBar->range, &m_list->verticalRange);
    m_spinner = new UIProgressSpinner();
    m_spinner->Open();
    AddChild(m_spinner);
    // Must come before Reload, which sets the spinner's visibility; otherwise a catalogue already
    // busy at this point would not show.
    m_list->SetSpinner(m_spinner);
    m_list->Reload();
    // Default bounds, set first so that a stored placement can replace them.
    SetAnchors(100, 100, 800, 600, 0, 0);
    RestorePlacement(CXString("HolvarContentDLCWindow"), CXApplicationSettings::Get());
    g_window = this;
    // Any layout asked for while the panes were still being made returned early, so one is done
    // here with all of them in place.
    LayoutPanes();
}

HolvarContentDLCWindow::~HolvarContentDLCWindow()
{
    // A window that is not the registered one must leave the pointer alone.
    if (g_window == this)
        g_window = nullptr;
}

void HolvarContentDLCWindow::FrameChanged()
{
    UIWindow::FrameChanged();
    LayoutPanes();
}

void HolvarContentDLCWindow::LayoutPanes()
{
    // The frame can change before the constructor has made every pane.
    if (!m_list || !m_canvas || !m_scrollBar || !m_spinner)
        return;
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    m_canvas->SetAnchors(0, 0, w - 15, h, 0, 0);
    // Takes the strip the canvas leaves free, reaching one pixel past the top and right edges and
    // stopping 20 pixels above the bottom.
    m_scrollBar->SetAnchors(w - 15, -1, w + 1, h - 20, 0, 0);
    const int32_t rows = int32_t(m_list->GetContentHeight(false));
    // Needs the canvas already sized. The list is never shorter than the canvas: content of 171 in
    // a canvas of 500 gives 500, content of 570 gives 570 and scrolls.
    m_list->SetAnchors(0, 0, m_canvas->GetWidth(), std::max(rows, m_canvas->GetHeight()), 0, 0);
    m_spinner->SetAnchors(w / 2 - 16, 20, w / 2 + 16, 52, 0, 0);
}

void HolvarContentDLCWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    // An update can change the content height, from which the list's own height is taken.
    if (message.Is("tree-view-updated")) {
        LayoutPanes();
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}
