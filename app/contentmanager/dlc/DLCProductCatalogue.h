#pragma once

#include "kuid/KUID.h"
#include "tasks/CXMessageTarget.h"
#include "text/CXString.h"

#include <set>
#include <vector>

// One add-on product of the web store: its id (the store's SKU, also the
// store page's), display texts and the assets it holds (the first one gives
// the picture). Two records are the same product when their ids are equal.
struct DLCProduct
{
    CXString productId;
    CXString name;
    CXString description;
    CXString price;
    std::set<KUID> assets;

    bool SameProduct(const DLCProduct& other) const { return productId.View() == other.productId.View(); }
    // The first asset, or the null KUID for a product without any.
    KUID FirstAsset() const { return assets.empty() ? KUID::Null() : *assets.begin(); }
};

// The process-wide list of add-on products the DLC window shows: whoever
// loads the store's listing sets the products and the busy flag; every
// change is told to each subscriber as "product-list-updated" with the
// catalogue as the subject, at once (subscribers that redraw post
// themselves a message, so nothing is rebuilt inside the notice).
// Main thread only; a subscriber unsubscribes before it goes.
class DLCProductCatalogue : public CXMessageTarget
{
public:
    static constexpr const char* kUpdatedMessage = "product-list-updated";

    static DLCProductCatalogue& Global();
    ~DLCProductCatalogue() override;

    const std::vector<DLCProduct>& Products() const { return m_products; }
    bool IsBusy() const { return m_busy; }
    void SetProducts(std::vector<DLCProduct> products);
    void SetBusy(bool busy);

    void Subscribe(CXMessageTarget* subscriber);
    void Unsubscribe(CXMessageTarget* subscriber);
    CXString GetName() const override { return CXString("DLCProductCatalogue"); }

private:
    void Notify();

    std::vector<DLCProduct> m_products;
    bool m_busy = false;
    std::vector<CXMessageTarget*> m_subscribers;
};
