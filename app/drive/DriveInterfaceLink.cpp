/*
 * Passes state between two threads through one mutex: the drive's world queues calls and sets
 * targets, and the showing module drains the queue and writes back its answers. The getters copy
 * under the lock, so a reader holds a snapshot that may be out of date once it returns. Object and
 * vehicle targets share one position and orientation, and setting either clears the other. The
 * mutex is not recursive, so code run under it must not call the link again.
 */
#include "DriveInterfaceLink.h"

#include <utility>

#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"

namespace drive {

void DriveInterfaceLink::Post(Call call)
{
    if (!call)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    // With 256 calls waiting, a new one pushes out the front call and the queue stays at 256. Only
    // the first drop warns, since m_dropped is never set back.
    if (m_calls.size() >= kMaxCalls) {
        // A drive nobody shows keeps no backlog: its scripts may post every frame.
        if (m_dropped++ == 0)
            Zel::LogWarning("DriveInterfaceLink::Post> no driving module serves the drive: older calls are dropped");
        m_calls.erase(m_calls.begin());
    }
    m_calls.push_back(std::move(call));
}

size_t DriveInterfaceLink::RunCalls(W2InterfaceModuleHooks& shown)
{
    std::vector<Call> calls;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A call posted while these run lands in the emptied m_calls and waits for the next
        // RunCalls, so the returned count leaves it out.
        calls.swap(m_calls);
    }
    // Outside the lock: a call may post again.
    for (const Call& call : calls)
        call(shown);
    return calls.size();
}

size_t DriveInterfaceLink::PendingCalls() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls.size();
}

size_t DriveInterfaceLink::DroppedCalls() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dropped;
}

DriveInterfaceLink::Answers DriveInterfaceLink::GetAnswers() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_answers;
}

void DriveInterfaceLink::SetAnswers(const Answers& answers)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers = answers;
}

void DriveInterfaceLink::Amend(const std::function<void(Answers&)>& change)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The change runs under m_lock and may touch only the answers handed to it. The next
    // SetAnswers overwrites what it wrote.
    change(m_answers);
}

void DriveInterfaceLink::NoteEmptiedTrain(uint32_t emptied, uint32_t now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_emptied.size() >= kMaxCalls)
        m_emptied.erase(m_emptied.begin());
    m_emptied.emplace_back(emptied, now);
    // With train 5 as target, a note of (5, 7) makes GetAnswers say 7 before the module has taken
    // the pair.
    if (m_answers.targetTrain == emptied)
        m_answers.targetTrain = now;
}

std::vector<std::pair<uint32_t, uint32_t>> DriveInterfaceLink::TakeEmptiedTrains()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_emptied, {});
}

void DriveInterfaceLink::SetScriptedPlacedCamera(uint32_t id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_scriptedCamera = id;
}

uint32_t DriveInterfaceLink::GetScriptedPlacedCamera() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_scriptedCamera;
}

void DriveInterfaceLink::SetScriptedObjectTarget(uint32_t id, const WorldCoordinate& at)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_objectTarget = id;
    m_vehicleTarget = nullptr;
    m_objectTargetAt = at;
    m_objectTargetOrientation = Zel::Quaternion{};
    // Going from one object to another leaves the viewed flag as it was; here only clearing the
    // target drops it.
    if (id == kNoObjectTarget)
        m_answers.objectTargetViewed = false;
}

void DriveInterfaceLink::SetScriptedVehicleTarget(const void* vehicle, const WorldCoordinate& at)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_objectTarget = kNoObjectTarget;
    m_vehicleTarget = vehicle;
    m_objectTargetAt = at;
    m_objectTargetOrientation = Zel::Quaternion{};
    m_answers.objectTargetViewed = false;
}

bool DriveInterfaceLink::GetScriptedVehicleTarget(const void*& vehicle) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    vehicle = m_vehicleTarget;
    return m_vehicleTarget != nullptr;
}

void DriveInterfaceLink::FollowScriptedObjectTarget(uint32_t id, const WorldCoordinate& at,
                                                    const Zel::Quaternion& orientation)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A late step for a replaced target is ignored. Without a target m_objectTarget equals
    // kNoObjectTarget, so that id has to be refused first or it would match.
    if (id != kNoObjectTarget && m_objectTarget == id) {
        m_objectTargetAt = at;
        m_objectTargetOrientation = orientation;
    }
}

uint32_t DriveInterfaceLink::ViewedObjectTarget() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_answers.objectTargetViewed ? m_objectTarget : kNoObjectTarget;
}

void DriveInterfaceLink::FollowScriptedVehicleTarget(const void* vehicle, const WorldCoordinate& at)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (vehicle && m_vehicleTarget == vehicle)
        m_objectTargetAt = at;
}

void DriveInterfaceLink::SetShownTrain(uint32_t id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_shownTrain = id;
}

uint32_t DriveInterfaceLink::GetShownTrain() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shownTrain;
}

uint32_t DriveInterfaceLink::GetScriptedObjectTarget() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_objectTarget;
}

bool DriveInterfaceLink::GetScriptedObjectTarget(WorldCoordinate& at) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // On false the caller's variable is left as it was.
    if (m_objectTarget == kNoObjectTarget && !m_vehicleTarget)
        return false;
    at = m_objectTargetAt;
    return true;
}

bool DriveInterfaceLink::GetScriptedObjectPose(WorldCoordinate& at, Zel::Quaternion& orientation) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_objectTarget == kNoObjectTarget && !m_vehicleTarget)
        return false;
    at = m_objectTargetAt;
    orientation = m_objectTargetOrientation;
    return true;
}

DriveInterfaceLink* DriveInterfaceLink::Of(W2InterfaceModuleHooks& module)
{
    // A cast across to an unrelated base, decided by the module's real type at run time.
    auto* linked = dynamic_cast<DriveLinkedModule*>(&module);
    return linked ? &linked->GetInterfaceLink() : nullptr;
}

} // namespace drive
