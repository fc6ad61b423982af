#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

// A shared float. Variables linked together form one list and all hold the
// list's value: a set on any of them sets every one, and each keeps the sum
// of the values set since its first. An owner publishes its values (a cycle,
// a speed, a load) through named variables of its group; an effect links its
// own variables to them by name.
//
// One process-wide lock guards every list; reads take no lock (a value may
// change between two reads within one step).
class SPVariable
{
public:
    explicit SPVariable(float value = 0);
    // Leaves its list.
    ~SPVariable();
    SPVariable(const SPVariable&) = delete;
    SPVariable& operator=(const SPVariable&) = delete;

    float Get() const { return m_value.load(std::memory_order_relaxed); }
    float GetAccumulated() const;
    void Set(float value);
    // Leaves its list, joins the other's and takes its value; nothing when
    // both are in one list already.
    void LinkTo(SPVariable& other);
    void Unlink();
    bool IsLinkedTo(const SPVariable& other) const;

private:
    void UnlinkLocked();

    std::atomic<float> m_value;
    float m_accumulated = 0;
    bool m_hasAccumulated = false;
    SPVariable* m_head;
    SPVariable* m_next = nullptr;
};

// The named variables an owner publishes.
class SPVariableGroup
{
public:
    // Links the variable to the group's variable of that name; a missing
    // name is added, linked to the given variable and keeping its value.
    void Bind(SPVariable& variable, const std::string& name);
    // Null when the name is missing.
    SPVariable* Find(const std::string& name);

private:
    std::map<std::string, std::unique_ptr<SPVariable>> m_named;
};
