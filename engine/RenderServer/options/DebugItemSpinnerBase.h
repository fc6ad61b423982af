#pragma once

#include "options/DebugItemPlugin.h"

#include <atomic>
#include <cstdint>

namespace E2 {

// A numeric debug control bound to a counter of its owner's (which outlives
// the item), kept within its range.
class DebugItemSpinnerBase : public DebugItemPlugin
{
public:
    DebugItemSpinnerBase(const Zel::PString& name, std::atomic<int32_t>* value, int32_t minimum, int32_t maximum,
                         int32_t step);
    // Clamped to the range.
    virtual void SetValue(int32_t value);
    int32_t GetValue() const { return m_value ? m_value->load() : 0; }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    int32_t GetStep() const { return m_step; }

private:
    std::atomic<int32_t>* m_value;
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_step;
};

} // namespace E2
