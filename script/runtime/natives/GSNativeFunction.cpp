/*
 * Binds script signatures to C++ functions and holds the shared code with which natives read
 * arguments. A call passes through a GSNativeFunction object to a plain function or a context
 * member, which reads parameters by index from the current frame and pushes its result onto the
 * same stack. InitCoreNatives prepares the machine's tables and then registers the object, Router,
 * Math and Str natives. The Math natives share one random state, which their registration seeds.
 */
#include "natives/GSNativeFunction.h"

#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "stack/GSStack.h"
#include "time/CXClock.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace GSRuntime {

// True means only that the function ran; it may still have returned early without pushing a
// result.
bool GSCNativeFunction::Call(GSObjectReference* self, GSStack* stack)
{
    if (!self)
        return false;
    function(GSObjectContext(self), stack);
    return true;
}

// Lets the template Call in the header reach an object's context while GSObjectReference is only
// forward-declared there.
GSContext* GSNativeSelfContext(GSObjectReference* self)
{
    return GSObjectContext(self);
}

uint64_t GSNativeArg(GSStack* stack, int i)
{
    GSFunction* f = stack->Function();
    // Parameters count from 1 and the index must stay below argumentCount, so parameter 2 is
    // readable only when the count is at least 3. Anything outside reads as 0.
    if (!f || i < 0 || uint32_t(i) >= f->argumentCount)
        return 0;
    return stack->Locals()[i];
}

int32_t GSNativeArgInt(GSStack* stack, int i)
{
    return int32_t(uint32_t(GSNativeArg(stack, i)));
}

float GSNativeArgFloat(GSStack* stack, int i)
{
    // The low 32 bits of the slot are the float's bit pattern, not a number to convert: 0x3F800000
    // reads as 1.0.
    return std::bit_cast<float>(uint32_t(GSNativeArg(stack, i)));
}

const char* GSNativeArgText(GSStack* stack, int i)
{
    GSString* s = GSString::FromReference(GSNativeArg(stack, i));
    return s ? s->text.Text() : nullptr;
}

namespace {

void GetGSClassName(GSContext*, GSStack* stack)
{
    GSScriptInstance* self = stack->SelfHeader();
    // The new string is made in the running thread's context; the context parameter is ignored.
    GSContext* context = GSThread::CurrentContext();
    stack->PushString(context, self && self->scriptClass ? self->scriptClass->name : "void");
}

// The Math generator: one process-wide state, advanced by the multiplication
// 31415821 done in base-10000 halves so that nothing overflows.
int32_t g_mathRandomState = 1;

// Returns 0 to 65534 and moves the state on. From state 1: p1 = 0 and p0 = 1, the product is
// 31415821, the new state 31415822, and the draw 31415822 % 65535 = 24557.
int32_t MathDraw()
{
    const int64_t state = g_mathRandomState;
    const int64_t p1 = state / 10000;
    const int64_t p0 = state % 10000;
    const int64_t product = (((p0 * 3141 + p1 * 5821) % 10000) * 10000 + p0 * 5821) % 100000000;
    g_mathRandomState = int32_t((product + 1) % 100000000);
    return int32_t(std::llabs(int64_t(g_mathRandomState)) % 65535);
}

void MathRandFloat(GSContext*, GSStack* stack)
{
    const float lo = GSNativeArgFloat(stack, 1);
    const float hi = GSNativeArgFloat(stack, 2);
    const float r = float(MathDraw());
    stack->PushFloat(lo + r / 65535.0f * (hi - lo));
}

// The fraction stays below 1, so for small spans hi is not reached: Rand(0,10) with a draw of
// 24557 gives 3.747, cut to 3. With hi below lo the step is negative and the result moves down
// from lo.
void MathRandInt(GSContext*, GSStack* stack)
{
    const int32_t lo = GSNativeArgInt(stack, 1);
    const int32_t hi = GSNativeArgInt(stack, 2);
    const float r = float(MathDraw());
    const float step = r / 65535.0f * float(int64_t(hi) - int64_t(lo));
    // Truncation toward zero; a span beyond the 32-bit range saturates.
    const int64_t add = step >= 2147483647.0f ? INT32_MAX : step <= -2147483648.0f ? INT32_MIN : int64_t(step);
    stack->PushInt(int32_t(uint32_t(uint64_t(int64_t(lo) + add))));
}

void MathSqrt(GSContext*, GSStack* stack)
{
    stack->PushFloat(std::sqrt(GSNativeArgFloat(stack, 1)));
}

} // namespace

void GSRegisterMathNatives()
{
    // Seeded in whole seconds, so registering twice within one second restarts the same sequence.
    g_mathRandomState = int32_t(uint32_t(uint64_t(CXClock::RealtimeNanos() / 1000000000)));
    GSMachine& m = GSMachine::Get();
    m.AddNative(new GSCNativeFunction("Math", "$float@Math::Rand(float,float)", MathRandFloat));
    m.AddNative(new GSCNativeFunction("Math", "$int@Math::Rand(int,int)", MathRandInt));
    m.AddNative(new GSCNativeFunction("Math", "$float@Math::Sqrt(float)", MathSqrt));
}

} // namespace GSRuntime

void GSMachine::InitCoreNatives()
{
    using namespace GSRuntime;
    m_names.reserve(251);
    m_identities.reserve(251);
    m_strings.Init(256);
    AddNative(new GSCNativeFunction("GSObject", "$string@GSObject::GetGSClassName()", GetGSClassName));
    GSGameObject::RegisterNatives();
    using C = GSCPPContextNativeFunction<GSContext>;
    const char* r = "Router";
    // These members run on the context of the object called on and receive only the stack, not the
    // object itself. The two GetGameObject entries differ only in parameter type, so the signature
    // text is what tells them apart.
    AddNative(new C(r, "$GameObject@Router::GetGameObject(int)", &GSContext::NativeGetGameObjectById));
    AddNative(new C(r, "$GameObject@Router::GetForeignGameObject(int)", &GSContext::NativeGetForeignGameObject));
    AddNative(new C(r, "$GameObject@Router::GetGameObject(string)", &GSContext::NativeGetGameObjectByName));
    AddNative(
        new C(r, "$bool@Router::DoesGameObjectStillExist(GameObject)", &GSContext::NativeDoesGameObjectStillExist));
    AddNative(new C(r, "$void@Router::Info()", &GSContext::NativeInfo));
    AddNative(new C(r, "$void@Router::PostMessage(int,int,string,string,float)", &GSContext::NativePostMessage));
    AddNative(
        new C(r, "$GameObject@Router::GetCurrentThreadGameObject()", &GSContext::NativeGetCurrentThreadGameObject));
    GSRegisterMathNatives();
    GSRegisterStrNatives();
}
