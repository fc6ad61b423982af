#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/TagContainer.h"
#include "items/WorldListItem.h"
#include "kuid/KUID.h"
#include "rules/BehaviorHost.h"

class BehaviorList;
class CXStream;
class ScenarioBehaviorTemplate;

// One session rule: a world item standing for one "behavior" asset whose
// script does the rule's work. The rule keeps what the engine must know
// itself (its place and depth in the rule list, template membership, its
// configured properties) and forwards the rest to its script.
//
// Stream form (version 6, little-endian): i32 version, i32 length of what
// follows, u8 template member, u8 created while driving, u8 expanded, i32
// saved order index, string (always empty), string name, i32 indent, the
// properties as a "BCS$" container file. Versions 0 to 6 are read.
//
// World thread only; no lock.
class ScenarioBehavior : public WorldListItem
{
public:
    static constexpr uint32_t kClassId = 0x42485652; // 'BHVR'
    static constexpr int32_t kRecordVersion = 6;
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;
    static constexpr uint32_t kCategoryMask = 17;

    // asset: the null KUID for a rule without spec.
    ScenarioBehavior(BehaviorList& list, const KUID& asset);
    ~ScenarioBehavior() override;

    uint32_t GetClassId() const override { return kClassId; }
    uint32_t GetCategoryMask() const override;
    KUID GetAssetKUID() const override { return m_asset; }
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;
    // The rule's asset and what its script says it needs (the mask is not read).
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // The objects the rule's script requires, appended to the list (the caller
    // owns a reference to each); nothing without a script instance.
    void CollectRequirements(std::vector<uint64_t>& requirements);

    // The world's delayed initialisation of the rule: its script instance
    // made and initialised, then the pending properties handed over.
    void InitialiseScript();
    bool HasScriptInstance() const { return m_script != nullptr; }
    BehaviorScript* GetScript() const { return m_script.get(); }
    bool HasSpec() const { return m_hasSpec; }
    // Given to the script at once when it runs, else after its Init.
    void SetPendingProperties(const TagContainer& properties);

    // {"indent", "properties"} and back.
    virtual TagContainer GetPropertiesSoup();
    virtual void SetPropertiesSoup(const TagContainer& soup);
    virtual std::string GetDescription();
    virtual bool IsCorrectlyConfigured();
    int32_t GetStateFlags();
    std::string GetChildRelationshipIcon();
    bool HasChildren();
    void Pause(bool pause);

    const std::string& GetName() const { return m_name; }
    // The name the user gave the rule; it is kept in the rule's record.
    void SetName(const std::string& name) { m_name = name; }
    int32_t GetIndent() const { return m_indent; }
    void SetIndent(int32_t indent) { m_indent = indent; }
    uint32_t GetOrderIndex() const { return m_orderIndex; }
    void SetOrderIndex(uint32_t index) { m_orderIndex = index; }
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }
    bool IsTemplate() const { return m_isTemplate; }
    bool IsTemplateMember() const { return m_templateMember; }
    void SetTemplateMember(bool member) { m_templateMember = member; }
    bool WasCreatedWhileDriving() const { return m_createdWhileDriving; }
    BehaviorList& GetOwnerList() const { return m_owner; }

    // Per-rule session strings ("rule-<item id>-<tag>" in the session's
    // tables): set only in the route editor; read with a localised fallback;
    // carried to a rule under another item id through the session data soup
    // {"strings", "local-strings"}; removed with the rule.
    void SetSessionString(const std::string& tag, const std::string& value);
    std::string GetSessionString(const std::string& tag);
    TagContainer SaveSessionStrings();
    void LoadSessionStrings(const TagContainer& soup);
    void RemoveSessionStrings();

    // Template members: the bindings that feed the rule's properties from
    // its template's values.
    void SetTemplateBindings(ScenarioBehaviorTemplate& owner, const TagContainer& bindings);
    TagContainer& GetTemplateBindings() { return m_bindings; }
    void ApplyTemplateValue(const std::string& name, const std::string& type, const std::string& value);
    ScenarioBehaviorTemplate* GetOwningTemplate();
    bool HasUnresolvedBinding();

protected:
    // The record after its first two words, and the properties it read.
    void SaveRecord(CXStream& stream);
    void LoadRecord(CXStream& stream);
    BehaviorHost& Host() const;

    BehaviorList& m_owner;
    KUID m_asset;
    bool m_hasSpec = false;
    std::string m_name;
    int32_t m_indent = 0;
    uint32_t m_orderIndex = kNoIndex;
    bool m_expanded = true;
    bool m_isTemplate = false;
    bool m_createdWhileDriving = false;
    TagContainer m_bindings;
    bool m_templateMember = false;
    std::unique_ptr<BehaviorScript> m_script;
    bool m_scriptMade = false;
    bool m_propertiesPending = false;
    TagContainer m_pendingProperties;
};
