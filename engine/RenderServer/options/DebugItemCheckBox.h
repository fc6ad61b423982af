#pragma once

#include "options/DebugItemPlugin.h"

#include <atomic>

namespace E2 {

// A debug switch bound to a flag of its owner's (which outlives the item);
// a panel may set it while a render thread reads it.
class DebugItemCheckBox : public DebugItemPlugin
{
public:
    DebugItemCheckBox(const Zel::PString& name, std::atomic<bool>* value);
    virtual void SetValue(bool value);
    bool GetValue() const { return m_value && m_value->load(); }

private:
    std::atomic<bool>* m_value;
};

} // namespace E2
