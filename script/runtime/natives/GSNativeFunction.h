#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace GSRuntime {

class GSContext;
class GSObjectReference;
class GSStack;

// A native function of the program, found by its class name and signature
// text ("$void@GameObject::Sleep(float)"). It reads its arguments from the
// stack's current frame (local 1 is the first parameter) and pushes at most
// one result.
class GSNativeFunction
{
public:
    GSNativeFunction(const char* className, const char* signature) : className(className), signature(signature) {}
    virtual ~GSNativeFunction() = default;
    GSNativeFunction(const GSNativeFunction&) = delete;
    GSNativeFunction& operator=(const GSNativeFunction&) = delete;

    // False when the native could not be called on this object.
    virtual bool Call(GSObjectReference* self, GSStack* stack)
    {
        (void)self;
        (void)stack;
        return false;
    }

    Zel::PString className;
    Zel::PString signature;
};

// A plain function of (context, stack).
class GSCNativeFunction : public GSNativeFunction
{
public:
    using Function = void (*)(GSContext*, GSStack*);
    GSCNativeFunction(const char* className, const char* signature, Function function)
        : GSNativeFunction(className, signature), function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override;
    Function function;
};

// A member of the native class T of the object the native is called on.
template <class T>
class GSCPPNativeFunction : public GSNativeFunction
{
public:
    using Function = void (T::*)(GSStack*);
    GSCPPNativeFunction(const char* className, const char* signature, Function function)
        : GSNativeFunction(className, signature), function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        T* object = dynamic_cast<T*>(self);
        if (!object)
            return false;
        (object->*function)(stack);
        return true;
    }
    Function function;
};

// A member of the context class T of the object's context.
template <class T>
class GSCPPContextNativeFunction : public GSNativeFunction
{
public:
    using Function = void (T::*)(GSStack*);
    GSCPPContextNativeFunction(const char* className, const char* signature, Function function)
        : GSNativeFunction(className, signature), function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override;
    Function function;
};

GSContext* GSNativeSelfContext(GSObjectReference* self);

template <class T>
bool GSCPPContextNativeFunction<T>::Call(GSObjectReference* self, GSStack* stack)
{
    T* context = dynamic_cast<T*>(GSNativeSelfContext(self));
    if (!context)
        return false;
    (context->*function)(stack);
    return true;
}

// Argument access for natives: parameter i counts from 1.
uint64_t GSNativeArg(GSStack* stack, int i);
int32_t GSNativeArgInt(GSStack* stack, int i);
float GSNativeArgFloat(GSStack* stack, int i);
// The text of a string parameter, null for a null (or non-string) argument.
const char* GSNativeArgText(GSStack* stack, int i);

void GSRegisterStrNatives();
void GSRegisterMathNatives();

} // namespace GSRuntime
