#pragma once

#include "streams/CXStreamDynamicBuffer.h"
#include "undo/UndoItemRefList.h"

#include <cstdint>
#include <memory>
#include <vector>

class W2WorldState;
struct WorldBox;
struct WorldItemHandle;

// One step of the editor's history: the items one edit created, modified and
// deleted, with the state each modified or deleted item had before the edit
// (state records of UndoItemRef, back to back, one stream per list and kind
// of entry). Applying the step restores those states, deletes what the edit
// created and gives the opposite step.
//
// The modified and deleted lists hold their ordinary entries first and their
// deferred ones after; the n-th ordinary entry owns the n-th record of the
// ordinary stream, and likewise for deferred ones. A handle is held for each
// recorded list item, so its id stays reserved while the step lives.
//
// Every record first notes whether the item lies on the route or the session
// (the modified flags the savers read), then records nothing more while the
// "disable-undo" setting is on or the step is invalid. A step becomes invalid
// when a state record could not be written or its modified list passes
// kMaxModified entries; it then holds no state and no handles.
//
// World thread only; no lock.
class UndoStateBuffer
{
public:
    static constexpr size_t kMaxModified = 8192;

    explicit UndoStateBuffer(W2WorldState& world);
    ~UndoStateBuffer();
    UndoStateBuffer(const UndoStateBuffer&) = delete;
    UndoStateBuffer& operator=(const UndoStateBuffer&) = delete;

    void RecordCreate(const UndoItemRef& ref);
    void RecordModify(const UndoItemRef& ref);
    void RecordDelete(const UndoItemRef& ref);
    // Applies the step backwards; box is emptied, then grown by what changed.
    // The opposite step, which the caller owns.
    std::unique_ptr<UndoStateBuffer> Undo(WorldBox& box);
    // Fills this new step as the opposite of another step's lists.
    void RecordInverse(const UndoItemRefList& deleted, const UndoItemRefList& modified, const UndoItemRefList& created);
    void Invalidate();

    bool IsInvalid() const { return m_invalid; }
    bool RouteTouched() const { return m_routeTouched; }
    bool SessionTouched() const { return m_sessionTouched; }
    bool IsEmpty() const { return m_created.IsEmpty() && m_modified.IsEmpty() && m_deleted.IsEmpty(); }
    const UndoItemRefList& Created() const { return m_created; }
    const UndoItemRefList& Modified() const { return m_modified; }
    const UndoItemRefList& Deleted() const { return m_deleted; }
    // Bytes of the ordinary state records, by which the history is trimmed.
    uint64_t OrdinaryStateBytes();
    size_t HandleCount() const { return m_handles.size(); }

    // Whether "disable-undo" (section "general") is on; read on every call.
    static bool UndoDisabled();

private:
    struct Placed
    {
        UndoItemRefList* list;
        size_t* ordinaryCount;
        CXStreamDynamicBuffer* ordinary;
        CXStreamDynamicBuffer* deferred;
    };
    void Touch(const UndoItemRef& ref);
    void TakeHandle(const UndoItemRef& ref);
    // Puts the reference into the list (ordinary entries before the first
    // deferred one) and writes its state record to the matching stream.
    void Place(const Placed& where, const UndoItemRef& ref);
    bool StreamsFailed() const;
    // Records the related items of a modification (the part Undo's opposite shares).
    void RecordModifyRelated(const UndoItemRef& ref, bool checked);
    void RecordDeleteRelated(const UndoItemRef& ref);

    W2WorldState& m_world;
    bool m_routeTouched = false;
    bool m_sessionTouched = false;
    bool m_invalid = false;
    UndoItemRefList m_created;
    UndoItemRefList m_modified;
    UndoItemRefList m_deleted;
    size_t m_modifiedOrdinary = 0;
    size_t m_deletedOrdinary = 0;
    std::vector<WorldItemHandle*> m_handles;
    CXStreamDynamicBuffer m_modifyStates;
    CXStreamDynamicBuffer m_deleteStates;
    CXStreamDynamicBuffer m_deferredModifyStates;
    CXStreamDynamicBuffer m_deferredDeleteStates;
};
