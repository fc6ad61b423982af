/*
 * Turns the edit world dialog's reads and writes into direct access to the live world. Each call
 * looks its target up afresh from the world, whether environment, ground, traffic or objects, and
 * a missing target gives a fallback value or no change instead of an error. Tool and lock calls go
 * to the planner, and asset lists come from the index. Requests for the origin window and for a
 * question are only stored here, until TakeOriginRequest and TakeQuestion collect and clear them.
 * Keyframe edits share one pattern: check the index or time, change the array, then sort it.
 */
#include "EditorWorldSettings.h"

#include "AppRoadTraffic.h"
#include "AppWorldEnvironment.h"
#include "traffic/Carz.h"
#include "Objects.h"
#include "environment/FXEnvironmental.h"
#include "filters/KOBMatchListFilter.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "module/Planner.h"
#include "objects/MapKindBase.h"
#include "persistence/W2ObjectFiles.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "time/TTimeDate.h"
#include "tools/EditorTools.h"
#include "undo/UndoHistory.h"

#include <algorithm>
#include <cmath>

// The world, planner and index are held by reference, so all three must outlive this object. The
// camera jump is not passed here and stays empty until SetCameraJump is called.
WorldEditWorldServices::WorldEditWorldServices(W2WorldState& world, Planner& editor, AssetIndex& index,
                                               Localiser localise)
    : m_world(world), m_editor(editor), m_index(index), m_localise(std::move(localise))
{
}

std::string WorldEditWorldServices::Localise(const std::string& key) const
{
    // Calling an empty std::function throws, so without a localiser the key itself is returned as
    // the text.
    return m_localise ? m_localise(key) : key;
}

KUID WorldEditWorldServices::GetEnvironmentAsset() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->environment : KUID::Null();
}

void WorldEditWorldServices::SetEnvironmentAsset(const KUID& kuid)
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->environment = kuid;
}

void WorldEditWorldServices::SetDateAtLocalMidnight(int32_t year, int32_t month, int32_t day)
{
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    // The parts are signed but SetDate takes unsigned values: a month of -1 would arrive as
    // 4294967295. Zero or negative parts therefore leave the date as it was.
    if (!environment || year <= 0 || month <= 0 || day <= 0)
        return;
    TTimeDate date;
    date.SetDate(uint32_t(year), uint32_t(month), uint32_t(day));
    // The environment's season follows its date.
    environment->SetDate(date.DateToTime64());
}

void WorldEditWorldServices::SetSnowLine(float metres)
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->snowLineHeight = metres;
}

float WorldEditWorldServices::GetDayCycleRate() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    // A missing environment reads as a rate of 0, which a caller cannot tell from a day cycle that
    // is really set to 0.
    return environment ? environment->timeRate : 0.0f;
}

void WorldEditWorldServices::SetDayCycleRate(float rate)
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->timeRate = rate;
}

void WorldEditWorldServices::ResetEnvironmentDefaults()
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->ResetToDefaults();
}

KUID WorldEditWorldServices::GetWaterAsset() const
{
    Ground* ground = GroundWorldMember::FindGround(m_world);
    return ground ? ground->ActiveWaterKUID() : KUID::Null();
}

void WorldEditWorldServices::SetWaterAsset(const KUID& kuid)
{
    if (Ground* ground = GroundWorldMember::FindGround(m_world))
        ground->SetWaterAsset(kuid);
}

bool WorldEditWorldServices::IsRouteLocked() const
{
    return m_editor.IsLocked(false);
}

// Does nothing in a world without an undo history. Apart from SetWaterColour, the setters here do
// not call this, so a caller that needs the flag after another change has to set it separately.
void WorldEditWorldServices::MarkRouteModified()
{
    if (UndoHistory* history = m_world.GetUndoHistory())
        history->SetRouteModified(true);
}

void WorldEditWorldServices::MarkSessionModified()
{
    if (W2WorldStateLoadSave* files = m_world.GetLoadSave())
        files->SetSessionChanged(true);
}

bool WorldEditWorldServices::GetTraffic() const
{
    if (RoadTrafficManager* traffic = AppRoadTrafficMember::Find(m_world))
        return traffic->IsEnabled();
    // The tag has the opposite sense to the answer: holding cars back means traffic is off, hence
    // the negation here and in SetTraffic.
    return !AppRouteTrafficHold(m_world).GetHoldCars();
}

void WorldEditWorldServices::SetTraffic(bool on)
{
    // The running traffic takes its cars off the roads (or puts them back)
    // and keeps the route's tag; without one, the tag alone.
    RoadTrafficManager* traffic = AppRoadTrafficMember::Find(m_world);
    if (!traffic)
        AppRouteTrafficHold(m_world).SetHoldCars(!on);
    else if (on)
        traffic->Enable();
    else
        traffic->Disable();
}

int32_t WorldEditWorldServices::GetActiveToolTab() const
{
    return m_editor.GetMode();
}

// There is no "no tab" state used here: leaving means switching the editor to the topology tab.
void WorldEditWorldServices::LeaveToolTab()
{
    m_editor.SetMode(EditorToolIds::kTopologyTab, true);
}

void WorldEditWorldServices::SelectTool(int32_t tab, int32_t tool)
{
    m_editor.SelectTool(tab, tool);
}

bool WorldEditWorldServices::GetWorldOrigin(WorldCoordinate& at) const
{
    const int32_t id = W2ObjectFiles::Get().GetOriginObjectId(m_world);
    // A negative id means the world has no origin object. It has to be ruled out before the cast
    // to uint32_t, which would turn -1 into a huge list index.
    Objects* objects = id >= 0 ? Objects::Find(&m_world) : nullptr;
    const auto* origin = objects ? dynamic_cast<const MapKindBase*>(objects->GetList().GetItem(uint32_t(id))) : nullptr;
    // One test covers no id, no object list, an empty lookup and an item of another type, since
    // dynamic_cast gives null for the last two. The caller's coordinate is left untouched in each
    // case.
    if (!origin)
        return false;
    at = origin->GetPosition();
    return true;
}

bool WorldEditWorldServices::HasGroundSectionAt(const WorldCoordinate& at) const
{
    Ground* ground = GroundWorldMember::FindGround(m_world);
    return ground && ground->FindSection(at, true) != nullptr;
}

void WorldEditWorldServices::CameraJumpTo(const WorldCoordinate& at, float pitch, float heading, float distance)
{
    if (m_jump)
        m_jump(at, pitch, heading, distance);
}

void WorldEditWorldServices::Warn(const std::string& text, std::function<void(bool)> onAnswer)
{
    // There is a single slot, so a second call before TakeQuestion replaces the first question,
    // and the first callback is dropped without being called.
    m_question = Question{text, std::move(onAnswer)};
    m_asked = true;
}

int64_t WorldEditWorldServices::GetDate() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->date : 0;
}

float WorldEditWorldServices::GetTimeOfDay() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->timeOfDay : 0.0f;
}

void WorldEditWorldServices::SetTimeOfDay(float time)
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->SetTimeOfDay(time);
}

float WorldEditWorldServices::GetSnowLine() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->snowLineHeight : 0.0f;
}

float WorldEditWorldServices::GetWind() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->windStrength : 0.0f;
}

void WorldEditWorldServices::SetWind(float strength)
{
    if (FXEnvironmental* environment = FindWorldEnvironment(m_world))
        environment->windStrength = strength;
}

float WorldEditWorldServices::GetRain() const
{
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    return environment ? environment->rain.position : 0.0f;
}

void WorldEditWorldServices::SetRain(float level)
{
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    // std::clamp does not catch NaN, so non-finite levels are turned away first and the rain keeps
    // its present state. A finite 1.7 is stored as 1.0.
    if (!environment || !std::isfinite(level))
        return;
    environment->rain.position = std::clamp(level, 0.0f, 1.0f);
    environment->rain.drive = 0.0f;
    environment->rain.speed = 0.0f;
}

// On false the caller's array has not been written, so its contents must not be used.
bool WorldEditWorldServices::GetWaterColour(float (&colour)[4]) const
{
    const Ground* ground = GroundWorldMember::FindGround(m_world);
    if (!ground)
        return false;
    ground->GetWaterColour(colour);
    return true;
}

void WorldEditWorldServices::SetWaterColour(const float (&colour)[4])
{
    Ground* ground = GroundWorldMember::FindGround(m_world);
    if (!ground)
        return;
    float clamped[4];
    // Each channel is treated alone: {2.0, NaN, 0.5, -1.0} becomes {1.0, 0.0, 0.5, 0.0}. Unlike
    // SetRain, one bad number does not discard the whole call.
    for (int i = 0; i < 4; ++i)
        clamped[i] = std::isfinite(colour[i]) ? std::clamp(colour[i], 0.0f, 1.0f) : 0.0f;
    ground->SetWaterColour(clamped);
    MarkRouteModified();
}

std::vector<EditWorldServices::Asset> WorldEditWorldServices::ListAssets(const char* categories) const
{
    std::vector<Asset> assets;
    const std::vector<AssetIndexRec*> records = m_index.SnapshotRecords();
    m_index.LockIndex();
    // Names are copied into strings of their own, so the returned list does not depend on the
    // records after the index is unlocked.
    for (const AssetIndexRec* record : records)
        if (KOBMatchListFilter(record->kindCodes.View(), categories))
            assets.push_back(Asset{std::string(record->name.View()), record->kuid});
    m_index.UnlockIndex();
    return assets;
}

// GetKeyframes and SetKeyframe copy whole keyframes with std::copy, which checks no bounds. If the
// two sizes drifted apart, one of those copies would run past the end of an array.
static_assert(std::tuple_size_v<EditWorldServices::KeyframeValues> == size_t(EnvironmentKeyframe::kValues),
              "a keyframe's values are the environment's");

std::vector<EditWorldServices::KeyframeValues> WorldEditWorldServices::GetKeyframes() const
{
    std::vector<KeyframeValues> keyframes;
    const FXEnvironmental* environment = FindWorldEnvironment(m_world);
    // A missing environment gives a count of 0, so the loop below never touches the null pointer.
    // The clamp keeps a stored count that is negative or too large from leading outside the array.
    const int32_t count = environment ? std::clamp(environment->keyframeCount, 0, FXEnvironmental::kMaxKeyframes) : 0;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeValues values{};
        std::copy(environment->keyframes[i].v, environment->keyframes[i].v + EnvironmentKeyframe::kValues,
                  values.begin());
        keyframes.push_back(values);
    }
    return keyframes;
}

void WorldEditWorldServices::SetKeyframe(int32_t index, const KeyframeValues& values)
{
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    if (!environment || index < 0 || index >= std::min(environment->keyframeCount, FXEnvironmental::kMaxKeyframes))
        return;
    // The time stays the keyframe's own: only its colours and fog are edited here.
    EnvironmentKeyframe& keyframe = environment->keyframes[index];
    // The copy below overwrites every value including the time, so the time is saved first and put
    // back after. Since it does not change, the order of the keyframes holds and no sort is
    // needed.
    const float time = keyframe.v[EnvironmentKeyframe::kTime];
    std::copy(values.begin(), values.end(), keyframe.v);
    keyframe.v[EnvironmentKeyframe::kTime] = time;
}

// SelectTool and GetColourTool pass tool numbers between dialog and editor untranslated, so both
// sides must use the same values. A mismatch would silently pick another tool, and this stops the
// build instead.
static_assert(DlgEditWorld::kToolTab == EditorToolIds::kColourTab &&
                  DlgEditWorld::kNoColourTool == EditorToolIds::kNoColourTool &&
                  DlgEditWorld::kAddKeyframe == EditorToolIds::kKeyframeAdd &&
                  DlgEditWorld::kMoveKeyframe == EditorToolIds::kKeyframeMove &&
                  DlgEditWorld::kDeleteKeyframe == EditorToolIds::kKeyframeDelete,
              "the dialog chooses the editor's colour tools");

namespace editorworldsettings
{
// The most keyframes the clock lets a day hold, and the fewest.
constexpr int32_t kMostKeyframes = 31, kFewestKeyframes = 2;

// The count to use for indexing in place of the raw field: a stored -3 reads as 0, and anything
// above the array's size reads as that size.
int32_t KeyframeCount(const FXEnvironmental& environment)
{
    return std::clamp(environment.keyframeCount, 0, FXEnvironmental::kMaxKeyframes);
}
} // namespace editorworldsettings

// Returns where the new keyframe ended up after sorting, or -1 if there is no environment, the
// time is not finite or the day already holds 31.
int32_t WorldEditWorldServices::AddKeyframe(float time)
{
    using namespace editorworldsettings;
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    if (!environment || !std::isfinite(time) || KeyframeCount(*environment) >= kMostKeyframes)
        return -1;
    // Keeps only the fraction of the day: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    time -= std::floor(time);
    // The day cycle's colours at that time, so adding one changes nothing shown.
    EnvironmentKeyframe sampled;
    // Sampled before the array changes, so the colours come from the existing keyframes alone. The
    // time is then set explicitly, whatever the sampling left in that slot.
    environment->EvaluateKeyframes(time, sampled);
    sampled.v[EnvironmentKeyframe::kTime] = time;
    int32_t index = KeyframeCount(*environment);
    environment->keyframes[index] = sampled;
    environment->keyframeCount = index + 1;
    // Sorting can move the new keyframe away from the end, so the index is handed over and
    // returned only afterwards.
    environment->SortKeyframes(index);
    return index;
}

bool WorldEditWorldServices::RemoveKeyframe(int32_t index)
{
    using namespace editorworldsettings;
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    const int32_t count = environment ? KeyframeCount(*environment) : 0;
    // The lower limit is tested before removal: 3 keyframes may drop to 2, but with 2 the call is
    // refused.
    if (index < 0 || index >= count || count <= kFewestKeyframes)
        return false;
    // Fills the gap with the last keyframe instead of shifting the rest. With 5 keyframes and
    // index 1, slot 4 is copied to slot 1 and the count becomes 4; the sort below then restores
    // the order. Removing the last one copies it onto itself.
    environment->keyframes[index] = environment->keyframes[count - 1];
    environment->keyframeCount = count - 1;
    int32_t none = -1;
    environment->SortKeyframes(none);
    return true;
}

// The returned index can differ from the one passed in, because a new time can change the
// keyframe's place. Callers should go on with the returned one. A refused move gives the index
// back unchanged, even if it was out of range.
int32_t WorldEditWorldServices::MoveKeyframe(int32_t index, float time)
{
    using namespace editorworldsettings;
    FXEnvironmental* environment = FindWorldEnvironment(m_world);
    if (!environment || index < 0 || index >= KeyframeCount(*environment) || !std::isfinite(time))
        return index;
    environment->keyframes[index].v[EnvironmentKeyframe::kTime] = time - std::floor(time);
    environment->SortKeyframes(index);
    return index;
}

int32_t WorldEditWorldServices::GetColourTool() const
{
    // The planner's tool for the colour tab counts only while that tab is the active one. Another
    // tab, or a negative tool id, gives 0.
    if (m_editor.GetMode() != EditorToolIds::kColourTab)
        return 0;
    return std::max(0, m_editor.GetActiveToolID(EditorToolIds::kColourTab));
}

// Reading clears the flag, so several requests made between two calls are answered as one.
bool WorldEditWorldServices::TakeOriginRequest()
{
    const bool wanted = m_originWanted;
    m_originWanted = false;
    return wanted;
}

bool WorldEditWorldServices::TakeQuestion(Question& out)
{
    if (!m_asked)
        return false;
    out = std::move(m_question);
    // A moved-from string or function holds an unspecified value, so the slot is reset to a fresh
    // question. Whether one is waiting is decided by the flag, not by the text.
    m_question = Question{};
    m_asked = false;
    return true;
}
