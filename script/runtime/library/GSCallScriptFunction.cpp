/*
 * Lets native code call a script function by its signature, with the arguments passed as C
 * varargs. The signature yields an area and a method index, the object's own method table yields
 * the function that serves them, and self and the arguments are pushed before the frame. A
 * function marked as a thread gets a thread from the owning game object and is not run here; the
 * rest run to completion on the router's sync thread, between BeginNestedCall and EndNestedCall.
 */
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "router/GSRouter.h"
#include "values/GSScriptInstance.h"

#include <bit>
#include <cstdarg>
#include <cstring>

namespace GSRuntime {

bool GSCallScriptFunction(GSClass* cls, GSScriptInstance* header, GSContext* context, const char* signature, ...)
{
    if (!cls || !header || !context || !context->router || !signature || !header->scriptClass)
        return false;
    int32_t area = 0, method = -1;
    if (!cls->FindFunctionInHierarchy(signature, &area, &method, nullptr) || method < 0)
        return false;
    GSClass* own = header->scriptClass;
    if (uint32_t(area) + 1 >= own->memberSlotCount)
        return false;
    // The call is virtual: the row of the object's own table serves it.
    uint64_t* areaWords = header->Members() + area;
    const uintptr_t row = uintptr_t(areaWords[1]);
    const uintptr_t first = uintptr_t(own->methods.data());
    if (row < first || (row - first) % sizeof(GSClass::MethodRow) != 0)
        return false;
    // The area's second word points at its first row, so the method index counts from there: a
    // pointer to row 4 with method 2 selects row 6.
    const size_t at = (row - first) / sizeof(GSClass::MethodRow) + size_t(method);
    if (at >= own->methods.size() || !own->methods[at].import || !own->methods[at].import->function)
        return false;
    GSFunction* function = own->methods[at].import->function;
    const GSClass::MethodRow& target = own->methods[at];
    if (function->codeLength == 0 || uint32_t(target.selfAdjust) >= own->memberSlotCount)
        return false;

    GSThread* thread;
    GSThread::Saved saved{};
    const bool threaded = function->IsThread();
    if (threaded) {
        GSObjectReference* owner = header->owner;
        GSGameObject* go = owner && owner->kind == GSKindGameObject
                               ? static_cast<GSGameObject*>(static_cast<GSObject*>(owner))
                               : nullptr;
        thread = go ? go->StartThread() : nullptr;
        if (!thread)
            return false;
    } else {
        thread = context->router->SyncThread();
        thread->BeginNestedCall(saved);
    }
    GSStack& stack = thread->stack;
    if (stack.top + function->argumentCount >= stack.base + stack.capacity) {
        if (!threaded)
            thread->EndNestedCall(saved);
        return false;
    }
    const uint64_t self = reinterpret_cast<uint64_t>(header->Members() + target.selfAdjust);
    GSAddReference(self);
    stack.PushValue(self);

    va_list args;
    va_start(args, signature);
    // If the function returns a value, the first vararg is the result pointer, null to discard it.
    // A thread call needs it too, though nothing is written through it, or the later arguments are
    // read one place off.
    void* result = function->ReturnsValue() ? va_arg(args, void*) : nullptr;
    const char* p = std::strchr(signature, '(');
    // For "(int,float)" p steps past '(' to "int", then past ',' to "float"; the closing ')' sets
    // it to null. Varargs promote float to double and bool to int, hence the types read.
    for (uint32_t k = 1; k < function->argumentCount; ++k) {
        if (p)
            ++p;
        const char* param = p ? p : "";
        if (std::strncmp(param, "float", 5) == 0)
            stack.PushFloat(float(va_arg(args, double)));
        else if (std::strncmp(param, "int", 3) == 0 || std::strncmp(param, "bool", 4) == 0)
            stack.PushInt(va_arg(args, int));
        else
            stack.PushValue(va_arg(args, uint64_t));
        if (p)
            p = std::strpbrk(p, ",)");
        if (p && *p == ')')
            p = nullptr;
    }
    va_end(args);

    if (!stack.PushFrame(function, 0)) {
        if (!threaded)
            thread->EndNestedCall(saved);
        return false;
    }
    if (threaded)
        return true;
    if (GSThread::Run(thread, 0) != ER_Done) {
        thread->EndNestedCall(saved);
        return false;
    }
    if (result) {
        const uint64_t value = *stack.top;
        // The caller's buffer needs 1 byte for type 1, 4 for types 2 and 3, and 8 otherwise.
        switch (function->returnType) {
        case 1:
            *static_cast<uint8_t*>(result) = value != 0;
            break;
        case 2:
        case 3: {
            const uint32_t low = uint32_t(value);
            std::memcpy(result, &low, 4);
            break;
        }
        default:
            std::memcpy(result, &value, 8);
            break;
        }
    }
    thread->EndNestedCall(saved);
    return true;
}

} // namespace GSRuntime
