#pragma once

#include "graph/TrackTypes.h"
#include "graph/TrackVertex.h"
#include "graph/TriggerBase.h"

#include <cstdint>
#include <map>

class CXStream;

// What a junction needs of the multiplayer layer and the script router.
// Without services a junction behaves as in a game of one: it is the
// authority and posts nothing.
class JunctionServices
{
public:
    virtual ~JunctionServices() = default;
    // No multiplayer game, or this machine is the server.
    virtual bool HasAuthority() const = 0;
    // Whether a peer has joined the game as a client.
    virtual bool IsJoinedClient(uint32_t peer) const = 0;
    // A script message from the junction's node (no destination, no delay).
    virtual void PostMessage(const char* major, const char* minor) = 0;
    // A request to the server carrying the int tag "dir".
    virtual void SendToServer(const char* major, const char* minor, int32_t dir) = 0;
    // The junction's replicated state changed.
    virtual void MarkDirty() = 0;
    // Seconds on the global clock (the clients' toggle rate limit).
    virtual double Now() const = 0;
    // A user's toggle handed to the junction's script object: true when its
    // script class derives from "JunctionBase" and its
    // "UserRequestToggle()" ran (the script throws the junction, or not);
    // false when there is no such script, and the junction throws itself.
    virtual bool RunUserToggleScript() { return false; }

    // Permits on the junction's game mutex, which grants them by its own
    // rule. A permit for a requester's message node with a mask (0 asks for
    // the junction alone), named by a handle; 0 when none is made (no mutex
    // yet, or a requester controlled by another peer).
    virtual uint32_t CreatePermit(uint32_t /*requesterNode*/, int32_t /*mask*/) { return 0; }
    // Force revokes a permit that is granted.
    virtual void ReleasePermit(uint32_t /*permit*/, bool /*force*/) {}
    // The train of a message node, null when the node is no train.
    virtual const class JunctionTrain* FindTrain(uint32_t /*node*/) const { return nullptr; }
    // The junction's own permit, which keeps it from permit control.
    virtual bool CreateOwnPermit(int32_t /*mask*/) { return false; }
    virtual void ReleaseOwnPermit() {}
    // A permit on the junction's mutex that the caller owns (a script's
    // "Permit"); null when none is made.
    virtual class GamePermit* MakePermit(uint32_t /*requesterNode*/, int32_t /*mask*/) { return nullptr; }
};

// A train as a junction sees it: its vehicles in order, first to last, by the
// stretch each stands on, and which way it moves.
class JunctionTrain
{
public:
    virtual ~JunctionTrain() = default;
    virtual int CountVehicles() const = 0;
    // -1 when the vehicle stands on no stretch.
    virtual int32_t GetVehicleStretch(int index) const = 0;
    // Signed, metres per second.
    virtual float GetSmoothedVelocity() const = 0;
    // The train's message node, which permits for it name.
    virtual uint32_t GetMessageNode() const { return 0; }
};

// The persisted state of a junction: u32 version 0, i8 default setting
// (-128 none), u8 setting, u8 manual control, u8 own permit (8 bytes).
struct JunctionStateRecord
{
    static constexpr int8_t kNoDefault = -128;
    uint32_t version = 0;
    int8_t defaultSetting = kNoDefault;
    uint8_t setting = 0;
    uint8_t manualControl = 1;
    uint8_t ownPermit = 0;
};

// The logic of a junction at a vertex: it throws the vertex's setting on the
// authority and asks the server for it on a client, posts "Junction"/"Toggled"
// when the setting changes, and takes the server's setting by replication.
// Requests from peers ("Junction"/"Set") are honoured only on the authority,
// from a joined client, under the same checks as a user's toggle and with a
// setting the vertex has.
//
// World thread only; no lock.
class JunctionBase : public TrackVertexObserver, private TriggerObserver
{
public:
    static constexpr uint32_t kReplicationChannel = 1;
    static constexpr uint32_t kSourceServer = 4097;
    static constexpr uint32_t kSourceHost = 4099;

    JunctionBase(WorldCel* cel, JunctionServices* services);
    ~JunctionBase();
    JunctionBase(const JunctionBase&) = delete;
    JunctionBase& operator=(const JunctionBase&) = delete;

    // Binds to the vertex; false (unbound) when it is missing or another
    // junction controls it.
    bool SetVertex(uint32_t vertexId);
    void DetachFromVertex();
    // Forgets the vertex (it has dropped this junction already).
    void OnTrackVertexDeleted(TrackVertex* vertex) override;
    bool IsBound() const { return m_vertex != nullptr; }
    TrackVertex* GetVertex() const { return m_vertex; }
    int GetDirection() const;

    bool SetDirection(int direction);
    // Sets the junction so that the train passes into the branch of the
    // direction from where it comes (permits are not touched); false, with a
    // warning, when no setting joins the two.
    bool SwitchForTrain(const JunctionTrain* train, int direction);
    // The link by which the train's leading vehicle reaches the junction, the
    // target's side left out (-1 for none); -1 when unbound or unknown.
    int32_t FindTrainApproachLink(const JunctionTrain* train, int32_t target) const;
    void ToggleJunction();
    // A user asks to throw the junction: false when manual control is off,
    // the junction is held by a permit, or a client asks too often. Else the
    // script object's "UserRequestToggle()" decides (RunUserToggleScript);
    // a junction without such a script throws itself.
    bool UserRequestToggle();
    void SetManualControl(bool allowed) { m_manualControl = allowed; }
    bool GetManualControl() const { return m_manualControl; }
    // Whether a permit on the junction's mutex is granted (set by the permit service).
    void SetHeld(bool held) { m_held = held; }
    bool IsLockedForUser() const { return !m_manualControl || m_held; }

    // Where the junction returns when its mutex becomes free: on the
    // authority only; while the mutex is free it throws the junction at once.
    bool SetDefaultDirection(int direction);
    // The junction's mutex granted its first permit (CaptureDirection) or
    // has none granted any more (ApplyCapturedDirection). Capturing keeps the
    // vertex's setting of that moment as the default, unless a default is
    // already kept; applying throws the vertex back to it on the authority
    // and forgets it. So a junction that trains and scripts throw while they
    // hold it returns to where it stood before the first permit, or to the
    // last SetDefaultDirection. The embedding object overrides both to tell
    // its track-graph observers (signals) after the junction's own step.
    virtual void CaptureDirection();
    virtual void ApplyCapturedDirection();

    // The masks asked of the mutex for directions 0, 1 and 2 (1, 2, 4 unless
    // a scenery junction's spec gives others).
    void SetPermitMasks(int32_t d0, int32_t d1, int32_t d2)
    {
        m_masks[0] = d0;
        m_masks[1] = d1;
        m_masks[2] = d2;
    }
    int32_t GetPermitMask(int direction) const { return direction >= 0 && direction <= 2 ? m_masks[direction] : 0; }
    // A permit for a requester and a direction (outside 0..2: the junction
    // alone); false when unbound or none is made.
    uint32_t RequestDirectionPermit(uint32_t requesterNode, int direction);
    // A train from a branch asks for that branch's mask, one from the trunk
    // or from nowhere for the junction alone.
    uint32_t RequestPermitForTrain(const JunctionTrain* train);
    // A permit a script owns, for a requester with a mask; also while
    // unbound. Null without services or when none is made.
    class GamePermit* MakeScriptPermit(uint32_t requesterNode, int32_t mask)
    {
        return m_services ? m_services->MakePermit(requesterNode, mask) : nullptr;
    }
    // The trigger the map object gives for re-entering trains (the lever's or
    // the scenery junction's own); null until it gives one.
    void SetReEnterTrigger(TriggerBase* trigger) { m_reEnter = trigger; }
    TriggerBase* GetReEnterTrigger() const { return m_reEnter; }

    // Trains about to run over the junction are reported into its approach
    // trigger (which posts no messages); a train first reported gets a
    // permit, one no longer reported in a pass gives it back.
    void InitApproachTrigger(TriggerRouter* router, int32_t ownerNode) { m_approach.Init(router, ownerNode, ""); }
    void ReportApproachingTrain(const JunctionTrain* train);
    void UpdateApproach(float step) { m_approach.Update(step); }
    size_t CountTrainPermits() const { return m_trainPermits.size(); }
    // Permit control is allowed while the junction holds no permit of its own.
    void SetAllowsPermitControl(bool allowed);
    bool DoesAllowPermitControl() const { return !m_ownPermit; }

    // A message from a peer; the setting comes from its int tag "dir".
    void HandleReplicatedMessage(uint32_t sender, const char* major, const char* minor, int32_t dir);
    bool ReplicatesOn(uint32_t source, uint32_t channel) const;
    bool WriteReplicationData(uint32_t source, uint32_t channel, CXStream& stream) const;
    bool SetReplicationData(uint32_t source, uint32_t channel, CXStream& stream);

    void SaveState(CXStream& stream) const;
    // False (nothing changed) for a record of another version.
    bool LoadState(CXStream& stream);
    int8_t GetDefaultSetting() const { return m_defaultSetting; }

private:
    bool HasAuthority() const { return !m_services || m_services->HasAuthority(); }
    void OnDirectionChanged();
    void RequestSetting(int8_t setting);
    // Steps the setting until the direction is d; the steps taken, -1 when none gives it.
    int SearchDirection(int direction);
    // Steps the setting until the two links are joined both ways; as above.
    int SearchPassage(int32_t from, int32_t target);
    bool IsValidSetting(int32_t setting) const;
    void AcquireOwnPermit();
    void ReleaseOwnPermit();
    void OnObjectEntered(int32_t node) override;
    void OnObjectLeft(int32_t node) override;

    WorldCel* m_cel;
    JunctionServices* m_services;
    TrackVertex* m_vertex = nullptr;
    int8_t m_defaultSetting = JunctionStateRecord::kNoDefault;
    bool m_manualControl = true;
    bool m_held = false;
    bool m_ownPermit = false;
    int32_t m_masks[3] = {1, 2, 4};
    // By train node: the permit asked for it (0 when none could be made).
    std::map<int32_t, uint32_t> m_trainPermits;
    TriggerBase m_approach;
    TriggerBase* m_reEnter = nullptr;
};
