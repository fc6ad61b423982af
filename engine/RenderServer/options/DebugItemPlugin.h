#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

class DebugItemCheckBox;
class DebugItemSpinnerBase;

// A named debug control bound to a value of the render server's. On
// construction an item offers itself to the debug-item host when one is
// installed (a debug panel would show it); the server installs none, so the
// items keep only their binding.
class DebugItemPlugin
{
public:
    virtual ~DebugItemPlugin() = default;
    const Zel::PString& GetName() const { return m_name; }

protected:
    explicit DebugItemPlugin(const Zel::PString& name) : m_name(name) {}

private:
    Zel::PString m_name;
};

// What shows the items. Installed before the items it should hear of; the
// host must outlive its installation.
class DebugItemHost
{
public:
    virtual ~DebugItemHost() = default;
    virtual void OfferCheckBox(DebugItemCheckBox* item, bool value) = 0;
    virtual void OfferSpinner(DebugItemSpinnerBase* item, int32_t value, int32_t minimum, int32_t maximum,
                              int32_t step) = 0;

    // Null uninstalls.
    static void Install(DebugItemHost* host);
    static DebugItemHost* GetInstalled();
};

} // namespace E2
