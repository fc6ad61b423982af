/*
 * Offers a counter to the installed host and writes changes through to the owner's atomic.
 */
#include "options/DebugItemSpinnerBase.h"

#include <algorithm>

namespace E2 {

// Reversed bounds are swapped, since std::clamp needs the lower one first: 10 and 2 become 2 to
// 10, and SetValue(15) then stores 10.
DebugItemSpinnerBase::DebugItemSpinnerBase(const Zel::PString& name, std::atomic<int32_t>* value, int32_t minimum,
                                           int32_t maximum, int32_t step)
    : DebugItemPlugin(name), m_value(value), m_minimum(std::min(minimum, maximum)),
      m_maximum(std::max(minimum, maximum)), m_step(step)
{
    if (DebugItemHost* host = DebugItemHost::GetInstalled())
        host->OfferSpinner(this, GetValue(), m_minimum, m_maximum, m_step);
}

void DebugItemSpinnerBase::SetValue(int32_t value)
{
    if (m_value)
        m_value->store(std::clamp(value, m_minimum, m_maximum));
}

} // namespace E2
