/*
 * Builds a binding that has no keys yet, so HasKey answers false until the table adds some.
 */
#include "keys/KeyBinding.h"

#include <utility>

KeyBinding::KeyBinding(const Zel::PString& event, KeyBindingHandler handler, uint64_t userValue, uint32_t contexts)
    : m_event(event), m_handler(std::move(handler)), m_userValue(userValue), m_contexts(contexts)
{
}

bool KeyBinding::HasKey(const KeyEventRecord& event) const
{
    for (uint32_t i = 0; i < m_keyCount; ++i)
        if (m_keys[i] == event)
            return true;
    return false;
}
