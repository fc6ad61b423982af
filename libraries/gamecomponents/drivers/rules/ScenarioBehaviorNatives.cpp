/*
 * Gives scripts access to a rule through a table that pairs script objects with rules.
 * RegisterNatives adds the natives to the script machine once, with RuleOf as the function that
 * turns the called object into its rule; Bind must have paired the two before a call can reach a
 * rule. The natives then work on the rule and its owner list, and go back through ObjectOf to hand
 * rules to the script as objects.
 */
#include "rules/ScenarioBehaviorNatives.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeBindings.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"

namespace ScenarioBehaviorNativesLocal {

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;

GSRuntime::GSObjectBindings<ScenarioBehavior>& Table()
{
    // Made on first use, so it exists whichever static object or thread asks first.
    static GSRuntime::GSObjectBindings<ScenarioBehavior> table;
    return table;
}

std::atomic<size_t> g_registered{0};

using RuleNative = GSRuntime::GSBoundNativeFunction<ScenarioBehavior>;

void Raise(const char* format, int i)
{
    // snprintf cuts a message longer than 95 characters instead of overrunning the buffer.
    char text[96];
    std::snprintf(text, sizeof text, format, i);
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

using Entry = RuleNative::Entry;

const Entry kRuleNatives[] = {
    {"$ScenarioBehavior[]@ScenarioBehavior::GetChildBehaviors()",
     [](ScenarioBehavior& r, GSStack* s) {
         // Children without a script object are left out; the next takes the index.
         std::vector<GSObjectReference*> objects;
         // Objects are gathered first because the array's size depends on how many children have
         // one: of three children with one unbound, the array has two entries, 0 and 1.
         for (ScenarioBehavior* child : r.GetOwnerList().GetChildren(&r))
             if (GSObjectReference* object = ScenarioBehaviorNatives::ObjectOf(child))
                 objects.push_back(object);
         auto* array = new GSRuntime::GSArray(nullptr, true);
         array->Resize(int64_t(objects.size()));
         for (size_t i = 0; i < objects.size(); ++i)
             array->SetReference(int64_t(i), objects[i]->GetInstance(nullptr), true, nullptr);
         s->PushNewArray(array);
     }},
    {"$ScenarioBehavior@ScenarioBehavior::GetParentBehavior()",
     [](ScenarioBehavior& r, GSStack* s) {
         ScenarioBehavior* parent = r.GetOwnerList().GetParent(&r);
         s->PushNativeObject(parent ? ScenarioBehaviorNatives::ObjectOf(parent) : nullptr, nullptr);
     }},
    {"$void@ScenarioBehavior::SetSessionString(string,string)",
     [](ScenarioBehavior& r, GSStack* s) {
         // Tested before the arguments, so outside the route editor a null tag raises nothing.
         if (!r.GetOwnerList().GetHost().IsRouteEditor())
             return;
         const char* tag = GSRuntime::GSNativeArgText(s, 1);
         if (!tag) {
             Raise("null string at parameter %d", 1);
             return;
         }
         const char* value = GSRuntime::GSNativeArgText(s, 2);
         // A null value becomes the empty text, which removes the entry.
         r.SetSessionString(tag, value ? value : "");
     }},
    {"$string@ScenarioBehavior::GetSessionString(string)",
     [](ScenarioBehavior& r, GSStack* s) {
         const char* tag = GSRuntime::GSNativeArgText(s, 1);
         // A null tag is passed as an empty one, which the rule returns unchanged.
         s->PushString(nullptr, r.GetSessionString(tag ? tag : "").c_str());
     }},
};

} // namespace ScenarioBehaviorNativesLocal

void ScenarioBehaviorNatives::RegisterNatives()
{
    static std::once_flag once;
    // Later calls add nothing, and a call made meanwhile on another thread waits until the natives
    // are in. The count is stored last, so a non-zero CountRegistered means that all were added.
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const ScenarioBehaviorNativesLocal::Entry& e : ScenarioBehaviorNativesLocal::kRuleNatives)
            m.AddNative(new ScenarioBehaviorNativesLocal::RuleNative("ScenarioBehavior", e.signature,
                                                                    &ScenarioBehaviorNatives::RuleOf, e.function));
        ScenarioBehaviorNativesLocal::g_registered.store(std::size(ScenarioBehaviorNativesLocal::kRuleNatives));
    });
}

size_t ScenarioBehaviorNatives::CountRegistered()
{
    return ScenarioBehaviorNativesLocal::g_registered.load();
}

void ScenarioBehaviorNatives::Bind(GSRuntime::GSObjectReference* object, ScenarioBehavior* rule)
{
    ScenarioBehaviorNativesLocal::Table().Bind(object, rule);
}

void ScenarioBehaviorNatives::Unbind(GSRuntime::GSObjectReference* object)
{
    ScenarioBehaviorNativesLocal::Table().Unbind(object);
}

void ScenarioBehaviorNatives::UnbindTarget(const ScenarioBehavior* rule)
{
    ScenarioBehaviorNativesLocal::Table().UnbindTarget(rule);
}

ScenarioBehavior* ScenarioBehaviorNatives::RuleOf(GSRuntime::GSObjectReference* object)
{
    return ScenarioBehaviorNativesLocal::Table().Find(object);
}

GSRuntime::GSObjectReference* ScenarioBehaviorNatives::ObjectOf(const ScenarioBehavior* rule)
{
    return ScenarioBehaviorNativesLocal::Table().ObjectOf(rule);
}
