#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

class IBrowser;

// The running script of one session rule, as the rule sees it: the methods
// of "ScenarioBehavior" and "PropertyObject" it calls by signature. Each
// answers false when its call cannot run (no such method, a script
// exception, a null answer). The world's script layer wraps its instances in
// these; tests make their own.
class BehaviorScript
{
public:
    virtual ~BehaviorScript() = default;
    // The class derives from "PropertyObject".
    virtual bool IsPropertyObject() const { return true; }
    // "$Soup@PropertyObject::GetProperties()" / "$void@PropertyObject::SetProperties(Soup)".
    virtual bool GetProperties(TagContainer& properties) = 0;
    virtual bool SetProperties(const TagContainer& properties) = 0;
    // "$Soup@ScenarioBehavior::GetSessionProperties()".
    virtual bool GetSessionProperties(TagContainer& /*properties*/) { return false; }
    virtual bool GetDescription(std::string& /*text*/) { return false; }
    virtual bool IsCorrectlyConfigured(bool& /*configured*/) { return false; }
    virtual bool GetStateFlags(int32_t& /*flags*/) { return false; }
    virtual bool Pause(bool /*pause*/) { return false; }
    // "$string@ScenarioBehavior::GetChildRelationshipIcon(ScenarioBehavior)" with a child's script.
    virtual bool GetChildRelationshipIcon(BehaviorScript& /*child*/, std::string& /*icon*/) { return false; }
    // "$void@ScenarioBehavior::AppendDependencies(KUIDList)": the KUIDs the rule needs besides its asset.
    virtual bool AppendDependencies(std::vector<KUID>& /*kuids*/) { return false; }
    // "$Requirement[]@ScenarioBehavior::GetRequirements()": the script references of the array's
    // elements that are script objects, in order, each with a reference of its own taken for the
    // caller (the array itself already released).
    virtual bool GetRequirements(std::vector<uint64_t>& /*requirements*/) { return false; }
    // The "PropertyObject" property setters and queries templates use.
    virtual bool SetPropertyValue(const std::string& /*name*/, int32_t /*value*/) { return false; }
    virtual bool SetPropertyValue(const std::string& /*name*/, float /*value*/) { return false; }
    virtual bool SetPropertyValue(const std::string& /*name*/, const std::string& /*value*/) { return false; }
    virtual bool SetPropertyValue(const std::string& /*name*/, const std::string& /*value*/, int32_t /*index*/)
    {
        return false;
    }
    virtual bool GetPropertyType(const std::string& /*name*/, std::string& /*type*/) { return false; }
    virtual bool GetPropertyElementList(const std::string& /*name*/, std::vector<std::string>& /*elements*/)
    {
        return false;
    }
    // The property page's calls: a property's label, description and value
    // as text, a "link" property followed, and the page built into a browser
    // element ("$void@PropertyObject::PropertyBrowserRefresh(Browser)" with a
    // script browser bound to the element, kept for later refreshes until
    // ReleasePropertyBrowser).
    virtual bool GetPropertyName(const std::string& /*name*/, std::string& /*label*/) { return false; }
    virtual bool GetPropertyDescription(const std::string& /*name*/, std::string& /*text*/) { return false; }
    virtual bool GetPropertyValue(const std::string& /*name*/, std::string& /*value*/) { return false; }
    virtual bool LinkPropertyValue(const std::string& /*name*/) { return false; }
    virtual bool PropertyBrowserRefresh(IBrowser& /*page*/) { return false; }
    virtual void ReleasePropertyBrowser() {}
};

// What session rules need of their world: the specs of behavior and
// behavior-template assets, a running script for a rule (the world's delayed
// initialisation: the instance is made and its Init has run), whether the
// driving module is the current one, the program's edition, the warning
// dialog and the script exception log.
class BehaviorHost
{
public:
    virtual ~BehaviorHost() = default;
    // False when the asset is no behavior (or, for templates, no behavior-template); its name when it is.
    virtual bool GetBehaviorSpec(const KUID& asset, std::string& name) = 0;
    virtual bool GetTemplateSpec(const KUID& /*asset*/, TagContainer& /*config*/, std::string& /*name*/,
                                 std::string& /*description*/)
    {
        return false;
    }
    // Null when the rule gets no script instance (no spec, a class that is no
    // ScenarioBehavior, a failed Init).
    virtual std::unique_ptr<BehaviorScript> CreateScript(const KUID& asset, bool isTemplate) = 0;
    virtual bool IsDriving() const { return false; }
    virtual int32_t GetEdition() const { return 0; }
    // A modal warning with the interface text of the key.
    virtual void ShowWarning(const char* /*key*/) {}
    // A line of the world's script exception log.
    virtual void LogScriptException(const std::string& /*text*/) {}
    // The current language's string-table tag of template assets ("string-table-de").
    virtual std::string GetLanguageTableTag() const { return "string-table"; }

    // Session strings: the session's default and current-language string
    // tables (saved with the session; null: none), whether the route editor
    // is the current interface module, the world's look-up over its tables
    // (false: no table has the key), the session's KUID, an interface text
    // (the key itself when there is none) and a script error on the calling
    // script thread.
    virtual TagContainer* GetSessionStringTable() { return nullptr; }
    virtual TagContainer* GetLocalStringTable() { return nullptr; }
    virtual bool IsRouteEditor() const { return false; }
    virtual bool LookUpString(const std::string& /*key*/, std::string& /*text*/) { return false; }
    virtual KUID GetSessionKUID() const { return KUID::Null(); }
    virtual std::string GetInterfaceText(const std::string& key) const { return key; }
    virtual void RaiseScriptException(const std::string& /*text*/) {}

    // Template assets being saved: the editing copy's "config.txt" of an
    // asset opened for editing, or of a new asset (the null KUID: one is
    // created and its KUID given back); false when no asset can be had. Then
    // the file written back in text form, and the edits committed; false on
    // failure (the database reports why).
    virtual bool OpenTemplateAsset(KUID& /*asset*/, TagContainer& /*config*/) { return false; }
    virtual bool SaveTemplateConfig(const KUID& /*asset*/, const TagContainer& /*config*/) { return false; }
    virtual bool CommitTemplateAsset(const KUID& /*asset*/) { return false; }
};

// One entry of the results log a template save reports to.
struct BehaviorResult
{
    int32_t severity = 3;
    KUID subject;
    std::string key;
    TagContainer parameters;
};
