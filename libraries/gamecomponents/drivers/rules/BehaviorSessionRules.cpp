/*
 * Maps each world to its rule list and passes the session's reset, load, save and table requests
 * on to it; a world with no list attached is left alone and gives an empty table.
 */
#include "rules/BehaviorSessionRules.h"

#include "rules/BehaviorList.h"

void BehaviorSessionRules::Attach(W2WorldState& world, BehaviorList& rules)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lists[&world] = &rules;
}

// The map holds plain pointers and owns no list, so a list has to be detached before it is
// destroyed.
void BehaviorSessionRules::Detach(W2WorldState& world)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lists.erase(&world);
}

BehaviorList* BehaviorSessionRules::Find(W2WorldState& world)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    const auto it = m_lists.find(&world);
    return it == m_lists.end() ? nullptr : it->second;
}

void BehaviorSessionRules::Reset(W2WorldState& world)
{
    if (BehaviorList* list = Find(world))
        list->Clear();
}

void BehaviorSessionRules::Load(W2WorldState& world, CXStream& stream)
{
    if (BehaviorList* list = Find(world)) {
        // Rules already in the list go first, so the stream's rules replace them.
        list->Clear();
        list->LoadRules(stream);
    }
}

void BehaviorSessionRules::Save(W2WorldState& world, CXStream& stream)
{
    if (BehaviorList* list = Find(world))
        list->SaveRules(stream);
}

TagContainer BehaviorSessionRules::GenerateRuleDataTableForSave(W2WorldState& world)
{
    TagContainer table = TagContainer::MakeNew();
    if (BehaviorList* list = Find(world))
        list->GenerateRuleDataTableForSave(table);
    return table;
}
