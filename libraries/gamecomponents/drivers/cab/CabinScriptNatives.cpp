#include "cab/CabinScriptNatives.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "cab/CabinControl.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

namespace CabinScriptNativesLocal {

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;

struct Bindings
{
    std::mutex mutex;
    std::map<GSObjectReference*, CabinControl*> controls;
};

Bindings& Table()
{
    static Bindings table;
    return table;
}

std::atomic<size_t> g_registered{0};

class ControlNative : public GSRuntime::GSNativeFunction
{
public:
    using Function = void (*)(CabinControl&, GSStack*);
    ControlNative(const char* signature, Function function)
        : GSNativeFunction("CabinControl", signature), m_function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        CabinControl* control = CabinScriptNatives::ControlOf(self);
        if (!control)
            return false;
        m_function(*control, stack);
        return true;
    }

private:
    Function m_function;
};

std::string Text(GSStack* stack, int i)
{
    const char* text = GSRuntime::GSNativeArgText(stack, i);
    return text ? text : "";
}

struct Entry
{
    const char* signature;
    ControlNative::Function function;
};

const Entry kControlNatives[] = {
    {"$string@CabinControl::GetName()",
     [](CabinControl& c, GSStack* s) { s->PushString(nullptr, c.GetName().c_str()); }},
    {"$float@CabinControl::GetValue()", [](CabinControl& c, GSStack* s) { s->PushFloat(c.GetValue()); }},
    {"$bool@CabinControl::IsVisible()",
     [](CabinControl& c, GSStack* s) { s->PushInt(c.IsMeshShown() ? 1 : 0); }},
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
         if (!c.SetNamedValue(name, GSRuntime::GSNativeArgFloat(s, 2))) {
             const std::string text = "CabinFireBox.SetNamedValue> Unable to find named value '" + name + "'";
             GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text.c_str(), false);
         }
     }},
};

} // namespace CabinScriptNativesLocal

void CabinScriptNatives::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const CabinScriptNativesLocal::Entry& e : CabinScriptNativesLocal::kControlNatives)
            m.AddNative(new CabinScriptNativesLocal::ControlNative(e.signature, e.function));
        CabinScriptNativesLocal::g_registered.store(std::size(CabinScriptNativesLocal::kControlNatives));
    });
}

size_t CabinScriptNatives::CountRegistered()
{
    return CabinScriptNativesLocal::g_registered.load();
}

void CabinScriptNatives::Bind(GSRuntime::GSObjectReference* object, CabinControl* control)
{
    if (!object || !control)
        return;
    CabinScriptNativesLocal::Bindings& t = CabinScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    t.controls[object] = control;
}

void CabinScriptNatives::Unbind(GSRuntime::GSObjectReference* object)
{
    CabinScriptNativesLocal::Bindings& t = CabinScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    t.controls.erase(object);
}

void CabinScriptNatives::UnbindTarget(const CabinControl* control)
{
    CabinScriptNativesLocal::Bindings& t = CabinScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    for (auto it = t.controls.begin(); it != t.controls.end();)
        it = it->second == control ? t.controls.erase(it) : std::next(it);
}

CabinControl* CabinScriptNatives::ControlOf(GSRuntime::GSObjectReference* object)
{
    CabinScriptNativesLocal::Bindings& t = CabinScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.controls.find(object);
    return it == t.controls.end() ? nullptr : it->second;
}
