#pragma once

#include "context/GSGameObject.h"
#include "rules/BehaviorHost.h"
#include "world/GSOPropertyObjectCalls.h"
#include "spec/SpecReference.h"

#include <memory>
#include <string>
#include <vector>

class GameBrowser;
class HolvarScriptContext;
class ScenarioBehavior;
class W2WorldState;

// A session rule's running script: a game object of the rule asset's class
// (one that derives from "ScenarioBehavior") routed in the world's script
// context, its Init(Asset) run when made. The rule's calls are its script's
// methods by signature; a missing method or a failed call answers false.
//
// The world's script thread only; no lock. Its rule goes before the
// context does.
class GSOBehaviorScript final : public BehaviorScript
{
public:
    // Null without a context, for a class that is no base (a rule's
    // "ScenarioBehavior", a template's "ScenarioBehaviorTemplate") or when its
    // Init fails.
    static std::unique_ptr<GSOBehaviorScript> Create(const SpecReference& spec, HolvarScriptContext* context,
                                                     const char* base = "ScenarioBehavior");

    GSRuntime::GSGameObject& Object() { return m_object; }
    // The script object of a rule whose script is one of these, bound to the
    // rule for the rule natives on first ask; null otherwise.
    static GSRuntime::GSObjectReference* ObjectOf(ScenarioBehavior& rule);

    bool IsPropertyObject() const override;
    bool GetProperties(TagContainer& properties) override;
    bool SetProperties(const TagContainer& properties) override;
    bool GetSessionProperties(TagContainer& properties) override;
    bool GetDescription(std::string& text) override;
    bool IsCorrectlyConfigured(bool& configured) override;
    bool GetStateFlags(int32_t& flags) override;
    bool Pause(bool pause) override;
    // The "PropertyObject" methods templates and the property page call.
    bool SetPropertyValue(const std::string& name, int32_t value) override;
    bool SetPropertyValue(const std::string& name, float value) override;
    bool SetPropertyValue(const std::string& name, const std::string& value) override;
    bool SetPropertyValue(const std::string& name, const std::string& value, int32_t index) override;
    bool GetPropertyType(const std::string& name, std::string& type) override;
    bool GetPropertyElementList(const std::string& name, std::vector<std::string>& elements) override;
    bool GetPropertyName(const std::string& name, std::string& label) override;
    bool GetPropertyDescription(const std::string& name, std::string& text) override;
    bool GetPropertyValue(const std::string& name, std::string& value) override;
    bool LinkPropertyValue(const std::string& name) override;
    // A script browser ("Browser") bound to the page element fills it; the
    // element's own live-link handler stays, so the page's links reach the
    // property page, not the script.
    bool PropertyBrowserRefresh(IBrowser& page) override;
    void ReleasePropertyBrowser() override;
    GameBrowser* GetPropertyBrowser() const { return m_calls.GetPropertyBrowser(); }

    ~GSOBehaviorScript() override;

private:
    explicit GSOBehaviorScript(HolvarScriptContext* context);
    bool Has(const char* signature) const;
    template <typename... Args>
    bool Call(const char* signature, Args... args);

    GSRuntime::GSGameObject m_object;
    // Its property calls and page browser go before the object.
    GSOPropertyObjectCalls m_calls;
};

// What a world's session rules need of it: the specs of rule and rule
// template assets its held session lets load (named by the asset's name; a
// template's configuration and description too), scripts made in its script
// context (a template's of its spec's class, by default the installed
// "ScenarioBehaviorTemplate"), whether its driving module runs, and its
// exception log.
//
// World thread only.
class GSOWorldRuleHost final : public BehaviorHost
{
public:
    explicit GSOWorldRuleHost(W2WorldState& world) : m_world(world) {}

    bool GetBehaviorSpec(const KUID& asset, std::string& name) override;
    bool GetTemplateSpec(const KUID& asset, TagContainer& config, std::string& name,
                         std::string& description) override;
    std::unique_ptr<BehaviorScript> CreateScript(const KUID& asset, bool isTemplate) override;
    bool IsDriving() const override;
    void LogScriptException(const std::string& text) override;

private:
    SpecReference FindSpec(const KUID& asset, SpecTypeTest test) const;
    W2WorldState& m_world;
};
