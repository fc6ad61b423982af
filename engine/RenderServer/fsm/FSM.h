#pragma once

#include <cstdint>

// The one table-driven state machine that the render server's objects drive
// their life with. Owner supplies its table through a builder; inputs come in
// only through DoInput. Nothing here locks: each owner serialises its inputs.
namespace FSMMarkers {
// A handler is a plain function of (owner, argument) giving the input's result.
using Handler = bool (*)(void* owner, void* argument);
// Marker handlers, recognised by identity in the handler slot and callable
// like any other.
bool ReturnTrue(void* owner, void* argument);
bool DoNothingReturnFalse(void* owner, void* argument);
// Where the two error texts go; empty (null) in this system.
using ReportHook = void (*)(const char* text, int32_t state, int32_t input);
void SetReportHook(ReportHook hook);
void Report(const char* text, int32_t state, int32_t input);
} // namespace FSMMarkers

template <typename Owner, int32_t States, int32_t Inputs>
class FSM
{
public:
    // Handlers take the owner as void* (one signature for every machine, so
    // the markers are real handlers); they cast it back themselves.
    using Handler = FSMMarkers::Handler;

    struct Transition
    {
        int32_t state;
        int32_t input;
        int32_t next;
        Handler action;
        Handler handler;
    };

    // Every entry stays in its state and calls the default handler until the
    // builder (called last) overwrites it.
    FSM(int32_t initialState, Owner* owner, Handler defaultHandler, void (*builder)(FSM&) = nullptr)
        : m_owner(owner), m_state(initialState)
    {
        for (int32_t s = 0; s < States; ++s)
            for (int32_t i = 0; i < Inputs; ++i)
                m_table[s][i] = Transition{s, i, s, nullptr, defaultHandler};
        if (builder)
            builder(*this);
    }

    void Set(int32_t state, int32_t input, int32_t next, Handler action, Handler handler = nullptr)
    {
        m_table[state][input] = Transition{state, input, next, action, handler};
    }
    const Transition& Entry(int32_t state, int32_t input) const { return m_table[state][input]; }

    // The state moves to the entry's next before the handler runs, so the
    // handler sees the new state and may feed further inputs; a false result
    // never moves it back.
    bool DoInput(int32_t input, void* argument)
    {
        const Transition& entry = m_table[m_state][input];
        const int32_t from = m_state;
        if (IsMarker(entry.handler, &FSMMarkers::ReturnTrue)) {
            m_state = entry.next;
            return true;
        }
        if (IsMarker(entry.handler, &FSMMarkers::DoNothingReturnFalse)) {
            FSMMarkers::Report("DoInput: FSM error defined", from, input);
            m_state = entry.next;
            return false;
        }
        if (!entry.action && !entry.handler) {
            FSMMarkers::Report("CheckFunctions: No action defined", from, input);
            m_state = entry.next;
            return false;
        }
        m_state = entry.next;
        const Handler call = entry.action ? entry.action : entry.handler;
        return call(m_owner, argument);
    }

    int32_t State() const { return m_state; }
    Owner* GetOwner() const { return m_owner; }

private:
    static bool IsMarker(Handler h, Handler marker) { return h == marker; }

    Owner* m_owner;
    int32_t m_state;
    Transition m_table[States][Inputs];
};
