#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rules/ScenarioBehavior.h"

// One named value of a template, with the display name and type ("int",
// "float", "string", "list") it is edited as; values are text in every type.
struct TemplateProperty
{
    std::string displayName;
    std::string type;
    std::string value;
};

// Template property names compare as configuration tag names do, without
// regard to case: a template's asset gives them back lower-cased, while the
// bindings of its members keep the text they were made with.
struct TemplatePropertyNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
using TemplatePropertyMap = std::map<std::string, TemplateProperty, TemplatePropertyNameLess>;
bool SameTemplatePropertyName(const std::string& a, const std::string& b);

// A rule template placed in a session: one rule that expands into its member
// rules right after itself, whose properties are fed from the template's
// values through each member's bindings ("rule-template-bindings": soups
// "0", "1", ... of "rule-property" and "template-property").
//
// Stream form: the rule's record, then u32 version 1, u32 count, and count
// pairs of strings (name, value) in name order.
//
// World thread only; no lock.
class ScenarioBehaviorTemplate : public ScenarioBehavior
{
public:
    static constexpr uint32_t kClassId = 0x4248544d; // 'BHTM'
    static constexpr uint32_t kValuesVersion = 1;

    // asset: a behavior-template asset, or the null KUID for one built from scratch.
    ScenarioBehaviorTemplate(BehaviorList& list, const KUID& asset);

    uint32_t GetClassId() const override { return kClassId; }
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;
    TagContainer GetPropertiesSoup() override;
    void SetPropertiesSoup(const TagContainer& soup) override;
    std::string GetDescription() override;
    bool IsCorrectlyConfigured() override;
    // Its own, then every member's.
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;

    // Reads the template asset's properties again (keeping current values
    // when asked) and, for a template in its list, rebuilds the members.
    void ReloadFromSpec(bool keepValues);
    void ExpandRules();
    void RemoveRules();

    void AddTemplateProperty(const std::string& name, const std::string& type);
    void RemoveTemplateProperty(const std::string& name);
    void RenameTemplateProperty(const std::string& oldName, const std::string& newName, const std::string& displayName,
                                const std::string& type);
    void SetTemplatePropertyValue(const std::string& name, const std::string& value);
    bool HasTemplateProperty(const std::string& name) const { return m_properties.count(name) != 0; }
    std::string GetTemplatePropertyType(const std::string& name) const;
    std::string GetTemplatePropertyValue(const std::string& name) const;
    // In name order; all names for an empty type, else those of the type (any case).
    std::vector<std::string> ListTemplateProperties(const std::string& type) const;
    void SetTemplateDescription(const std::string& text) { m_descriptionText = text; }
    // The asset's user name and description the next save writes.
    void SetTemplateNames(const std::string& username, const std::string& description)
    {
        m_templateName = username;
        m_description = description;
    }
    const TemplatePropertyMap& GetTemplateProperties() const { return m_properties; }

    std::vector<ScenarioBehavior*> GetMembers() const;
    int32_t GetMemberIndex(const ScenarioBehavior* rule) const;
    uint32_t CountBindings(const std::string& name) const;
    std::string GetBoundTemplateProperty(ScenarioBehavior& member, const std::string& ruleProperty) const;
    void SetBinding(ScenarioBehavior& member, const std::string& ruleProperty, const std::string& templateProperty);

    // The ranges the members' bound properties allow, and the list elements
    // they all offer.
    std::pair<int32_t, int32_t> GetIntRange(const std::string& name) const;
    std::pair<float, float> GetFloatRange(const std::string& name) const;
    std::set<std::string> GetListElements(const std::string& name) const;

    // Writes the template (its properties, its members, their bindings and
    // properties) into its asset, or into a new asset, and commits it; the
    // template then refers to that asset. Nothing is committed when the
    // configuration could not be written. False when not committed.
    bool SaveTemplateAsset(std::vector<BehaviorResult>& log);
    bool HasTemplateSpec() const { return m_hasTemplateSpec; }
    // The template spec of an asset (the null KUID: none).
    void SetTemplateAsset(const KUID& asset);

private:
    // The member bindings naming a template property: (member, binding soup).
    template <typename F>
    void ForEachBinding(const std::string& name, F&& visit) const;
    std::string LocalisedString(const std::string& key) const;

    bool m_hasTemplateSpec = false;
    TagContainer m_config;
    std::string m_templateName;
    std::string m_description;
    std::string m_descriptionText;
    TemplatePropertyMap m_properties;
};
