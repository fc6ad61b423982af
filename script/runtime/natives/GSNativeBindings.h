#pragma once

#include "natives/GSNativeFunction.h"

#include <map>
#include <mutex>
#include <utility>

namespace GSRuntime {

// Which native object of the program each script object stands for. Natives
// of a class find their target here rather than in the script object, so an
// owner that unbinds its object before it goes leaves a later script call
// on a stale reference finding nothing, never freed memory. Several script
// objects may stand for one target.
//
// Lock order: each table has a mutex of its own, held only inside one call;
// no call takes another lock while holding it.
template <class T>
class GSObjectBindings
{
public:
    // A null object or target binds nothing.
    void Bind(GSObjectReference* object, T* target)
    {
        if (!object || !target)
            return;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_targets[object] = target;
    }

    void Unbind(GSObjectReference* object)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_targets.erase(object);
    }

    // Every script object that stands for the target lets go of it.
    void UnbindTarget(const T* target)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto it = m_targets.begin(); it != m_targets.end();)
            it = it->second == target ? m_targets.erase(it) : std::next(it);
    }

    T* Find(GSObjectReference* object) const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        const auto it = m_targets.find(object);
        return it == m_targets.end() ? nullptr : it->second;
    }

    // The first script object (by address) that stands for the target, or null.
    GSObjectReference* ObjectOf(const T* target) const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (const auto& [object, bound] : m_targets)
            if (bound == target)
                return object;
        return nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::map<GSObjectReference*, T*> m_targets;
};

// A native method whose target is looked up by the script object it is
// called on; the call fails (false) when the object stands for nothing.
template <class T>
class GSBoundNativeFunction : public GSNativeFunction
{
public:
    using Function = void (*)(T&, GSStack*);
    using Lookup = T* (*)(GSObjectReference*);

    // One row of a class's native table.
    struct Entry
    {
        const char* signature;
        Function function;
    };

    GSBoundNativeFunction(const char* className, const char* signature, Lookup lookup, Function function)
        : GSNativeFunction(className, signature), m_lookup(lookup), m_function(function)
    {
    }

    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        T* target = m_lookup(self);
        if (!target)
            return false;
        m_function(*target, stack);
        return true;
    }

private:
    Lookup m_lookup;
    Function m_function;
};

} // namespace GSRuntime
