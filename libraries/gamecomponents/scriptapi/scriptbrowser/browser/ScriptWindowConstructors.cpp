/*
 * Gives scripts two native constructors, one for menus and one for browser windows, and adds them
 * to the process-wide GSMachine table. Each native builds a C++ object and pushes it on the script
 * stack together with its script class. A menu needs only the context, while a window comes from
 * the context's GameBrowserInterface, found as that context's static object.
 */
#include "browser/ScriptWindowConstructors.h"

#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "menu/GSOMenu.h"

#include "context/GSContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <mutex>

namespace ScriptWindowConstructorsLocal {

void NewMenu(GSRuntime::GSContext* context, GSRuntime::GSStack* stack)
{
    stack->PushNewNativeObject(new GSOMenu(context), GSOMenu::ScriptClass());
}

void NewBrowser(GSRuntime::GSContext* context, GSRuntime::GSStack* stack)
{
    GSRuntime::GSClass* cls = GameBrowserInterface::ScriptClass();
    // A null context, a null class or a static object of another type all end as a null interface,
    // which the check below turns into a script exception with nothing pushed.
    auto* interface = context && cls ? dynamic_cast<GameBrowserInterface*>(context->GetStaticObject(cls)) : nullptr;
    GameBrowser* browser = interface ? interface->NewBrowser() : nullptr;
    if (!browser) {
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(),
                                       "Constructors::NewBrowser> called before user interface initialised", false);
        return;
    }
    stack->PushNewNativeObject(browser, GameBrowser::ScriptClass());
}

} // namespace ScriptWindowConstructorsLocal

void ScriptWindowConstructors::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        const struct
        {
            const char* signature;
            GSRuntime::GSCNativeFunction::Function function;
        } natives[] = {
            {"$Browser@Constructors::NewBrowser()", &ScriptWindowConstructorsLocal::NewBrowser},
            {"$Menu@Constructors::NewMenu()", &ScriptWindowConstructorsLocal::NewMenu},
        };
        static_assert(sizeof natives / sizeof natives[0] == kNativeCount);
        // A signature that is already in the table is left alone, so the first registration wins.
        for (const auto& n : natives)
            if (!machine.FindNative("Constructors", n.signature))
                machine.AddNative(new GSRuntime::GSCNativeFunction("Constructors", n.signature, n.function));
    });
}
