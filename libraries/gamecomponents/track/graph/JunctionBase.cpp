/*
 * Controls the setting of one track vertex and the permits that go with it. Direction requests
 * step the vertex through its settings until one fits. With authority the found setting stays and
 * is announced through OnDirectionChanged; without it the old setting is put back and the server
 * is asked by message, which it checks in HandleReplicatedMessage. Settings also arrive through
 * SetReplicationData. Trains reported to the approach tracker get permits on entering and lose
 * them on leaving, while the junction's own permit is held when permit control is not allowed.
 */
#include "graph/JunctionBase.h"

#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "script/TrackScriptNatives.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstring>

namespace {

// One process-wide limit for a client's toggles, as the clicks of one user are.
double g_nextToggleAllowed = 0.0;

} // namespace

JunctionBase::JunctionBase(WorldCel* cel, JunctionServices* services) : m_cel(cel), m_services(services)
{
    m_approach.SetObserver(this);
}

JunctionBase::~JunctionBase()
{
    TrackScriptNatives::UnbindTarget(this);
    ReleaseOwnPermit();
    DetachFromVertex();
    // The tracker loses its observer before the map is walked, because OnObjectLeft erases entries
    // from that same map.
    m_approach.SetObserver(nullptr);
    for (const auto& [node, permit] : m_trainPermits)
        if (permit && m_services)
            m_services->ReleasePermit(permit, true);
    m_trainPermits.clear();
}

// Detaches first, so a failed call leaves the junction with no vertex rather than the previous
// one. A vertex already controlled by another junction is refused.
bool JunctionBase::SetVertex(uint32_t vertexId)
{
    DetachFromVertex();
    TrackVertex* v = m_cel ? m_cel->GetTrackVertex(vertexId) : nullptr;
    if (!v || (v->GetControllingJunction() && v->GetControllingJunction() != this))
        return false;
    // Observing the vertex is what keeps the bare pointer valid: OnTrackVertexDeleted clears it
    // when the vertex goes.
    v->AddObserver(this);
    m_vertex = v;
    return true;
}

void JunctionBase::DetachFromVertex()
{
    if (m_vertex)
        m_vertex->RemoveObserver(this);
    m_vertex = nullptr;
}

void JunctionBase::OnTrackVertexDeleted(TrackVertex* vertex)
{
    if (vertex == m_vertex)
        m_vertex = nullptr;
}

int JunctionBase::GetDirection() const
{
    return m_vertex ? m_vertex->GetDirection() : kDirectionNone;
}

// Returns the number of toggles needed, 0 to 3, and leaves the vertex in the setting it found;
// only a failure (-1) restores the old one. Callers that merely want to know the setting must save
// it beforehand and put it back. Needs a vertex.
int JunctionBase::SearchDirection(int direction)
{
    const int8_t s0 = m_vertex->GetSetting();
    for (int steps = 0; steps < 4; ++steps) {
        if (m_vertex->GetDirection() == direction)
            return steps;
        m_vertex->ToggleSetting();
    }
    m_vertex->SetSetting(s0);
    return -1;
}

bool JunctionBase::SetDirection(int direction)
{
    if (!m_vertex)
        return false;
    const int8_t s0 = m_vertex->GetSetting();
    const int steps = SearchDirection(direction);
    if (steps < 0)
        return false;
    if (steps == 0)
        return true;
    // The search has already thrown the vertex, so only the announcement is left. The own permit's
    // mask was made from the old direction, hence it is released and created again.
    if (HasAuthority()) {
        OnDirectionChanged();
        if (m_ownPermit) {
            ReleaseOwnPermit();
            AcquireOwnPermit();
        }
    } else {
        // Undo the local search and send the setting it found. The true returned below then means
        // asked for, not yet thrown.
        const int8_t found = m_vertex->GetSetting();
        m_vertex->SetSetting(s0);
        RequestSetting(found);
    }
    return true;
}

bool JunctionBase::SetDefaultDirection(int direction)
{
    if (!m_vertex || !HasAuthority())
        return false;
    // Without a stored default the live setting is changed; with one, only the default changes and
    // the vertex is put back as it was.
    if (m_defaultSetting == JunctionStateRecord::kNoDefault)
        return SetDirection(direction);
    const int8_t s0 = m_vertex->GetSetting();
    if (SearchDirection(direction) < 0)
        return false;
    m_defaultSetting = m_vertex->GetSetting();
    m_vertex->SetSetting(s0);
    if (m_ownPermit) {
        ReleaseOwnPermit();
        AcquireOwnPermit();
    }
    return true;
}

// Holding blocks user toggles and client requests. A default that is already stored is kept, so a
// second capture does not overwrite the first.
void JunctionBase::CaptureDirection()
{
    m_held = true;
    if (m_defaultSetting == JunctionStateRecord::kNoDefault && m_vertex)
        m_defaultSetting = m_vertex->GetSetting();
}

void JunctionBase::ApplyCapturedDirection()
{
    m_held = false;
    // Without authority the stored default is dropped and the vertex left alone.
    if (HasAuthority() && m_vertex && m_defaultSetting != JunctionStateRecord::kNoDefault &&
        m_defaultSetting != m_vertex->GetSetting()) {
        m_vertex->SetSetting(m_defaultSetting);
        OnDirectionChanged();
    }
    m_defaultSetting = JunctionStateRecord::kNoDefault;
}

uint32_t JunctionBase::RequestDirectionPermit(uint32_t requesterNode, int direction)
{
    if (!m_vertex || !m_services)
        return 0;
    return m_services->CreatePermit(requesterNode, GetPermitMask(direction));
}

uint32_t JunctionBase::RequestPermitForTrain(const JunctionTrain* train)
{
    if (!m_vertex || !train)
        return 0;
    // The -1 means that no particular exit is wanted. If no approach link is found, the permit is
    // requested for kDirectionNone.
    const int32_t link = FindTrainApproachLink(train, -1);
    const int direction = link == -1 ? kDirectionNone : m_vertex->GetDirectionOfStretch(link);
    return RequestDirectionPermit(train->GetMessageNode(), direction);
}

void JunctionBase::ReportApproachingTrain(const JunctionTrain* train)
{
    if (train)
        m_approach.ReportObject(int32_t(train->GetMessageNode()), 0.0f, false);
}

void JunctionBase::OnObjectEntered(int32_t node)
{
    // A node that already has a permit keeps it; an entry of 0 is tried again.
    const auto it = m_trainPermits.find(node);
    if (it != m_trainPermits.end() && it->second)
        return;
    // Records the node even when no train is found or no permit is given.
    m_trainPermits[node] = 0;
    if (const JunctionTrain* train = m_services ? m_services->FindTrain(uint32_t(node)) : nullptr)
        m_trainPermits[node] = RequestPermitForTrain(train);
}

void JunctionBase::OnObjectLeft(int32_t node)
{
    const auto it = m_trainPermits.find(node);
    if (it != m_trainPermits.end()) {
        if (it->second && m_services)
            m_services->ReleasePermit(it->second, false);
        m_trainPermits.erase(it);
    }
    // The own permit queues again behind the trains still holding theirs.
    if (m_ownPermit) {
        ReleaseOwnPermit();
        AcquireOwnPermit();
    }
}

void JunctionBase::SetAllowsPermitControl(bool allowed)
{
    // Releasing first makes AcquireOwnPermit create a new permit instead of returning early on the
    // flag.
    ReleaseOwnPermit();
    if (!allowed)
        AcquireOwnPermit();
}

void JunctionBase::AcquireOwnPermit()
{
    if (m_ownPermit || !m_services)
        return;
    // The mask is taken from the direction at this moment and does not follow later throws.
    m_ownPermit = m_services->CreateOwnPermit(GetPermitMask(m_vertex ? m_vertex->GetDirection() : kDirectionNone));
}

void JunctionBase::ReleaseOwnPermit()
{
    if (!m_ownPermit)
        return;
    if (m_services)
        m_services->ReleaseOwnPermit();
    m_ownPermit = false;
}

// Works like SearchDirection, but looks for a setting that joins the two links; on success the
// vertex stays in that setting. An unknown link (-1) fails before the vertex is touched.
int JunctionBase::SearchPassage(int32_t from, int32_t target)
{
    if (from == -1 || target == -1)
        return -1;
    const int8_t s0 = m_vertex->GetSetting();
    for (int steps = 0; steps < 4; ++steps) {
        if (m_vertex->IsPassageSet(from, target))
            return steps;
        m_vertex->ToggleSetting();
    }
    m_vertex->SetSetting(s0);
    return -1;
}

int32_t JunctionBase::FindTrainApproachLink(const JunctionTrain* train, int32_t target) const
{
    if (!m_vertex || !train || train->CountVehicles() <= 0)
        return -1;
    // The front vehicle depends on the direction of travel: of five vehicles, index 0 leads at
    // velocity 0 or above and index 4 below 0.
    const int leading = train->GetSmoothedVelocity() >= 0.0f ? 0 : train->CountVehicles() - 1;
    const int32_t stretch = train->GetVehicleStretch(leading);
    if (stretch == -1)
        return -1;
    return m_vertex->FindLinkTowards(stretch, target);
}

bool JunctionBase::SwitchForTrain(const JunctionTrain* train, int direction)
{
    if (m_vertex) {
        const int8_t s0 = m_vertex->GetSetting();
        const int32_t target = m_vertex->GetStretchInDirection(direction);
        const int steps = SearchPassage(FindTrainApproachLink(train, target), target);
        // The passage is already set, so nothing is announced or requested.
        if (steps == 0)
            return true;
        if (steps > 0) {
            if (HasAuthority()) {
                OnDirectionChanged();
            } else {
                const int8_t found = m_vertex->GetSetting();
                m_vertex->SetSetting(s0);
                RequestSetting(found);
            }
            return true;
        }
    }
    // Reached without a vertex, without a known approach or exit link, or when no setting joins
    // the two.
    Zel::LogWarning("Junction.SwitchForTrain> Couldnt set junction to allow requested passage (req dir = %d)", direction);
    return false;
}

void JunctionBase::ToggleJunction()
{
    if (!m_vertex)
        return;
    if (HasAuthority()) {
        m_vertex->ToggleSetting();
        OnDirectionChanged();
    } else {
        // Asks for the next setting without toggling the local vertex.
        RequestSetting(m_vertex->GetNextSetting());
    }
}

bool JunctionBase::UserRequestToggle()
{
    if (!m_manualControl || m_held || !m_vertex)
        return false;
    if (!HasAuthority()) {
        const double now = m_services->Now();
        if (g_nextToggleAllowed > now + 5.0)
            return false;
        // Counting from now when the limit lies in the past keeps idle time from building up extra
        // clicks.
        g_nextToggleAllowed = std::max(g_nextToggleAllowed, now) + 1.0;
    }
    // A script that runs takes the place of the plain toggle; the click counts as accepted either
    // way.
    if (!m_services || !m_services->RunUserToggleScript())
        ToggleJunction();
    return true;
}

void JunctionBase::OnDirectionChanged()
{
    if (!m_vertex)
        return;
    if (m_services)
        m_services->PostMessage("Junction", "Toggled");
    // The message goes out on clients too, but only the side with authority marks the state dirty.
    if (m_services && HasAuthority())
        m_services->MarkDirty();
}

void JunctionBase::RequestSetting(int8_t setting)
{
    if (m_services)
        m_services->SendToServer("Junction", "Set", setting);
}

bool JunctionBase::IsValidSetting(int32_t setting) const
{
    if (!m_vertex || setting < 0 || m_vertex->GetBranchSide() < 0)
        return false;
    const int branches = m_vertex->GetBranchCount();
    // At most three settings are accepted: two branches allow 0 and 1, five branches still only 0
    // to 2.
    return branches >= 2 && setting < std::min(branches, 3);
}

void JunctionBase::HandleReplicatedMessage(uint32_t sender, const char* major, const char* minor, int32_t dir)
{
    if (!major || !minor || std::strcmp(major, "Junction") != 0 || std::strcmp(minor, "Set") != 0)
        return;
    // Only the server throws junctions for others, only for its joined
    // clients, and only as a user's toggle would be allowed.
    if (!HasAuthority() || !m_services || !m_services->IsJoinedClient(sender)) {
        VoskLog::LogToCurrent(2, "JunctionBase::HandleReplicatedMessage> junction request refused: not the server or "
                                 "not from a joined client");
        return;
    }
    if (!m_vertex || !m_manualControl || m_held) {
        VoskLog::LogToCurrent(2, "JunctionBase::HandleReplicatedMessage> junction request refused: the junction is "
                                 "not under manual control or is held");
        return;
    }
    // Checked at full width before the cast to int8_t below, where a value such as 256 would turn
    // into 0.
    if (!IsValidSetting(dir)) {
        VoskLog::LogToCurrent(2, "JunctionBase::HandleReplicatedMessage> junction request refused: no such setting");
        return;
    }
    if (m_vertex->GetSetting() == int8_t(dir))
        return;
    m_vertex->SetSetting(int8_t(dir));
    OnDirectionChanged();
}

bool JunctionBase::ReplicatesOn(uint32_t source, uint32_t channel) const
{
    return channel == kReplicationChannel && (source == kSourceServer || source == kSourceHost);
}

bool JunctionBase::WriteReplicationData(uint32_t source, uint32_t channel, CXStream& stream) const
{
    if (!ReplicatesOn(source, channel))
        return false;
    // 0xFF stands for no vertex, and SetReplicationData leaves its vertex alone on that value.
    stream.WriteByte(m_vertex ? uint8_t(m_vertex->GetSetting()) : 0xFF);
    return true;
}

bool JunctionBase::SetReplicationData(uint32_t source, uint32_t channel, CXStream& stream)
{
    if (channel != kReplicationChannel)
        return false;
    if (source != kSourceServer && source != kSourceHost) {
        Zel::LogWarning("JunctionBase::SetReplicationData> Source not authorised to set junctions");
        return false;
    }
    uint8_t byte = 0;
    if (stream.ReadBytes(&byte, 1) != 1)
        byte = 0;
    const uint8_t current = m_vertex ? uint8_t(m_vertex->GetSetting()) : 0xFF;
    // An unchanged setting posts no message, so repeated updates stay silent.
    if (byte != current && byte != 0xFF && m_vertex) {
        m_vertex->SetSetting(int8_t(byte));
        OnDirectionChanged();
    }
    return true;
}

// Writes eight bytes: version, default setting, current setting, manual control and own permit.
// LoadState reads them in the same order, so a change here needs one there. The held flag and the
// train permits are not saved.
void JunctionBase::SaveState(CXStream& stream) const
{
    const uint32_t version = 0;
    stream.Write(&version, 4);
    stream.Write(&m_defaultSetting, 1);
    stream.WriteByte(m_vertex ? uint8_t(m_vertex->GetSetting()) : 0);
    stream.WriteByte(m_manualControl ? 1 : 0);
    stream.WriteByte(m_ownPermit ? 1 : 0);
}

bool JunctionBase::LoadState(CXStream& stream)
{
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    // An unknown version is refused before any member is changed.
    if (version != 0)
        return false;
    int8_t def = 0;
    if (stream.ReadBytes(&def, 1) != 1)
        def = 0;
    m_defaultSetting = def;
    // Read even when there is no vertex, so that the flags after it are taken from the right
    // bytes.
    uint8_t setting = 0;
    if (stream.ReadBytes(&setting, 1) != 1)
        setting = 0;
    uint8_t manual = 0;
    m_manualControl = stream.ReadBytes(&manual, 1) == 1 && manual != 0;
    // Sets the vertex directly, so loading posts no Toggled message and marks nothing dirty.
    if (m_vertex)
        m_vertex->SetSetting(int8_t(setting));
    uint8_t permit = 0;
    if (stream.ReadBytes(&permit, 1) == 1 && permit != 0)
        m_ownPermit = true;
    return true;
}
