/*
 * Shows one add-on product in a window of its own, with at most one window per product opened
 * through ShowForProduct. The constructor builds the controls and enters the window in a shared
 * list, Refresh fills them from the window's copy of the product, and Leave takes the window off
 * the list again. A press on the store button opens the product's store page.
 */
#include "dlc/DLCProductDetailsWindow.h"
#include "window/ContentWindowParts.h"

#include "dlc/DLCStorePage.h"
#include "window/UIHolvarThumbnail.h"

#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "log/ZelLogChannel.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"

#include <algorithm>
#include <vector>

namespace {

// The list is never deleted, so a window destroyed late in shutdown can still take itself off it.
std::vector<DLCProductDetailsWindow*>& OpenWindows()
{
    static std::vector<DLCProductDetailsWindow*>* windows = new std::vector<DLCProductDetailsWindow*>();
    return *windows;
}

using ContentWindowParts::Localised;
using ContentWindowParts::Add;

} // namespace

// Two records with the same id share a window, whatever their texts say. A window found this way
// is returned as it is, without a refresh.
DLCProductDetailsWindow* DLCProductDetailsWindow::ShowForProduct(const DLCProduct& product)
{
    for (DLCProductDetailsWindow* window : OpenWindows()) {
        if (window->m_product.SameProduct(product))
            return window;
    }
    auto* window = new DLCProductDetailsWindow(product);
    window->Refresh();
    window->SetVisible(true);
    return window;
}

size_t DLCProductDetailsWindow::OpenCount()
{
    return OpenWindows().size();
}

// A failure is logged and returned; the button's handler does not use the result.
bool DLCProductDetailsWindow::OpenStorePage(const DLCProduct& product)
{
    if (DLCStorePage::Open(product.productId))
        return true;
    Zel::LogWarning("DLCProductDetailsWindow::OpenStorePage> the store page of '%s' did not open",
                    product.productId.Text());
    return false;
}

DLCProductDetailsWindow::DLCProductDetailsWindow(const DLCProduct& product) : m_product(product)
{
    Open();
    SetResizable(false);
    SetAnchors(100, 100, 500, 561, 0, 0);
    // Only a first title: Refresh replaces it before ShowForProduct makes the window visible.
    SetText(Localised("$cm_asset_panel"));
    Add<UICageStaticText>(this, 13, 13, 103, 29)->SetText(Localised("$generic_dlg_name_lbl"));
    m_name = Add<UICageStaticText>(this, 113, 13, 387, 29);
    Add<UICageStaticText>(this, 13, 43, 103, 75)->SetText(Localised("$holvarcontent_label_price"));
    m_price = Add<UICageStaticText>(this, 113, 43, 387, 75);
    m_description = new UIEditTextControl();
    m_description->SetMultiLine(true);
    m_description->Open();
    AddChild(m_description);
    m_description->SetAnchors(13, 83, 387, 269, 0, 0);
    m_thumbnail = new UIHolvarThumbnail();
    m_thumbnail->Open();
    AddChild(m_thumbnail);
    m_thumbnail->SetAnchors(13, 270, 254, 450, 0, 0);
    m_store = Add<UIPushButton>(this, 267, 280, 387, 300);
    m_store->SetText(Localised("$lnch_purchse_dlc_btn"));
    // From here on ShowForProduct can find the window.
    OpenWindows().push_back(this);
}

DLCProductDetailsWindow::~DLCProductDetailsWindow()
{
    // Covers a window destroyed without Close. After a Close the list no longer holds it, and the
    // second call changes nothing.
    Leave();
}

void DLCProductDetailsWindow::Leave()
{
    auto& windows = OpenWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void DLCProductDetailsWindow::Close()
{
    // Off the list first, so that a product asked for while the base class closes this window gets
    // a new one.
    Leave();
    UIWindow::Close();
}

void DLCProductDetailsWindow::Refresh()
{
    m_name->SetText(m_product.name);
    m_description->SetText(m_product.description);
    m_description->SetEditable(false);
    // A product without assets passes the null KUID.
    m_thumbnail->SetAsset(m_product.FirstAsset(), UIHolvarThumbnail::kProductImageKind);
    m_price->SetText(m_product.price);
    m_store->SetEnabled(true);
    SetText(Localised("$puchase_content_apptitle"));
}

std::string DLCProductDetailsWindow::NameText() const
{
    return std::string(m_product.name.View());
}

std::string DLCProductDetailsWindow::PriceText() const
{
    return std::string(m_product.price.View());
}

std::string DLCProductDetailsWindow::DescriptionText()
{
    return std::string(m_description->GetText().View());
}

void DLCProductDetailsWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    // The subject is compared as well, since other controls may send clicks too.
    if (message.Is("click") && message.Subject() == m_store) {
        OpenStorePage(m_product);
        result = CXResultOK;
        return;
    }
    // Fills the controls again from the stored copy; the message carries no new product.
    if (message.Is("refresh-product")) {
        Refresh();
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}
