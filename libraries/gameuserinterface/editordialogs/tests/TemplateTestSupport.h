/*
 * Stands in for the rule host behind the template dialogs. Host creates a Script for each rule
 * asked for, and each Script looks up its answers in the maps of the Host it refers back to, so a
 * test steers scripts by filling those maps. Template edits take two steps: a save goes to a
 * pending copy, and a commit moves it to where later lookups find it. TemplateAsset builds the
 * containers that a test puts into the host.
 */
#pragma once

// A rule host whose template assets and rule scripts live in memory: members'
// property types and element lists are keyed "content.property", and every
// value a member is given is logged.

#include "containers/TagContainer.h"
#include "rules/BehaviorHost.h"
#include "rules/BehaviorList.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace templatetest
{

inline Zel::PString T(const std::string& text)
{
    return Zel::PString(text.c_str());
}

// All fake assets share one user id, which lets the host's maps be keyed by content id alone.
inline KUID Rule(int32_t content)
{
    return KUID(700010, content, 0);
}

// Script and Host need each other: a Script holds a Host reference and Host creates Scripts. The
// Script methods that read the host are therefore defined after it.
struct Host;

// Keeps its host by reference, so the Host has to outlive every script it hands out.
struct Script : BehaviorScript
{
    Script(Host& h, KUID k) : host(h), asset(k) {}
    // Fills a new container instead of handing out the member itself, so the caller does not hold
    // the script's own one.
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        out.CopyFrom(properties);
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = TagContainer::MakeNew();
        properties.CopyFrom(p);
        return true;
    }
    bool IsCorrectlyConfigured(bool& c) override;
    bool GetChildRelationshipIcon(BehaviorScript& child, std::string& icon) override;
    bool SetPropertyValue(const std::string& name, int32_t value) override;
    bool SetPropertyValue(const std::string& name, float value) override;
    bool SetPropertyValue(const std::string& name, const std::string& value) override;
    bool GetPropertyType(const std::string& name, std::string& type) override;
    bool GetPropertyElementList(const std::string& name, std::vector<std::string>& elements) override;
    // The key under which the host's maps and log know a property: "speed" of Rule(12) becomes
    // "12.speed".
    std::string Key(const std::string& name) const { return std::to_string(asset.contentId) + "." + name; }

    Host& host;
    KUID asset;
    TagContainer properties = TagContainer::MakeNew();
};

struct Host : BehaviorHost
{
    // What has been committed, and what has been saved but not yet committed, both by content id.
    std::map<int32_t, TagContainer> templates, edited;
    std::map<std::string, std::string> propertyTypes;
    std::map<std::string, std::vector<std::string>> elementLists;
    // Rules that should report a bad configuration; a rule not listed counts as configured.
    std::set<int32_t> misconfigured;
    std::map<int32_t, std::string> icons;
    std::vector<std::string> log;
    // New assets are numbered from 900 up. A template a test has placed under such a number would
    // be opened in place of an empty one.
    int32_t nextContent = 900, commits = 0;

    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    // Sees committed templates only. For an unknown one it returns false and leaves the outputs
    // alone.
    bool GetTemplateSpec(const KUID& k, TagContainer& config, std::string& name, std::string& description) override
    {
        const auto it = templates.find(k.contentId);
        if (it == templates.end())
            return false;
        config = it->second;
        name = "Template " + std::to_string(k.contentId);
        description = "A template";
        return true;
    }
    // Succeeds for any KUID, whether or not the host has data for it.
    std::unique_ptr<BehaviorScript> CreateScript(const KUID& k, bool) override
    {
        return std::make_unique<Script>(*this, k);
    }
    // A null KUID asks for a new asset; the id chosen is written back through k, 900 for the
    // first. An asset without a committed template opens with an empty config and still succeeds.
    // An existing one is copied into a new container, so the caller does not edit the committed
    // one directly.
    bool OpenTemplateAsset(KUID& k, TagContainer& config) override
    {
        if (k.IsNull())
            k = Rule(nextContent++);
        const auto it = templates.find(k.contentId);
        config = TagContainer::MakeNew();
        if (it != templates.end())
            config.CopyFrom(it->second);
        return true;
    }
    // Changes only the pending copy, so GetTemplateSpec goes on returning the old config until the
    // commit.
    bool SaveTemplateConfig(const KUID& k, const TagContainer& config) override
    {
        edited[k.contentId] = config;
        return true;
    }
    // Expects a save for the same asset first, because operator[] would otherwise create a default
    // container and commit that.
    bool CommitTemplateAsset(const KUID& k) override
    {
        ++commits;
        templates[k.contentId] = edited[k.contentId];
        return true;
    }
};

// Marked inline, like those below, because the header may be included by more than one source file
// of a program.
inline bool Script::IsCorrectlyConfigured(bool& c)
{
    c = host.misconfigured.count(asset.contentId) == 0;
    return true;
}
// The icon depends on the parent's asset alone and the child is ignored. A parent with no entry
// gets "simultaneous".
inline bool Script::GetChildRelationshipIcon(BehaviorScript&, std::string& icon)
{
    const auto it = host.icons.find(asset.contentId);
    icon = it == host.icons.end() ? "simultaneous" : it->second;
    return true;
}
// The log shows which overload was called: an int 5 gives "12.speed=5", a float 2.5 gives
// "12.speed=2.500000", and text is put in single quotes.
inline bool Script::SetPropertyValue(const std::string& name, int32_t value)
{
    host.log.push_back(Key(name) + "=" + std::to_string(value));
    return true;
}
inline bool Script::SetPropertyValue(const std::string& name, float value)
{
    host.log.push_back(Key(name) + "=" + std::to_string(value));
    return true;
}
inline bool Script::SetPropertyValue(const std::string& name, const std::string& value)
{
    host.log.push_back(Key(name) + "='" + value + "'");
    return true;
}
// A property with no entry yields an empty type and still returns true, unlike the element list
// below, which reports failure.
inline bool Script::GetPropertyType(const std::string& name, std::string& type)
{
    type = host.propertyTypes[Key(name)];
    return true;
}
inline bool Script::GetPropertyElementList(const std::string& name, std::vector<std::string>& elements)
{
    const auto it = host.elementLists.find(Key(name));
    if (it == host.elementLists.end())
        return false;
    elements = it->second;
    return true;
}

// A template asset: properties (id, type, display name, default) and member
// rules binding their "rule-property" to a template property.
struct Member
{
    // Turned into a KUID by Rule when the asset is built.
    int32_t content;
    int32_t indent;
    std::vector<std::pair<std::string, std::string>> bindings; // rule property, template property
};
struct Property
{
    std::string id, type, displayName, value;
};
// Texts are not stored in place. A property "speed" shown as "Top speed" gets the display-name
// "dn-speed", and the string table maps "dn-speed" to "Top speed"; the description goes the same
// way through "desc".
inline TagContainer TemplateAsset(const std::string& description, const std::vector<Property>& properties,
                                  const std::vector<Member>& members)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetString(T("template-description"), T("desc"));
    TagContainer strings = TagContainer::MakeNew();
    strings.SetString(T("desc"), T(description));
    TagContainer props = TagContainer::MakeNew();
    for (const Property& p : properties)
    {
        TagContainer e = TagContainer::MakeNew();
        e.SetString(T("display-name"), T("dn-" + p.id));
        strings.SetString(T("dn-" + p.id), T(p.displayName));
        e.SetString(T("type"), T(p.type));
        e.SetString(T("default-value"), T(p.value));
        // Keyed by property id, so the ids in one template have to differ.
        props.SetSoup(T(p.id), e);
    }
    // Attached only after the loop, which is still adding display names to the table.
    c.SetSoup(T("string-table"), strings);
    c.SetSoup(T("template-properties"), props);
    TagContainer rules = TagContainer::MakeNew();
    // Members are keyed by their position as text, "0", "1" and so on, and so are the bindings
    // within each. A member without bindings still gets an empty container.
    for (size_t i = 0; i < members.size(); ++i)
    {
        TagContainer e = TagContainer::MakeNew();
        e.SetKUID(T("kuid"), Rule(members[i].content));
        e.SetInt(T("indent"), members[i].indent);
        e.SetSoup(T("data"), TagContainer::MakeNew());
        TagContainer bindings = TagContainer::MakeNew();
        for (size_t b = 0; b < members[i].bindings.size(); ++b)
        {
            TagContainer entry = TagContainer::MakeNew();
            entry.SetString(T("rule-property"), T(members[i].bindings[b].first));
            entry.SetString(T("template-property"), T(members[i].bindings[b].second));
            bindings.SetSoup(T(std::to_string(b)), entry);
        }
        e.SetSoup(T("rule-template-bindings"), bindings);
        rules.SetSoup(T(std::to_string(i)), e);
    }
    c.SetSoup(T("rule-properties"), rules);
    return c;
}

} // namespace templatetest
