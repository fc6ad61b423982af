/*
 * Joins link nodes into groups and delivers each value to the whole group. A group is a singly
 * linked list in which every node also points at the head, so any node can reach all the others
 * and a group test is one pointer comparison. The table owns one extra node per name, which keeps
 * a channel findable as its users come and go.
 */
#include "channels/ValueLink.h"

#include <mutex>

namespace {

std::mutex& ChannelLock()
{
    static std::mutex* lock = new std::mutex; // outlives every static owner of a link
    return *lock;
}

} // namespace

ValueLink::~ValueLink()
{
    Unlink();
}

// The caller must hold the channel lock, which is not recursive. When the head leaves, the next
// node becomes head and every remaining node is pointed at it; otherwise the predecessor is found
// by walking from the head.
void ValueLink::UnlinkLocked()
{
    if (m_head == this) {
        ValueLink* first = m_next;
        if (first) {
            for (ValueLink* n = first; n; n = n->m_next)
                n->m_head = first;
        }
    } else {
        ValueLink* p = m_head;
        while (p && p->m_next != this)
            p = p->m_next;
        if (p)
            p->m_next = m_next;
    }
    m_head = this;
    m_next = nullptr;
}

void ValueLink::Unlink()
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    UnlinkLocked();
}

bool ValueLink::Join(ValueLink* other)
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    if (!other || other->m_head == m_head)
        return false;
    // Take every node of this group out, then insert each after the other head.
    ValueLink* n = m_head;
    // Collected first because inserting a node overwrites its m_next. A, B joining H, X gives H,
    // B, A, X.
    std::vector<ValueLink*> members;
    for (; n; n = n->m_next)
        members.push_back(n);
    ValueLink* head = other->m_head;
    for (ValueLink* m : members) {
        m->m_head = head;
        m->m_next = head->m_next;
        head->m_next = m;
    }
    m_value = other->m_value;
    m_accumulated = other->m_accumulated;
    m_accumulating = 0;
    return true;
}

void ValueLink::Set(float x)
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    // The flag of the node being set decides for the whole group: Set(2) then Set(3) accumulates
    // 5, and after a reset on that node Set(4) starts again at 4.
    const bool accumulating = m_accumulating != 0;
    for (ValueLink* n = m_head; n; n = n->m_next) {
        n->m_value = x;
        if (accumulating) {
            n->m_accumulated += x;
        } else {
            n->m_accumulated = x;
            n->m_accumulating = 1;
        }
    }
}

float ValueLink::GetValue() const
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    return m_value;
}

float ValueLink::GetAccumulated() const
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    return m_accumulated;
}

void ValueLink::ResetAccumulation()
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    m_accumulating = 0;
}

bool ValueLink::IsAlone() const
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    return m_head == this && m_next == nullptr;
}

bool ValueLink::SameGroup(const ValueLink& other) const
{
    std::lock_guard<std::mutex> hold(ChannelLock());
    return m_head == other.m_head;
}

ValueChannelTable::~ValueChannelTable()
{
    // Each link's destructor takes it out of its group, so the users' nodes stay joined to each
    // other.
    for (Entry& e : m_entries)
        delete e.link;
}

void ValueChannelTable::Bind(ValueLink& node, const char* name, uint8_t flag)
{
    for (Entry& e : m_entries) {
        if (e.name == name) {
            e.flag = e.link->IsAlone() ? uint8_t(e.flag | flag) : flag;
            node.Join(e.link);
            return;
        }
    }
    // The table keeps its own node of the channel, so consumers bound before the
    // publisher share one group with it.
    Entry entry{new ValueLink(0.0f), name, flag};
    entry.link->Join(&node);
    m_entries.push_back(entry);
}

uint8_t ValueChannelTable::GetFlag(const char* name) const
{
    for (const Entry& e : m_entries)
        if (e.name == name)
            return e.flag;
    // An unknown name reads the same as a flag of 0.
    return 0;
}
