#include "fsm/FSM.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Owner
{
    std::vector<std::string> calls;
    int32_t seenState = -1;
    FSM<Owner, 3, 2>* machine = nullptr;
};

bool Note(void* owner, void* argument)
{
    Owner* o = static_cast<Owner*>(owner);
    o->calls.push_back(static_cast<const char*>(argument));
    o->seenState = o->machine->State();
    return true;
}

bool Refuse(void* owner, void*)
{
    static_cast<Owner*>(owner)->calls.push_back("refused");
    return false;
}

// Input 1 in state 1 feeds input 0 again: it chains from the new state.
bool Chain(void* owner, void*)
{
    Owner* o = static_cast<Owner*>(owner);
    return o->machine->DoInput(0, const_cast<char*>("chained"));
}

void Build(FSM<Owner, 3, 2>& m)
{
    m.Set(0, 0, 1, &Note);
    m.Set(1, 0, 2, nullptr, &Note);
    m.Set(1, 1, 1, &Chain);
    m.Set(2, 0, 0, &Refuse);
    m.Set(2, 1, 0, &FSMMarkers::ReturnTrue);
    m.Set(0, 1, 2, nullptr, &FSMMarkers::ReturnTrue);
}

std::vector<std::string> g_reports;

TEST(FSM, InputsMoveTheStateBeforeTheirHandlersRun)
{
    Owner owner;
    FSM<Owner, 3, 2> machine(0, &owner, &FSMMarkers::DoNothingReturnFalse, &Build);
    owner.machine = &machine;
    EXPECT_TRUE(machine.DoInput(0, const_cast<char*>("first")));
    EXPECT_EQ(machine.State(), 1);
    EXPECT_EQ(owner.seenState, 1);            // the handler saw the new state
    EXPECT_TRUE(machine.DoInput(1, nullptr)); // chains: state 1, input 0 -> 2
    EXPECT_EQ(machine.State(), 2);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"first", "chained"}));
    // A false result leaves the machine in the entry's next state.
    EXPECT_FALSE(machine.DoInput(0, nullptr));
    EXPECT_EQ(machine.State(), 0);
}

TEST(FSM, MarkersInEitherSlotAndUndefinedEntries)
{
    FSMMarkers::SetReportHook([](const char* text, int32_t state, int32_t input) {
        g_reports.push_back(std::string(text) + " " + std::to_string(state) + "," + std::to_string(input));
    });
    Owner owner;
    FSM<Owner, 3, 2> machine(2, &owner, &FSMMarkers::DoNothingReturnFalse, &Build);
    owner.machine = &machine;
    EXPECT_TRUE(machine.DoInput(1, nullptr)); // action ReturnTrue: called like any handler
    EXPECT_EQ(machine.State(), 0);
    EXPECT_TRUE(machine.DoInput(1, nullptr)); // handler ReturnTrue: recognised, not called
    EXPECT_EQ(machine.State(), 2);
    EXPECT_TRUE(owner.calls.empty());

    // A machine with no builder refuses every input without moving.
    FSM<Owner, 3, 2> bare(1, &owner, &FSMMarkers::DoNothingReturnFalse);
    EXPECT_FALSE(bare.DoInput(0, nullptr));
    EXPECT_FALSE(bare.DoInput(1, nullptr));
    EXPECT_EQ(bare.State(), 1);
    // With no handler at all the other text is reported.
    FSM<Owner, 3, 2> empty(0, &owner, nullptr);
    EXPECT_FALSE(empty.DoInput(1, nullptr));
    FSMMarkers::SetReportHook(nullptr);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"DoInput: FSM error defined 1,0", "DoInput: FSM error defined 1,1",
                                                   "CheckFunctions: No action defined 0,1"}));
}

} // namespace
