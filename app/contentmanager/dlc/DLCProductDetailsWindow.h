#pragma once

#include "dlc/DLCProductCatalogue.h"

#include "toplevel/UIWindow.h"

#include <string>

class UICageStaticText;
class UIEditTextControl;
class UIHolvarThumbnail;
class UIPushButton;

// One add-on product in a small fixed window: name, price, description and
// the product image of its first asset (fetched from the online image cache;
// a product without assets shows an empty picture), with a button that opens
// its page in the web store. At most one window per product id: asking again
// returns the open one.
class DLCProductDetailsWindow : public UIWindow
{
public:
    static DLCProductDetailsWindow* ShowForProduct(const DLCProduct& product);
    static size_t OpenCount();
    // The store page of a product in the user's browser.
    static bool OpenStorePage(const DLCProduct& product);

    explicit DLCProductDetailsWindow(const DLCProduct& product);
    ~DLCProductDetailsWindow() override;

    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Refresh();

    const DLCProduct& Product() const { return m_product; }
    std::string NameText() const;
    std::string PriceText() const;
    std::string DescriptionText();
    UIPushButton* StoreButton() const { return m_store; }
    UIHolvarThumbnail* Thumbnail() const { return m_thumbnail; }

private:
    void Leave();

    DLCProduct m_product;
    UICageStaticText* m_name = nullptr;
    UICageStaticText* m_price = nullptr;
    UIEditTextControl* m_description = nullptr;
    UIHolvarThumbnail* m_thumbnail = nullptr;
    UIPushButton* m_store = nullptr;
};
