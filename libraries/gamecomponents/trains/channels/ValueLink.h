#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Named value channels join a publisher (a locomotive's "stack" draught, a safety
// valve's flow) to its consumers (emitters, sounds, animations): each side owns a
// link node, nodes of one channel form a group, and a value set on one node
// reaches every node of the group. Groups are changed and values delivered under
// one program-wide lock, since consumers live on other threads.
class ValueLink
{
public:
    explicit ValueLink(float v = 0.0f) : m_value(v), m_accumulated(v) {}
    ~ValueLink();
    ValueLink(const ValueLink&) = delete;
    ValueLink& operator=(const ValueLink&) = delete;

    void Unlink();
    // This node's whole group joins other's; false for null or the same group.
    bool Join(ValueLink* other);
    void Set(float x);

    float GetValue() const;
    float GetAccumulated() const;
    // Starts a new sum at the next Set.
    void ResetAccumulation();
    bool IsAlone() const;
    bool SameGroup(const ValueLink& other) const;

private:
    void UnlinkLocked();

    float m_value;
    float m_accumulated;
    uint64_t m_accumulating = 0;
    ValueLink* m_head = this;
    ValueLink* m_next = nullptr;
};

// A vehicle's channels by name.
class ValueChannelTable
{
public:
    ValueChannelTable() = default;
    ~ValueChannelTable();
    ValueChannelTable(const ValueChannelTable&) = delete;
    ValueChannelTable& operator=(const ValueChannelTable&) = delete;

    void Bind(ValueLink& node, const char* name, uint8_t flag);
    size_t GetCount() const { return m_entries.size(); }
    uint8_t GetFlag(const char* name) const;

private:
    struct Entry
    {
        ValueLink* link;
        std::string name;
        uint8_t flag;
    };
    std::vector<Entry> m_entries;
};
