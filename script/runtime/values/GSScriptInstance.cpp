/*
 * Lifetime and storing rules for script instances. A count that drops to zero leads to
 * GSDestroyObject, which ends the instance through its owner or its class, while the
 * tracked-object overrides take an instance apart without waiting for that. Member writes ask
 * GSMayStore whether the two contexts allow the reference, and release the slot's old value last.
 */
#include "values/GSScriptInstance.h"

#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "library/GSClass.h"
#include "router/GSNode.h"
#include "values/GSArray.h"
#include "values/GSObject.h"

namespace GSRuntime {

GSScriptInstance::GSScriptInstance(GSContext* context, GSObjectReference* owner, GSClass* cls)
    : owner(owner), scriptClass(cls)
{
    if (GSObjectTracker* tracker = GSContext::TrackerOf(context))
        tracker->Track(this);
}

void GSScriptInstance::Hold()
{
    // Releasing all the counts held before this brings the total down to 2, not zero, so those
    // releases don't trigger GSDestroyObject.
    referenceCount += 2;
}

void GSScriptInstance::ClearContents()
{
    if (owner && owner->kind == GSKindString)
        return;
    if (owner && owner->kind == GSKindArray) {
        static_cast<GSArray*>(owner)->Resize(0);
    } else if (owner && owner->kind == GSKindGameObject) {
        // DetachInstance gives back no count, so the instance parts from its game object with one
        // count more than before.
        ++referenceCount;
        static_cast<GSObject*>(owner)->DetachInstance();
        owner = nullptr;
    }
    if (scriptClass)
        scriptClass->ReleaseMembers(this);
}

void GSScriptInstance::DeleteOwner()
{
    if (owner && (owner->kind == GSKindObject || owner->kind == GSKindGameObject)) {
        ++referenceCount;
        // Saved first because DetachInstance clears owner. With its instance forgotten, the
        // object's destructor returns early and leaves this header alone.
        GSObjectReference* doomed = owner;
        static_cast<GSObject*>(doomed)->DetachInstance();
        owner = nullptr;
        delete doomed;
    }
}

void GSScriptInstance::Destroy()
{
    trackingSlot = nullptr;
    if (owner && (owner->kind == GSKindArray || owner->kind == GSKindString)) {
        delete owner; // the instance is part of it
        return;
    }
    if (scriptClass)
        scriptClass->FreeInstance(this);
}

void GSDestroyObject(GSScriptInstance* header)
{
    GSObjectReference* owner = header->owner;
    if (owner) {
        if (owner->kind == GSKindGameObject) {
            GSGameObject* go = static_cast<GSGameObject*>(static_cast<GSObject*>(owner));
            if (go->router || (go->nodeFlags & GSNode::kFlagInUpdate)) {
                // Deleted by the router's node pass, outside any running script.
                go->nodeFlags |= GSNode::kFlagDeleteRequested;
                go->ScheduleDelete();
                return;
            }
        }
        // An array's header goes with its owner. For an object, ~GSObject finds the count at 0 and
        // frees the instance through its class. Either way header must not be touched afterwards.
        delete owner;
        return;
    }
    if (header->scriptClass)
        header->scriptClass->FreeInstance(header);
}

uint64_t GSCastReference(GSScriptInstance* header, GSClass* cls)
{
    if (!header || !cls || !header->scriptClass)
        return 0;
    if (cls->isGameObjectClass && !header->owner)
        return 0;
    GSClass* own = header->scriptClass;
    if (own == cls)
        return header->MainReference();
    // areaOffset counts 8-byte member slots: 4 gives a reference 32 bytes past the main area. Just
    // this list is searched, so a more distant ancestor matches only if it is listed here too.
    for (size_t i = own->parents.size(); i-- > 0;)
        if (own->parents[i].cls == cls)
            return reinterpret_cast<uint64_t>(header->Members() + own->parents[i].areaOffset);
    return 0;
}

GSContext* GSReferenceContext(GSScriptInstance* header)
{
    return header ? GSObjectTracker::ContextOf(header) : nullptr;
}

bool GSMayStore(GSScriptInstance* container, uint64_t reference)
{
    if (!reference)
        return true;
    GSContext* mine = GSReferenceContext(container);
    GSContext* theirs = GSReferenceContext(GSHeaderOf(reference));
    // An instance without a context passes. Sharing works one way: the referenced context must be
    // the shared one, not the container's.
    return !mine || !theirs || mine == theirs || theirs->sharedAcrossContexts;
}

void GSScriptReference::SetMember(GSScriptInstance* container, uint64_t* slot, uint64_t reference)
{
    // A refused reference still costs the caller its count, and the slot becomes null rather than
    // keeping its old value.
    if (reference && !GSMayStore(container, reference)) {
        GSReleaseReference(reference);
        reference = 0;
    }
    const uint64_t old = *slot;
    *slot = reference;
    GSReleaseReference(old);
}

void GSScriptReference::SetMemberDI(GSScriptInstance* container, uint64_t* slot, uint64_t reference)
{
    if (reference && !GSMayStore(container, reference))
        reference = 0;
    // Added before the old value is released: storing the reference the slot already holds at
    // count 1 goes 1, 2, 1 instead of destroying the instance.
    GSAddReference(reference);
    const uint64_t old = *slot;
    *slot = reference;
    GSReleaseReference(old);
}

} // namespace GSRuntime
