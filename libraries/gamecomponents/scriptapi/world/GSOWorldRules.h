#pragma once

#include "context/GSGameObject.h"
#include "rules/BehaviorHost.h"
#include "spec/SpecReference.h"

#include <memory>
#include <string>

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
    // Null without a context, for a class that is no "ScenarioBehavior" or
    // when its Init fails.
    static std::unique_ptr<GSOBehaviorScript> Create(const SpecReference& spec, HolvarScriptContext* context);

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

private:
    explicit GSOBehaviorScript(HolvarScriptContext* context) : m_context(context) {}
    bool Has(const char* signature) const;
    template <typename... Args>
    bool Call(const char* signature, Args... args);
    bool ReadSoup(const char* signature, TagContainer& out);

    GSRuntime::GSGameObject m_object;
    HolvarScriptContext* const m_context;
};

// What a world's session rules need of it: the specs of rule assets its
// held session lets load (named by the asset's name), scripts made in its
// script context, whether its driving module runs, and its exception log.
// Templates have no scripts here.
//
// World thread only.
class GSOWorldRuleHost final : public BehaviorHost
{
public:
    explicit GSOWorldRuleHost(W2WorldState& world) : m_world(world) {}

    bool GetBehaviorSpec(const KUID& asset, std::string& name) override;
    std::unique_ptr<BehaviorScript> CreateScript(const KUID& asset, bool isTemplate) override;
    bool IsDriving() const override;
    void LogScriptException(const std::string& text) override;

private:
    SpecReference FindSpec(const KUID& asset) const;
    W2WorldState& m_world;
};
