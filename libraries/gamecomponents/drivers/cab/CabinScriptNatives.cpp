/*
 * Connects the script classes for cabs and their controls to the C++ objects behind them. Two
 * binding tables, one for controls and one for cabs, map script objects to their targets, and each
 * native is registered with the lookup that finds its target. The native bodies then read
 * arguments from the script stack, call the target and push the result. A control must be bound
 * before a script can be handed its object, because returned controls are looked up in the same
 * table in the other direction.
 */
#include "cab/CabinScriptNatives.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "cab/CabInteriorObject.h"
#include "cab/CabinControl.h"
#include "values/GSArray.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeBindings.h"
#include "stack/GSStack.h"

namespace CabinScriptNativesLocal {

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;

// The table is a function-local static, so it is built on first use and does not depend on the
// initialisation order of other translation units.
GSRuntime::GSObjectBindings<CabinControl>& Controls()
{
    static GSRuntime::GSObjectBindings<CabinControl> table;
    return table;
}

GSRuntime::GSObjectBindings<CabInteriorObject>& Cabs()
{
    static GSRuntime::GSObjectBindings<CabInteriorObject> table;
    return table;
}

// Stays 0 until RegisterNatives has added every entry, since the count is stored last.
std::atomic<size_t> g_registered{0};

using ControlNative = GSRuntime::GSBoundNativeFunction<CabinControl>;

// Lenient reading: a null string argument becomes an empty one, so SetText with null clears to
// empty text rather than raising an error. StrictText is the variant that refuses both.
std::string Text(GSStack* stack, int i)
{
    const char* text = GSRuntime::GSNativeArgText(stack, i);
    return text ? text : "";
}

using Entry = ControlNative::Entry;

// Each entry pairs a signature with its body. The signature text is the key a script call is
// matched by, so its class, name and parameter types must agree with the script declaration.
// Script arguments are read from index 1 on, and bools travel as the integers 0 and 1.
const Entry kControlNatives[] = {
    {"$string@CabinControl::GetName()",
     [](CabinControl& c, GSStack* s) { s->PushString(nullptr, c.GetName().c_str()); }},
    {"$float@CabinControl::GetValue()", [](CabinControl& c, GSStack* s) { s->PushFloat(c.GetValue()); }},
    {"$bool@CabinControl::IsVisible()", [](CabinControl& c, GSStack* s) { s->PushInt(c.IsMeshShown() ? 1 : 0); }},
    {"$bool@CabinControl::IsLocked()", [](CabinControl& c, GSStack* s) { s->PushInt(c.IsLocked() ? 1 : 0); }},
    {"$float@CabinControl::GetMinimum()", [](CabinControl& c, GSStack* s) { s->PushFloat(c.GetMinimum()); }},
    {"$float@CabinControl::GetMaximum()", [](CabinControl& c, GSStack* s) { s->PushFloat(c.GetMaximum()); }},
    {"$void@CabinControl::SetValue(float)",
     [](CabinControl& c, GSStack* s) { c.SetValue(GSRuntime::GSNativeArgFloat(s, 1)); }},
    {"$void@CabinControl::SetVisible(bool)",
     [](CabinControl& c, GSStack* s) { c.SetMeshShown(GSRuntime::GSNativeArgInt(s, 1) != 0); }},
    {"$void@CabinControl::SetLocked(bool)",
     [](CabinControl& c, GSStack* s) { c.SetLocked(GSRuntime::GSNativeArgInt(s, 1) != 0); }},
    {"$void@CabinControl::SetText(string)", [](CabinControl& c, GSStack* s) { c.SetTooltip(Text(s, 1)); }},
    {"$void@CabinControl::SetUserLimits(float,float)", [](CabinControl&, GSStack*) {}},
    {"$void@CabinControl::SetNamedValue(string,float)",
     [](CabinControl& c, GSStack* s) {
         const std::string name = Text(s, 1);
         // A name the control does not know is reported as an exception on the current script
         // thread, with the name in the text.
         if (!c.SetNamedValue(name, GSRuntime::GSNativeArgFloat(s, 2))) {
             const std::string text = "CabinFireBox.SetNamedValue> Unable to find named value '" + name + "'";
             GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text.c_str(), false);
         }
     }},
};

using CabinNative = GSRuntime::GSBoundNativeFunction<CabInteriorObject>;

// The format must contain exactly one integer conversion, filled with the parameter index. Text
// beyond 95 characters is cut, as snprintf keeps the last byte for the terminator.
void Raise(const char* format, int i)
{
    char text[96];
    std::snprintf(text, sizeof text, format, i);
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

// A string argument read strictly: null and empty ones are the script's error.
bool StrictText(GSStack* stack, int i, std::string& out)
{
    // The null test must come before the dereference that checks for an empty string. On either
    // failure out is left unchanged and the exception is already raised, so callers just skip
    // their work.
    const char* text = GSRuntime::GSNativeArgText(stack, i);
    if (!text) {
        Raise("null string at parameter %d", i);
        return false;
    }
    if (!*text) {
        Raise("empty string at parameter %d", i);
        return false;
    }
    out = text;
    return true;
}

// A null control, such as an unknown name in GetNamedControl, reaches the script as a null object,
// and so does a control that has no script object bound.
void PushControl(GSStack* stack, CabinControl* control)
{
    stack->PushNativeObject(control ? CabinScriptNatives::ObjectOf(control) : nullptr, nullptr);
}

using CabinEntry = CabinNative::Entry;

const CabinEntry kCabinNatives[] = {
    {"$CabinControl[]@Cabin::GetControls()",
     [](CabInteriorObject& cab, GSStack* s) {
         const std::vector<CabinControl*> controls = cab.GetControls();
         auto* array = new GSRuntime::GSArray(nullptr, true);
         // The array is sized for the whole list before filling, so indices match those of the
         // cab's list. A null or unbound control leaves its element unset instead of moving later
         // ones down: with the second of three unbound, elements 0 and 2 are set.
         array->Resize(int64_t(controls.size()));
         for (size_t i = 0; i < controls.size(); ++i)
             if (GSObjectReference* object = controls[i] ? CabinScriptNatives::ObjectOf(controls[i]) : nullptr)
                 array->SetReference(int64_t(i), object->GetInstance(nullptr), true, nullptr);
         s->PushNewArray(array);
     }},
    {"$CabinControl@Cabin::GetNamedControl(string)",
     [](CabInteriorObject& cab, GSStack* s) {
         std::string name;
         // After a refused name nothing is looked up or pushed; the raised exception is the only
         // outcome.
         if (StrictText(s, 1, name))
             PushControl(s, cab.GetNamedControl(name));
     }},
    {"$GameObject@Cabin::GetParentObject()",
     [](CabInteriorObject& cab, GSStack* s) { s->PushNativeObject(cab.GetParentObject(), nullptr); }},
    {"$bool@Cabin::FireAddCoal()", [](CabInteriorObject& cab, GSStack* s) { s->PushInt(cab.FireAddCoal() ? 1 : 0); }},
    {"$void@Cabin::SetCabLightIntensity(float)",
     [](CabInteriorObject& cab, GSStack* s) { cab.SetCabLightIntensity(GSRuntime::GSNativeArgFloat(s, 1)); }},
    {"$float@Cabin::GetTimeSinceLastUserActivity()",
     [](CabInteriorObject& cab, GSStack* s) { s->PushFloat(float(cab.GetTimeSinceLastUserActivity())); }},
    {"$void@Cabin::PlaySoundScriptEvent(string)",
     [](CabInteriorObject& cab, GSStack* s) {
         std::string name;
         if (StrictText(s, 1, name))
             cab.PlaySoundScriptEvent(name);
     }},
    {"$void@Cabin::StopSoundScriptEvent(string)",
     [](CabInteriorObject& cab, GSStack* s) {
         std::string name;
         if (StrictText(s, 1, name))
             cab.StopSoundScriptEvent(name);
     }},
};

} // namespace CabinScriptNativesLocal

void CabinScriptNatives::RegisterNatives()
{
    static std::once_flag once;
    // Further calls do nothing, so several cabs may each ask for registration without adding the
    // natives twice. A concurrent caller waits until the first has finished.
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const CabinScriptNativesLocal::Entry& e : CabinScriptNativesLocal::kControlNatives)
            m.AddNative(new CabinScriptNativesLocal::ControlNative("CabinControl", e.signature,
                                                                   &CabinScriptNatives::ControlOf, e.function));
        for (const CabinScriptNativesLocal::CabinEntry& e : CabinScriptNativesLocal::kCabinNatives)
            m.AddNative(
                new CabinScriptNativesLocal::CabinNative("Cabin", e.signature, &CabinScriptNatives::CabOf, e.function));
        // Adds up the sizes of both tables, 12 + 8 = 20. A native added to either table also needs
        // its constant in the header raised.
        CabinScriptNativesLocal::g_registered.store(std::size(CabinScriptNativesLocal::kControlNatives) +
                                                    std::size(CabinScriptNativesLocal::kCabinNatives));
    });
}

size_t CabinScriptNatives::CountRegistered()
{
    return CabinScriptNativesLocal::g_registered.load();
}

void CabinScriptNatives::Bind(GSRuntime::GSObjectReference* object, CabinControl* control)
{
    CabinScriptNativesLocal::Controls().Bind(object, control);
}

// Takes only a script object, which does not tell which kind of target it has, so both tables are
// asked to drop it.
void CabinScriptNatives::Unbind(GSRuntime::GSObjectReference* object)
{
    CabinScriptNativesLocal::Controls().Unbind(object);
    CabinScriptNativesLocal::Cabs().Unbind(object);
}

// The reverse of Unbind, for when the C++ control goes first: the binding is found by its target,
// so that later native calls cannot reach a destroyed control.
void CabinScriptNatives::UnbindTarget(const CabinControl* control)
{
    CabinScriptNativesLocal::Controls().UnbindTarget(control);
}

CabinControl* CabinScriptNatives::ControlOf(GSRuntime::GSObjectReference* object)
{
    return CabinScriptNativesLocal::Controls().Find(object);
}

// Looks up the script object from the control; PushControl and GetControls use it to turn results
// into script values.
GSRuntime::GSObjectReference* CabinScriptNatives::ObjectOf(const CabinControl* control)
{
    return CabinScriptNativesLocal::Controls().ObjectOf(control);
}

void CabinScriptNatives::Bind(GSRuntime::GSObjectReference* object, CabInteriorObject* cab)
{
    CabinScriptNativesLocal::Cabs().Bind(object, cab);
}

// As for controls, a cab must be unbound before it is destroyed, because the table holds a plain
// pointer to it.
void CabinScriptNatives::UnbindTarget(const CabInteriorObject* cab)
{
    CabinScriptNativesLocal::Cabs().UnbindTarget(cab);
}

CabInteriorObject* CabinScriptNatives::CabOf(GSRuntime::GSObjectReference* object)
{
    return CabinScriptNativesLocal::Cabs().Find(object);
}
