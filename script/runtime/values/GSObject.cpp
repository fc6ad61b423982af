/*
 * Ties a native object to the script instance it carries, through instance on this side and owner
 * in the instance's header. The binding holds one count on the instance, which the destructor and
 * ReleaseInstance give back and DetachInstance leaves alone.
 */
#include "values/GSObject.h"

#include "library/GSClass.h"

namespace GSRuntime {

GSObject::~GSObject()
{
    if (!instance)
        return;
    GSScriptInstance* h = GSHeaderOf(instance);
    instance = 0;
    context = nullptr;
    // Count 1 means this object is the last holder; count 0 means GSDestroyObject is already
    // deleting it, hence no further decrement. With a higher count the instance stays for its
    // other holders, without an owner.
    if (h->referenceCount <= 1 && h->scriptClass) {
        if (h->referenceCount > 0)
            --h->referenceCount;
        h->scriptClass->FreeInstance(h);
    } else {
        h->owner = nullptr;
        if (--h->referenceCount == 0)
            GSDestroyObject(h);
    }
}

uint64_t GSObject::GetInstance(GSClass* cls)
{
    if (!instance || !cls)
        return instance;
    return GSCastReference(GSHeaderOf(instance), cls);
}

GSClass* GSObject::ScriptClass() const
{
    return instance ? GSHeaderOf(instance)->scriptClass : nullptr;
}

bool GSObject::SetScriptClass(GSClass* cls, GSContext* ctx)
{
    if (!cls) {
        ReleaseInstance();
        return false;
    }
    if (instance)
        return false;
    return GSClass::CreateInstance(cls, this, ctx);
}

void GSObject::ReleaseInstance()
{
    if (!instance)
        return;
    GSScriptInstance* h = GSHeaderOf(instance);
    instance = 0;
    context = nullptr;
    // With owner still set, a count of zero would make GSDestroyObject delete this object instead
    // of just freeing the instance.
    h->owner = nullptr;
    if (--h->referenceCount == 0)
        GSDestroyObject(h);
}

void GSObject::DetachInstance()
{
    if (instance)
        GSHeaderOf(instance)->owner = nullptr;
    instance = 0;
    context = nullptr;
}

GSObjectReference* GSOwnerOf(uint64_t reference)
{
    return reference ? GSHeaderOf(reference)->owner : nullptr;
}

GSContext* GSObjectContext(GSObjectReference* object)
{
    if (!object)
        return nullptr;
    if (object->kind == GSKindObject || object->kind == GSKindGameObject)
        return static_cast<GSObject*>(object)->context;
    const uint64_t r = object->GetInstance();
    return r ? GSReferenceContext(GSHeaderOf(r)) : nullptr;
}

} // namespace GSRuntime
