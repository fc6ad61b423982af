#pragma once

#include <map>
#include <mutex>

#include "persistence/W2SessionRules.h"

class BehaviorList;

// The worlds' session rules as the world's session files see them: each
// world's rule list is cleared with the world, read and written with the
// session's lists and gives the session's "rule-data" table. Installed in
// the world's service slot by the program.
//
// Lock: one mutex over the map of worlds, held for a lookup or a change only
// (each list is used on its own world's thread).
class BehaviorSessionRules : public W2SessionRules
{
public:
    void Attach(W2WorldState& world, BehaviorList& rules);
    void Detach(W2WorldState& world);

    void Reset(W2WorldState& world) override;
    void Load(W2WorldState& world, CXStream& stream) override;
    void Save(W2WorldState& world, CXStream& stream) override;
    TagContainer GenerateRuleDataTableForSave(W2WorldState& world) override;

private:
    BehaviorList* Find(W2WorldState& world);

    std::mutex m_mutex;
    std::map<const W2WorldState*, BehaviorList*> m_lists;
};
