/*
 * Holds the product list and the busy flag, and passes a change on to the subscribers through
 * Notify before the setter returns.
 */
#include "dlc/DLCProductCatalogue.h"

#include "tasks/CXMessage.h"

#include <algorithm>

DLCProductCatalogue& DLCProductCatalogue::Global()
{
    // Never deleted, so a subscriber can still unsubscribe while the program shuts down.
    static DLCProductCatalogue* catalogue = new DLCProductCatalogue();
    return *catalogue;
}

DLCProductCatalogue::~DLCProductCatalogue() = default;

void DLCProductCatalogue::SetProducts(std::vector<DLCProduct> products)
{
    m_products = std::move(products);
    Notify();
}

void DLCProductCatalogue::SetBusy(bool busy)
{
    // An unchanged flag sends no notice; SetProducts sends one even for an equal list.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Notify();
}

void DLCProductCatalogue::Subscribe(CXMessageTarget* subscriber)
{
    if (subscriber && std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
        m_subscribers.push_back(subscriber);
}

void DLCProductCatalogue::Unsubscribe(CXMessageTarget* subscriber)
{
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), subscriber), m_subscribers.end());
}

void DLCProductCatalogue::Notify()
{
    // A subscriber may unsubscribe while it is told.
    const std::vector<CXMessageTarget*> subscribers = m_subscribers;
    for (CXMessageTarget* subscriber : subscribers) {
        // Skips a subscriber removed earlier in this round, whose pointer may be dead. One added
        // meanwhile waits for the next notice.
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
            continue;
        CXResult result = CXResultNotHandled;
        subscriber->HandleMessage(result, CXMessage(kUpdatedMessage, this));
    }
}
