/*
 * Gives scripts an object around a GamePermit, which it owns and through which its natives ask for
 * state, mutex and mask. LoadScriptClasses has to find the class before Make can succeed, because
 * an object that gets no script instance is thrown away. Permits are compared by the GameMutex
 * they belong to, and the guarded object is looked up through the router by node id at each
 * request.
 */
#include "permits/GSOPermit.h"

#include "args/GSNativeArgs.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "permits/GameMutex.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"

#include <atomic>
#include <mutex>

using GSRuntime::GSStack;

namespace GSOPermitLocal {

// Stays null when the script class was not found; the constructor then binds nothing and Make
// answers null.
std::atomic<GSRuntime::GSClass*> g_permitClass{nullptr};
std::atomic<size_t> g_registered{0};

using Method = void (GSOPermit::*)(GSStack*);

struct Entry
{
    const char* signature;
    Method method;
};

const Entry kPermitNatives[] = {
    {"$int@Permit::GetState()", &GSOPermit::NativeGetState},
    {"$void@Permit::Release()", &GSOPermit::NativeRelease},
    {"$bool@Permit::IsForSameObjectAs(Permit)", &GSOPermit::NativeIsForSameObjectAs},
    {"$bool@Permit::HasSamePermissionsAs(Permit)", &GSOPermit::NativeHasSamePermissionsAs},
    {"$object@Permit::GetObjectBase()", &GSOPermit::NativeGetObjectBase},
    {"$void@Permit::SetOwnerObject(GameObject)", &GSOPermit::NativeSetOwnerObject},
};

static_assert(sizeof kPermitNatives / sizeof kPermitNatives[0] == GSOPermit::kNativeCount);

// The permit argument; null (with the script exception raised) when it is
// missing or no permit.
GSOPermit* ReadPermit(GSStack* stack)
{
    GSOPermit* other = nullptr;
    // The last argument refuses null here, while NativeSetOwnerObject passes true to allow it.
    return GSNativeArgs(stack).GetObject(1, other, false) ? other : nullptr;
}

const GameMutex* MutexOf(const GSOPermit& permit)
{
    return permit.Permit() ? permit.Permit()->GetMutex() : nullptr;
}

} // namespace GSOPermitLocal

GSOPermit::GSOPermit(std::unique_ptr<GamePermit> permit, GSRuntime::GSContext* owner) : m_permit(std::move(permit))
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && owner)
        SetScriptClass(cls, owner);
}

GSOPermit::~GSOPermit() = default;

// Takes the permit over in every case: if no instance could be made, deleting the object destroys
// the permit with it. A null permit or a null context gives null.
GSOPermit* GSOPermit::Make(std::unique_ptr<GamePermit> permit, GSRuntime::GSContext* context)
{
    if (!permit)
        return nullptr;
    auto* object = new GSOPermit(std::move(permit), context);
    if (!object->instance) {
        delete object;
        return nullptr;
    }
    return object;
}

void GSOPermit::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOPermitLocal::Entry& e : GSOPermitLocal::kPermitNatives) {
            // A signature the machine already has is neither added again nor counted.
            if (machine.FindNative("Permit", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOPermit>("Permit", e.signature, e.method));
            ++GSOPermitLocal::g_registered;
        }
    });
}

size_t GSOPermit::CountRegistered()
{
    return GSOPermitLocal::g_registered.load();
}

bool GSOPermit::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("Permit.gsl", "Permit", cls);
    GSOPermitLocal::g_permitClass.store(cls);
    return found;
}

GSRuntime::GSClass* GSOPermit::ScriptClass()
{
    return GSOPermitLocal::g_permitClass.load();
}

void GSOPermit::NativeGetState(GSStack* stack)
{
    // An object without a permit reports Released.
    stack->PushInt(m_permit ? int32_t(m_permit->GetState()) : int32_t(GamePermit::State::Released));
}

void GSOPermit::NativeRelease(GSStack*)
{
    // The permit object is kept after its release, so NativeGetState goes on asking it.
    if (m_permit)
        m_permit->Release(false);
}

void GSOPermit::NativeIsForSameObjectAs(GSStack* stack)
{
    const GSOPermit* other = GSOPermitLocal::ReadPermit(stack);
    if (!other)
        return;
    stack->PushInt(GSOPermitLocal::MutexOf(*this) == GSOPermitLocal::MutexOf(*other) ? 1 : 0);
}

void GSOPermit::NativeHasSamePermissionsAs(GSStack* stack)
{
    const GSOPermit* other = GSOPermitLocal::ReadPermit(stack);
    if (!other)
        return;
    // Needs the same mutex, a permit on both sides and equal masks; the null tests come before the
    // masks are read.
    const bool same = GSOPermitLocal::MutexOf(*this) == GSOPermitLocal::MutexOf(*other) && m_permit &&
                      other->m_permit && m_permit->GetMask() == other->m_permit->GetMask();
    stack->PushInt(same ? 1 : 0);
}

void GSOPermit::NativeGetObjectBase(GSStack* stack)
{
    const GameMutex* mutex = GSOPermitLocal::MutexOf(*this);
    GSRuntime::GSGameObject* guarded = nullptr;
    // Without a guarded node, a context or a router, guarded stays null and null is pushed. The
    // cast also gives null for a node that is not a game object.
    if (mutex && mutex->GetGuardedNode() != GamePermitHost::kNoRecipient && context && context->router)
        guarded = dynamic_cast<GSRuntime::GSGameObject*>(context->router->GetNode(mutex->GetGuardedNode()));
    stack->PushNativeObject(guarded, nullptr);
}

void GSOPermit::NativeSetOwnerObject(GSStack* stack)
{
    GSRuntime::GSGameObject* owner = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, owner, true))
        return;
    if (!m_permit || !m_permit->GetMutex())
        return;
    // A null owner is a valid request and sets kNoRecipient. The owner is handed on as a node id,
    // not as a pointer.
    m_permit->SetRecipient(owner ? owner->nodeId : GamePermitHost::kNoRecipient);
}
