#pragma once

#include <cstddef>

namespace GSRuntime {
class GSObjectReference;
}
class ScenarioBehavior;

// The natives the engine adds to the script class "ScenarioBehavior" (4):
// the rule's children and parent in its list, and its session strings. The
// world's script layer binds each rule's script object to the rule; a native
// called on an object bound to no rule fails as a native call, and a rule
// that goes unbinds itself.
//
// Lock: each table of bindings has a mutex of its own, held for a lookup or a
// change only.
class ScenarioBehaviorNatives
{
public:
    static constexpr size_t kNativeCount = 4;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void Bind(GSRuntime::GSObjectReference* object, ScenarioBehavior* rule);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const ScenarioBehavior* rule);
    static ScenarioBehavior* RuleOf(GSRuntime::GSObjectReference* object);
    static GSRuntime::GSObjectReference* ObjectOf(const ScenarioBehavior* rule);
};
