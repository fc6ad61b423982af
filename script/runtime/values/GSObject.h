#pragma once

#include "values/GSHeap.h"
#include "values/GSObjectReference.h"
#include "values/GSScriptInstance.h"

namespace GSRuntime {

class GSClass;
class GSContext;

// The native half of a script object whose class is declared in a library:
// it carries one instance of that class. When the last script reference goes
// the native object is deleted (game objects are queued for deletion); when the
// native object goes first, the instance lives on without an owner while
// scripts still hold it.
class GSObject : public GSObjectReference
{
public:
    GS_HEAP_OBJECT

    GSObject() : GSObjectReference(GSKindObject) {}
    ~GSObject() override;

    // The instance as cls (the main area without one); 0 when unbound or the
    // cast fails.
    uint64_t GetInstance(GSClass* cls = nullptr) override;
    // Null class: releases the instance, false. Already bound: false. Otherwise
    // a new instance of the class in the context, its initialisers run.
    virtual bool SetScriptClass(GSClass* cls, GSContext* context);
    // Drops this object's hold on its instance: owner cleared, one count released.
    void ReleaseInstance();
    // Forgets the instance without touching its count (context teardown).
    void DetachInstance();

    GSScriptInstance* Header() const { return instance ? GSHeaderOf(instance) : nullptr; }
    GSClass* ScriptClass() const;

    uint64_t instance = 0; // main area reference
    GSContext* context = nullptr;

protected:
    explicit GSObject(int32_t kind) : GSObjectReference(kind) {}
};

// The object that carries a reference's instance, or null.
GSObjectReference* GSOwnerOf(uint64_t reference);
// The script context of a native object: its own for objects, its tracker's otherwise.
GSContext* GSObjectContext(GSObjectReference* object);

} // namespace GSRuntime
