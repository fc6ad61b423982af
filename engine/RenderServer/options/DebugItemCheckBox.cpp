/*
 * Writes a debug switch through to its owner's atomic flag; without a flag it reads false and
 * ignores writes.
 */
#include "options/DebugItemCheckBox.h"

namespace E2 {

DebugItemCheckBox::DebugItemCheckBox(const Zel::PString& name, std::atomic<bool>* value)
    : DebugItemPlugin(name), m_value(value)
{
    if (DebugItemHost* host = DebugItemHost::GetInstalled())
        host->OfferCheckBox(this, GetValue());
}

void DebugItemCheckBox::SetValue(bool value)
{
    if (m_value)
        m_value->store(value);
}

} // namespace E2
