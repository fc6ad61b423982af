#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/TagContainer.h"
#include "items/WorldList.h"
#include "kuid/KUID.h"
#include "rules/BehaviorHost.h"

class CXStream;
class ScenarioBehavior;
class ScenarioBehaviorTemplate;

// A session's rules: a world list (class 0, flags 7) of ScenarioBehavior
// items that also keeps them in a sequence (each rule's order index, 0, 1,
// 2 ... in a consistent list) and a tree by indentation (a rule's
// descendants follow it with a larger indent). Every lookup scans the slots;
// rule lists are short.
//
// While the route editor edits a template, a list of its own holds the
// template edit root (the parent of its top-level rules) and its members.
//
// World thread only; no lock.
class BehaviorList : public WorldList
{
public:
    BehaviorList(BehaviorHost& host, W2WorldState* owner = nullptr);
    ~BehaviorList() override;

    BehaviorHost& GetHost() const { return m_host; }

    // Navigation by order index; none for a rule of another list.
    ScenarioBehavior* FindRuleAt(uint32_t index) const;
    ScenarioBehavior* GetFirstRule() const { return FindRuleAt(0); }
    ScenarioBehavior* GetLastRule() const;
    ScenarioBehavior* GetNextRule(const ScenarioBehavior* rule) const;
    ScenarioBehavior* GetPreviousRule(const ScenarioBehavior* rule) const;
    ScenarioBehavior* GetParent(const ScenarioBehavior* rule) const;
    ScenarioBehavior* GetNextSibling(const ScenarioBehavior* rule) const;
    ScenarioBehavior* GetPreviousSibling(const ScenarioBehavior* rule) const;
    // Of none: the top-level rules.
    std::vector<ScenarioBehavior*> GetChildren(const ScenarioBehavior* rule) const;
    // Of none (or the edit root): every rule in order.
    std::vector<ScenarioBehavior*> GetDescendants(const ScenarioBehavior* rule) const;
    uint32_t CountDescendants(const ScenarioBehavior* rule) const;
    // Same user id and content id (the version is not compared).
    bool HasRuleOfAsset(const KUID& asset) const;
    // Rules in slot (item id) order, and in order of their indices.
    std::vector<ScenarioBehavior*> GetRulesInSlotOrder() const;
    std::vector<ScenarioBehavior*> GetRulesInOrder() const;
    uint32_t CountTemplateMembersBefore(uint32_t index) const;

    // A rule of the asset at the end of the sequence (null: no behavior, or
    // its script could not take the properties; the latter is logged).
    ScenarioBehavior* AddBehavior(const KUID& asset, const TagContainer* properties = nullptr);
    void AddDefaultRules();
    void Clear();
    bool RenumberRules();
    // Deletes rules without an index or with a repeated one and, when the
    // indices leave a gap, renumbers; a repaired list shows a warning.
    void ValidateRuleIndices(bool fix);
    // Pauses or resumes the direct children of the rule (none: the top level);
    // false when there was none.
    bool PauseRules(bool pause, const ScenarioBehavior* rule = nullptr);
    // The world's delayed initialisation of every rule not yet initialised.
    void InitialiseScripts();

    // Persistence: the list stream (templates expand after it is read), and
    // the per-rule session properties stored under "rule-data".
    void LoadRules(CXStream& stream);
    void SaveRules(CXStream& stream);
    TagContainer& GenerateRuleDataTableForSave(TagContainer& table);

    // Template editing: a root without asset over copies of the rules (their
    // indents moved so the shallowest is 0), or over the members an existing
    // template's asset names.
    void CreateTemplateFromRules(const std::vector<ScenarioBehavior*>& rules);
    void EditTemplate(ScenarioBehaviorTemplate* rule);

    // The template edit root, owned by the list (null: none, as in a session).
    void SetTemplateEditRoot(std::unique_ptr<ScenarioBehaviorTemplate> root);
    ScenarioBehaviorTemplate* GetTemplateEditRoot() const { return m_editRoot.get(); }

    // The list whose stream is being read on this thread, for the rule factories.
    static BehaviorList* GetLoadingList();

    // The default rules of a new session (the last by edition).
    static std::vector<KUID> DefaultRules(int32_t edition);

private:
    BehaviorHost& m_host;
    std::unique_ptr<ScenarioBehaviorTemplate> m_editRoot;
};
