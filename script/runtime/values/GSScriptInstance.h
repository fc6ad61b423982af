#pragma once

#include "values/GSTrackedObject.h"

#include <cstdint>

// Script values. Every value is one 64-bit slot: a signed 64-bit integer, a
// float in the low 32 bits (the high half kept), 0 or 1 for booleans, or a
// reference: the address of an area's reference word, 0 for null.
//
// An instance is five header words and then its member slots. Each class part
// (area) of an instance begins with its reference word, whose low 32 bits hold
// the negated member slot of the area (0 for the main area), and the word that
// points at the area's method-table rows. The header of any reference is at
// reference - (5 - that value) words.
namespace GSRuntime {

class GSClass;
class GSContext;
class GSObjectReference;

struct GSScriptInstance : public GSTrackedObject
{
    GSScriptInstance(GSContext* context, GSObjectReference* owner, GSClass* cls);
    ~GSScriptInstance() override = default;

    void Hold() override;
    void ClearContents() override;
    void DeleteOwner() override;
    void Destroy() override;

    // Member slot 0, the main area's reference word.
    uint64_t* Members() { return reinterpret_cast<uint64_t*>(this) + 5; }
    uint64_t MainReference() { return reinterpret_cast<uint64_t>(Members()); }

    int64_t referenceCount = 1;
    GSObjectReference* owner;
    GSClass* scriptClass;
};
static_assert(sizeof(GSScriptInstance) == 40, "an instance header is five words");

inline GSScriptInstance* GSHeaderOf(uint64_t reference)
{
    uint64_t* word = reinterpret_cast<uint64_t*>(reference);
    const int64_t area = int32_t(uint32_t(*word));
    return reinterpret_cast<GSScriptInstance*>(word - (5 - area));
}

// The member slot of the area a reference points at (0 for the main area).
inline int64_t GSAreaSlotOf(uint64_t reference)
{
    return -int64_t(int32_t(uint32_t(*reinterpret_cast<uint64_t*>(reference))));
}

// At count zero: an owner attached to a router is queued for deletion, any
// other owner deleted; an instance without owner is freed through its class.
void GSDestroyObject(GSScriptInstance* header);

inline void GSAddReference(uint64_t reference)
{
    if (reference)
        ++GSHeaderOf(reference)->referenceCount;
}

inline void GSReleaseReference(uint64_t reference)
{
    if (!reference)
        return;
    GSScriptInstance* header = GSHeaderOf(reference);
    if (--header->referenceCount == 0)
        GSDestroyObject(header);
}

// The reference of cls's area in the instance (main area or a parent's), or 0.
// Also 0 for a null argument, a classless instance, or a class that derives
// from GameObject when the instance has lost its owner. No count changes.
uint64_t GSCastReference(GSScriptInstance* header, GSClass* cls);
// The context whose tracker holds the instance, or null.
GSContext* GSReferenceContext(GSScriptInstance* header);
// Whether a container of one instance may hold a reference to another: not
// across contexts unless the referenced context is shared.
bool GSMayStore(GSScriptInstance* container, uint64_t reference);

struct GSScriptReference
{
    // Takes over the caller's reference.
    static void SetMember(GSScriptInstance* container, uint64_t* slot, uint64_t reference);
    // The caller keeps its reference; the slot adds one.
    static void SetMemberDI(GSScriptInstance* container, uint64_t* slot, uint64_t reference);
};

} // namespace GSRuntime
