/*
 * Keeps the process-wide lookups a world uses to reach its parts and surroundings: printable
 * names, the list of parts a world makes itself, and pointers to the installed services. Hosts set
 * the pointers through Install, and worlds fetch them with Get at the moment of use. Script and
 * shell services fall back to a default object, while the member services have no fallback and
 * their Get may return null.
 */
#include "state/W2WorldMembers.h"

#include "state/W2WorldServices.h"
#include "time/CXClock.h"
#include "state/W2WorldSettings.h"
#include "state/W2WorldState.h"

#include <atomic>
#include <ctime>

namespace {

// Indexed by W2WorldMemberKind, so the order must follow the enum entry by entry. The assert below
// compares counts and would not notice two swapped names.
const char* const kMemberNames[] = {
    "WorldSound",
    "VolumeMaster",
    "VolumeWorld",
    "VolumeChannel0",
    "VolumeChannel2",
    "ExceptionLog",
    "DelayedDeletions",
    "SplineCache",
    "GameMutexes",
    "WorldSettings",
    "Signals",
    "Turntables",
    "Triggers",
    "StringTables",
    "WorldClock",
    "Culling",
    "LoadSave",
    "StitchedMeshes",
    "Replication",
    "Coronas",
    "Environment",
    "Particles",
    "Physics",
    "SpatialGrid",
    "ObjectLayers",
    "Ground",
    "TrackCircuits",
    "WorldCell",
    "MapObjects",
    "RoadTraffic",
    "Actors",
    "Rulers",
    "Trains",
    "Vehicles",
    "SessionRules",
    "AssetRestrictions",
    "Drivers",
    "DriverCommands",
    "Animations",
    "NavPoints",
    "PerformanceOverlay",
    "InterfaceObject",
    "WorldObject",
    "AssetSearch",
    "Display2D",
    "Undo",
    "JunctionOverlays",
    "TextLabels",
    "PostProcessing",
};
static_assert(sizeof kMemberNames / sizeof kMemberNames[0] == size_t(W2WorldMemberKind::Count));

const char* const kCallNames[] = {
    "StartThread",
    "StopThread",
    "Initialise",
    "SetGround",
    "WireVolumes",
    "Set3D",
    "Clear",
    "RemoveAll",
    "Drain",
    "Pass",
    "ShuttingDown",
    "Shutdown",
    "Stop",
    "Update",
    "RenderUpdate",
    "CameraPass",
    "LateUpdate",
    "UpdateInFence",
    "UpdateOutsideFence",
    "UpdateLOD",
    "UpdateTime",
    "VisitVisible",
    "Fade",
    "Draw",
    "BeginFrame",
    "EndFrame",
    "UpdateCoronas",
    "Evict",
    "RebuildWaiting",
    "ReapplyDetail",
    "SetGroupVolume",
    "SetNow",
    "RefreshStretches",
    "EditorModeChanged",
};
static_assert(sizeof kCallNames / sizeof kCallNames[0] == size_t(W2MemberCall::Count));

// The pointers are not owned: Install swaps them without deleting what was there, and a world
// thread may read them while another thread installs.
std::atomic<W2WorldMemberServices*> g_members{nullptr};
std::atomic<W2WorldScriptServices*> g_script{nullptr};
std::atomic<W2WorldShellServices*> g_shell{nullptr};

} // namespace

const char* W2WorldMemberName(W2WorldMemberKind kind)
{
    return size_t(kind) < size_t(W2WorldMemberKind::Count) ? kMemberNames[size_t(kind)] : "?";
}

const char* W2MemberCallName(W2MemberCall call)
{
    return size_t(call) < size_t(W2MemberCall::Count) ? kCallNames[size_t(call)] : "?";
}

// These are the kinds W2WorldState holds in typed pointers and announces through NoteOwn, so the
// list has to match what its OnThreadStart makes directly.
bool W2WorldMemberIsOwn(W2WorldMemberKind kind)
{
    switch (kind) {
    case W2WorldMemberKind::GameMutexes:
    case W2WorldMemberKind::WorldSettings:
    case W2WorldMemberKind::Signals:
    case W2WorldMemberKind::Turntables:
    case W2WorldMemberKind::Triggers:
    case W2WorldMemberKind::StringTables:
    case W2WorldMemberKind::WorldClock:
    case W2WorldMemberKind::Vehicles:
    case W2WorldMemberKind::LoadSave:
    case W2WorldMemberKind::Undo:
    case W2WorldMemberKind::Culling:
    case W2WorldMemberKind::JunctionOverlays:
        return true;
    default:
        return false;
    }
}

void W2WorldMemberServices::Install(W2WorldMemberServices* services)
{
    g_members.store(services);
}

W2WorldMemberServices* W2WorldMemberServices::Get()
{
    return g_members.load();
}

void W2WorldScriptServices::Install(W2WorldScriptServices* services)
{
    g_script.store(services);
}

W2WorldScriptServices& W2WorldScriptServices::Get()
{
    // Never destroyed: a world's thread may still step while the program's
    // statics go at exit.
    static W2WorldScriptServices* const defaults = new W2WorldScriptServices();
    // Read once into a local, so an uninstall between the test and the return cannot turn the
    // result into a null reference.
    W2WorldScriptServices* installed = g_script.load();
    return installed ? *installed : *defaults;
}

std::string W2WorldShellServices::TodayText()
{
    const std::time_t now = std::time_t(CXClock::RealtimeNanos() / 1000000000);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[64];
    // Gives text such as "05 March 2024": the day has a leading zero and the month name follows
    // the C locale in force.
    std::strftime(text, sizeof text, "%d %B %Y", &parts);
    return text;
}

// The increment comes first, so the first call on a services object returns 1. The counter belongs
// to that object, not to the process.
uint32_t W2WorldShellServices::AdvanceGlobalFrame()
{
    return ++m_frame;
}

void W2WorldShellServices::Install(W2WorldShellServices* services)
{
    g_shell.store(services);
}

W2WorldShellServices& W2WorldShellServices::Get()
{
    // Never destroyed: a world's thread may still step while the program's
    // statics go at exit.
    static W2WorldShellServices* const defaults = new W2WorldShellServices();
    W2WorldShellServices* installed = g_shell.load();
    return installed ? *installed : *defaults;
}

// The flag is kept even when there is no world or sound part to tell. Switching on sends volume
// 0.5 as the step and group 3 as the frame; switching off sends 1.0 to the same group.
void W2WorldSettings::SetHalfVolume(bool on)
{
    m_halfVolume = on ? 1 : 0;
    if (m_world)
        if (W2WorldMember* sound = m_world->GetMember(W2WorldMemberKind::WorldSound))
            sound->Call(W2MemberCall::SetGroupVolume, on ? 0.5f : 1.0f, kHalfVolumeGroup);
}
