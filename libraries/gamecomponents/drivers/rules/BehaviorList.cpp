/*
 * Keeps a session's rules as one sequence of order indices with an indent per rule, and works out
 * parents, siblings and children by walking that sequence instead of storing links. Navigation
 * goes from one index to the next through FindRuleAt and ends at the first index no rule has, so
 * code that edits the list has to keep the indices dense. Loading publishes the list to the rule
 * factories through a thread-local pointer, then sets up the scripts, then expands templates.
 * Template editing uses the same structure with m_editRoot in place of null as the parent of
 * top-level rules.
 */
#include "rules/BehaviorList.h"

#include <algorithm>
#include <set>

#include "log/ZelLogChannel.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"

namespace BehaviorListLocal {

// One pointer per thread, so lists read on different threads at the same time do not see each
// other. It is null outside LoadRules.
thread_local BehaviorList* t_loadingList = nullptr;

// Sets the loading list for the rule factories while one stream is read.
struct LoadingScope
{
    // The outer list is remembered, so a nested read gives it back on leaving, also when an
    // exception unwinds the read.
    explicit LoadingScope(BehaviorList* list) : previous(t_loadingList) { t_loadingList = list; }
    ~LoadingScope() { t_loadingList = previous; }
    BehaviorList* previous;
};

// Only the user and content ids go into the text, so two versions of one asset read the same.
std::string KUIDText(const KUID& k)
{
    return "<kuid:" + std::to_string(k.userId) + ":" + std::to_string(k.contentId) + ">";
}

} // namespace BehaviorListLocal

BehaviorList::BehaviorList(BehaviorHost& host, W2WorldState* owner) : WorldList(owner, 7, 0), m_host(host) {}

BehaviorList::~BehaviorList()
{
    // The rules go before the edit root, because EditTemplate hands its members a reference to
    // that root.
    RemoveAll();
    m_editRoot.reset();
}

BehaviorList* BehaviorList::GetLoadingList()
{
    return BehaviorListLocal::t_loadingList;
}

std::vector<KUID> BehaviorList::DefaultRules(int32_t edition)
{
    return {KUID(-16, 2025, 127),    KUID(-3, 10057, 127),    KUID(60850, 89003, 0),
            KUID(401543, 1184, 0),   KUID(401543, 1180, 0),
            edition == 0 ? KUID(-3, 10206, 127) : KUID(30501, 110101, 0)};
}

// The result is a snapshot, so callers may delete rules or change their indices while looping over
// it. Items that are not ScenarioBehavior objects are left out.
std::vector<ScenarioBehavior*> BehaviorList::GetRulesInSlotOrder() const
{
    std::vector<ScenarioBehavior*> rules;
    ForEach([&rules](WorldListItem* item) {
        if (auto* rule = dynamic_cast<ScenarioBehavior*>(item))
            rules.push_back(rule);
    });
    return rules;
}

std::vector<ScenarioBehavior*> BehaviorList::GetRulesInOrder() const
{
    std::vector<ScenarioBehavior*> rules = GetRulesInSlotOrder();
    // A stable sort leaves rules with equal indices in slot order, so RenumberRules gives
    // duplicates a predictable sequence.
    std::stable_sort(rules.begin(), rules.end(), [](const ScenarioBehavior* a, const ScenarioBehavior* b) {
        return a->GetOrderIndex() < b->GetOrderIndex();
    });
    return rules;
}

ScenarioBehavior* BehaviorList::FindRuleAt(uint32_t index) const
{
    ScenarioBehavior* found = nullptr;
    ForEach([&](WorldListItem* item) {
        auto* rule = dynamic_cast<ScenarioBehavior*>(item);
        // The scan runs on after a match, so the test of found makes the first rule in slot order
        // win when an index is repeated.
        if (!found && rule && rule->GetOrderIndex() == index)
            found = rule;
    });
    return found;
}

// Looks for the highest index instead of counting rules, so a gap does not mislead it: indices 0,
// 1 and 4 give the rule at 4. Null when no rule has an index.
ScenarioBehavior* BehaviorList::GetLastRule() const
{
    ScenarioBehavior* last = nullptr;
    for (ScenarioBehavior* r : GetRulesInSlotOrder())
        if (r->GetOrderIndex() != ScenarioBehavior::kNoIndex && (!last || r->GetOrderIndex() > last->GetOrderIndex()))
            last = r;
    return last;
}

ScenarioBehavior* BehaviorList::GetNextRule(const ScenarioBehavior* rule) const
{
    if (!rule || rule->GetList() != this || rule->GetOrderIndex() == ScenarioBehavior::kNoIndex)
        return nullptr;
    return FindRuleAt(rule->GetOrderIndex() + 1);
}

ScenarioBehavior* BehaviorList::GetPreviousRule(const ScenarioBehavior* rule) const
{
    // Index 0 is refused before the subtraction below, which is unsigned and would wrap round to
    // the largest value.
    if (!rule || rule->GetList() != this || rule->GetOrderIndex() == 0 ||
        rule->GetOrderIndex() == ScenarioBehavior::kNoIndex)
        return nullptr;
    return FindRuleAt(rule->GetOrderIndex() - 1);
}

ScenarioBehavior* BehaviorList::GetParent(const ScenarioBehavior* rule) const
{
    ScenarioBehavior* root = m_editRoot.get();
    if (!rule || rule == root)
        return nullptr;
    if (rule->GetIndent() == 0)
        return root;
    // The nearest earlier rule with a smaller indent is the parent. With indents 0, 1, 2, 1 the
    // rule at index 3 passes those at 2 and 1 and stops at 0.
    for (const ScenarioBehavior* r = GetPreviousRule(rule); r; r = GetPreviousRule(r))
        if (r->GetIndent() < rule->GetIndent())
            return const_cast<ScenarioBehavior*>(r);
    return root;
}

ScenarioBehavior* BehaviorList::GetNextSibling(const ScenarioBehavior* rule) const
{
    for (ScenarioBehavior* r = GetNextRule(rule); r; r = GetNextRule(r)) {
        // A shallower rule ends the parent's block, while deeper ones are only passed over. With
        // indents 1, 2, 1, 0 the rule at index 0 finds the one at 2, and the rule at 2 finds none.
        if (r->GetIndent() < rule->GetIndent())
            return nullptr;
        if (r->GetIndent() == rule->GetIndent())
            return r;
    }
    return nullptr;
}

ScenarioBehavior* BehaviorList::GetPreviousSibling(const ScenarioBehavior* rule) const
{
    for (ScenarioBehavior* r = GetPreviousRule(rule); r; r = GetPreviousRule(r)) {
        if (r->GetIndent() < rule->GetIndent())
            return nullptr;
        if (r->GetIndent() == rule->GetIndent())
            return r;
    }
    return nullptr;
}

std::vector<ScenarioBehavior*> BehaviorList::GetChildren(const ScenarioBehavior* rule) const
{
    std::vector<ScenarioBehavior*> children;
    if (rule && rule == m_editRoot.get())
        rule = nullptr;
    if (rule && rule->GetList() != this)
        return children;
    // A base of -1 lets indent 0 count as deeper, so null and the edit root both give the
    // top-level rules.
    const int32_t base = rule ? rule->GetIndent() : -1;
    ScenarioBehavior* r = rule ? GetNextRule(rule) : GetFirstRule();
    // Each child's own descendants are skipped before the next child is taken. For indents 0, 1,
    // 2, 1, 0 the children of the rule at index 0 are those at 1 and 3, and the rule at 4 ends the
    // walk.
    while (r && r->GetIndent() > base) {
        children.push_back(r);
        const int32_t childIndent = r->GetIndent();
        r = GetNextRule(r);
        while (r && r->GetIndent() > childIndent)
            r = GetNextRule(r);
    }
    return children;
}

std::vector<ScenarioBehavior*> BehaviorList::GetDescendants(const ScenarioBehavior* rule) const
{
    std::vector<ScenarioBehavior*> out;
    if (!rule || rule == m_editRoot.get()) {
        for (ScenarioBehavior* r = GetFirstRule(); r; r = GetNextRule(r))
            out.push_back(r);
        return out;
    }
    if (rule->GetList() != this)
        return out;
    for (ScenarioBehavior* r = GetNextRule(rule); r && r->GetIndent() > rule->GetIndent(); r = GetNextRule(r))
        out.push_back(r);
    return out;
}

// Null counts as 0 here, although GetDescendants answers null with every rule.
uint32_t BehaviorList::CountDescendants(const ScenarioBehavior* rule) const
{
    if (!rule || rule->GetList() != this)
        return 0;
    return uint32_t(GetDescendants(rule).size());
}

bool BehaviorList::HasRuleOfAsset(const KUID& asset) const
{
    for (ScenarioBehavior* r : GetRulesInSlotOrder())
        if (r->GetAssetKUID().userId == asset.userId && r->GetAssetKUID().contentId == asset.contentId)
            return true;
    return false;
}

uint32_t BehaviorList::CountTemplateMembersBefore(uint32_t index) const
{
    uint32_t n = 0;
    for (ScenarioBehavior* r : GetRulesInSlotOrder())
        if (r->GetOrderIndex() < index && r->IsTemplateMember())
            ++n;
    return n;
}

// The rule gets its script and properties before it joins the list, so a failure up to then just
// destroys it and leaves the sequence as it was. The unique_ptr is released only once Add has
// succeeded. An empty list gives index 0; a last index of 4 gives 5.
ScenarioBehavior* BehaviorList::AddBehavior(const KUID& asset, const TagContainer* properties)
{
    std::string name;
    if (asset.IsNull() || !m_host.GetBehaviorSpec(asset, name))
        return nullptr;
    const TagContainer soup = properties ? *properties : TagContainer::MakeNew();
    auto rule = std::make_unique<ScenarioBehavior>(*this, asset);
    const ScenarioBehavior* last = GetLastRule();
    rule->SetOrderIndex(last ? last->GetOrderIndex() + 1 : 0);
    if (m_editRoot)
        rule->SetTemplateMember(true);
    rule->InitialiseScript();
    if (!rule->GetScript() || !rule->GetScript()->SetProperties(soup)) {
        Zel::LogWarning("BehaviorList::AddBehavior> Could not call ScenarioBehavior.SetProperties(Soup) on behavior %s \"%s\"",
                        BehaviorListLocal::KUIDText(asset).c_str(), name.c_str());
        return nullptr;
    }
    if (Add(rule.get(), kModeEven) == kWorldNoId)
        return nullptr;
    return rule.release();
}

void BehaviorList::AddDefaultRules()
{
    // A default whose asset is no behavior adds nothing, and the next one takes the index it would
    // have had.
    for (const KUID& k : DefaultRules(m_host.GetEdition()))
        AddBehavior(k);
}

void BehaviorList::Clear()
{
    RemoveAll();
    m_editRoot.reset();
}

// Closes gaps and separates duplicates without changing the relative order: indices 0, 2, 2, 5
// become 0, 1, 2, 3. The answer tells whether an index was changed.
bool BehaviorList::RenumberRules()
{
    bool changed = false;
    uint32_t next = 0;
    for (ScenarioBehavior* r : GetRulesInOrder()) {
        if (r->GetOrderIndex() != next) {
            r->SetOrderIndex(next);
            changed = true;
        }
        ++next;
    }
    return changed;
}

// Of several rules with one index, the first in slot order stays. For indices 0, 1, 1, 3 the
// second 1 is deleted, index 2 is then found missing, and renumbering gives 0, 1, 2. With fix
// false nothing is changed and no warning is shown.
void BehaviorList::ValidateRuleIndices(bool fix)
{
    bool repaired = false;
    std::set<uint32_t> seen;
    for (ScenarioBehavior* r : GetRulesInSlotOrder()) {
        const uint32_t index = r->GetOrderIndex();
        if (index == ScenarioBehavior::kNoIndex) {
            if (fix)
                delete r;
            continue;
        }
        if (seen.count(index)) {
            if (fix) {
                delete r;
                repaired = true;
            }
            continue;
        }
        seen.insert(index);
    }
    // Every index from 0 to n - 1 must be there: navigation stops at a gap.
    const uint32_t n = uint32_t(GetRulesInSlotOrder().size());
    for (uint32_t i = 0; n >= 2 && i < n; ++i) {
        if (FindRuleAt(i))
            continue;
        // One renumbering closes every gap, so the search ends at the first.
        if (fix && RenumberRules())
            repaired = true;
        break;
    }
    if (repaired)
        m_host.ShowWarning("$rules_fixed_invalid_indices");
}

void BehaviorList::InitialiseScripts()
{
    for (ScenarioBehavior* r : GetRulesInSlotOrder())
        r->InitialiseScript();
}

bool BehaviorList::PauseRules(bool pause, const ScenarioBehavior* rule)
{
    // Scripts are set up first, since a rule may not have been initialised yet when it is told to
    // pause.
    InitialiseScripts();
    const std::vector<ScenarioBehavior*> children = GetChildren(rule);
    for (ScenarioBehavior* r : children)
        r->Pause(pause);
    return !children.empty();
}

void BehaviorList::LoadRules(CXStream& stream)
{
    {
        // The scope covers the read alone, so GetLoadingList is back to its earlier value before
        // scripts run or templates expand.
        BehaviorListLocal::LoadingScope scope(this);
        WorldList::Load(stream, true, 0);
    }
    InitialiseScripts();
    // Each index is looked up afresh instead of from a snapshot, so rules that an expansion places
    // further on in the sequence are reached too.
    for (uint32_t i = 0;; ++i) {
        ScenarioBehavior* r = FindRuleAt(i);
        if (!r)
            break;
        if (r->IsTemplate())
            static_cast<ScenarioBehaviorTemplate*>(r)->ExpandRules();
    }
}

void BehaviorList::SaveRules(CXStream& stream)
{
    SaveItems(stream, 1, 0xFFFFFFFF);
}

// A rule without a spec or script instance is passed over, and one whose script call fails is
// logged and skipped, so a single bad rule does not stop the others from being stored.
TagContainer& BehaviorList::GenerateRuleDataTableForSave(TagContainer& table)
{
    for (ScenarioBehavior* r : GetRulesInSlotOrder()) {
        if (!r->HasSpec() || !r->HasScriptInstance())
            continue;
        TagContainer properties;
        if (!r->GetScript()->GetSessionProperties(properties)) {
            Zel::LogWarning("BehaviorList::GenerateRuleDataTableForSave> could not retrieve rule-data for %s",
                            BehaviorListLocal::KUIDText(r->GetAssetKUID()).c_str());
            continue;
        }
        if (properties.IsNull())
            continue;
        table.SetSoup(Zel::PString(BehaviorListLocal::KUIDText(r->GetAssetKUID()).c_str()), properties);
    }
    return table;
}

void BehaviorList::SetTemplateEditRoot(std::unique_ptr<ScenarioBehaviorTemplate> root)
{
    m_editRoot = std::move(root);
}

// The source rules must belong to another list, because this one is cleared before they are read.
void BehaviorList::CreateTemplateFromRules(const std::vector<ScenarioBehavior*>& rules)
{
    Clear();
    auto root = std::make_unique<ScenarioBehaviorTemplate>(*this, KUID::Null());
    root->SetExpanded(true);
    m_editRoot = std::move(root);
    int32_t least = 0;
    // The first rule seeds the minimum; starting from 0 would hide that all are deeper. Indents 2,
    // 3, 2 give 2, and the copies end up at 0, 1, 0.
    for (size_t k = 0; k < rules.size(); ++k)
        least = k == 0 ? rules[k]->GetIndent() : std::min(least, rules[k]->GetIndent());
    for (size_t k = 0; k < rules.size(); ++k) {
        ScenarioBehavior* source = rules[k];
        if (!source->HasSpec())
            continue;
        auto* copy = new ScenarioBehavior(*this, source->GetAssetKUID());
        copy->SetOrderIndex(uint32_t(k));
        copy->SetTemplateMember(true);
        if (Add(copy, kModeEven) == kWorldNoId) {
            delete copy;
            continue;
        }
        copy->InitialiseScript();
        copy->SetPropertiesSoup(source->GetPropertiesSoup());
        // The shift applies to the indent the copy has once its properties are set, so it has to
        // come after SetPropertiesSoup.
        copy->SetIndent(copy->GetIndent() - least);
    }
}

// The rule is read after Clear, so it must not be an item of this list. Null starts a root without
// an asset.
void BehaviorList::EditTemplate(ScenarioBehaviorTemplate* rule)
{
    Clear();
    auto root = std::make_unique<ScenarioBehaviorTemplate>(*this, rule ? rule->GetAssetKUID() : KUID::Null());
    if (rule)
        root->SetPropertiesSoup(rule->GetPropertiesSoup());
    root->SetExpanded(true);
    // Moving the unique_ptr leaves the object where it is, so this reference stays valid for the
    // members' bindings.
    ScenarioBehaviorTemplate& edited = *root;
    m_editRoot = std::move(root);
    if (!edited.HasTemplateSpec())
        return;
    TagContainer config;
    std::string name, description;
    m_host.GetTemplateSpec(edited.GetAssetKUID(), config, name, description);
    const TagContainer table = config.GetSoup(Zel::PString("rule-properties"));
    // Entries are tagged "0", "1", "2" and so on, and the first missing number ends the table. An
    // entry whose asset is no behavior is skipped.
    for (uint32_t i = 0;; ++i) {
        const Zel::PString tag(std::to_string(i).c_str());
        if (!table.HasTag(tag))
            break;
        const TagContainer entry = table.GetSoup(tag);
        const KUID kuid = entry.GetAsKUID(Zel::PString("kuid"), KUID::Null());
        std::string ruleName;
        if (kuid.IsNull() || !m_host.GetBehaviorSpec(kuid, ruleName))
            continue;
        auto* member = new ScenarioBehavior(*this, kuid);
        member->SetOrderIndex(i);
        member->SetIndent(entry.GetInt(Zel::PString("indent"), 0));
        member->SetTemplateMember(true);
        if (Add(member, kModeEven) == kWorldNoId) {
            delete member;
            continue;
        }
        member->InitialiseScript();
        member->SetPendingProperties(entry.GetSoup(Zel::PString("data")));
        member->SetTemplateBindings(edited, entry.GetSoup(Zel::PString("rule-template-bindings")));
    }
}
