/*
 * Keeps linked floats in step through singly linked lists in which every node points at its head.
 * Set walks the list from the head, LinkTo and Unlink rewire it, and a group binds variables to
 * its own by name. Every list change happens under one shared lock.
 */
#include "variables/SPVariable.h"

#include <mutex>

namespace spvariable {

std::recursive_mutex& Lock()
{
    // Recursive because Bind holds it while calling LinkTo, which locks again on the same thread.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace spvariable

SPVariable::SPVariable(float value) : m_value(value), m_accumulated(value), m_head(this) {}

SPVariable::~SPVariable()
{
    Unlink();
}

float SPVariable::GetAccumulated() const
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    return m_accumulated;
}

void SPVariable::Set(float value)
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    for (SPVariable* node = m_head; node; node = node->m_next) {
        node->m_value.store(value, std::memory_order_relaxed);
        // The first set replaces the starting value instead of adding to it: a variable made with
        // 2 and set to 3, then 4, has a sum of 7.
        node->m_accumulated = node->m_hasAccumulated ? node->m_accumulated + value : value;
        node->m_hasAccumulated = true;
    }
}

bool SPVariable::IsLinkedTo(const SPVariable& other) const
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    return m_head == other.m_head;
}

void SPVariable::UnlinkLocked()
{
    // The caller holds the lock. When the head leaves, every remaining node needs the new head, or
    // IsLinkedTo and Set would still follow the old one.
    if (m_head == this) {
        // The next node heads what is left.
        SPVariable* rest = m_next;
        for (SPVariable* node = rest; node; node = node->m_next)
            node->m_head = rest;
    } else {
        SPVariable* before = m_head;
        while (before && before->m_next != this)
            before = before->m_next;
        if (before)
            before->m_next = m_next;
    }
    m_head = this;
    m_next = nullptr;
}

void SPVariable::Unlink()
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    UnlinkLocked();
}

void SPVariable::LinkTo(SPVariable& other)
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    if (m_head == other.m_head)
        return;
    UnlinkLocked();
    SPVariable* head = other.m_head;
    m_head = head;
    // Inserting right after the head leaves the other nodes' head pointers valid. The sum is not
    // taken over.
    m_next = head->m_next;
    head->m_next = this;
    m_value.store(other.Get(), std::memory_order_relaxed);
}

void SPVariableGroup::Bind(SPVariable& variable, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    std::unique_ptr<SPVariable>& named = m_named[name];
    if (!named) {
        named = std::make_unique<SPVariable>(variable.Get());
        named->LinkTo(variable);
        return;
    }
    variable.LinkTo(*named);
}

SPVariable* SPVariableGroup::Find(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> hold(spvariable::Lock());
    const auto found = m_named.find(name);
    return found == m_named.end() ? nullptr : found->second.get();
}
