/*
 * Implements the interfaces that the world natives call with plain structs whose public fields a
 * test sets beforehand and reads afterwards. FakeWorld is the hub: it holds the smaller fakes by
 * value and hands out pointers to them, in several cases only when a matching flag is set, so a
 * test can also take a part of the world away. Calls that matter to a test are recorded in vectors
 * or counters, and refusals are chosen through fields. Objects that FakeWorld holds by raw pointer
 * belong to the test and must outlive their use.
 */
#pragma once

#include "frame/GSORestrictedCall.h"
#include "graph/LayerTable.h"
#include "graph/Trackpos.h"
#include "world/GSOWorldCamera.h"
#include "world/GSOWorldEnvironment.h"
#include "train/TrainList.h"
#include "world/GSOWorldHost.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace scriptapitest {

// A replication manager's view that the test sets to none, server or client.
struct FakeRoles : GSOReplicationRoles
{
    Role role = Role::None;
    const void* owned = nullptr;
    Role GetRole() const override { return role; }
    // The null check matters while `owned` is unset: without it a null node would equal the null
    // `owned` and count as locally owned.
    bool IsLocallyOwned(const void* node) const override { return node && node == owned; }
    bool IsServerControlled(const void*) const override { return false; }
};

// Edit modes that keep the enabled bits as told and record the switches.
struct FakeEditModes : GSOWorldEditModes
{
    uint32_t enabled = 0;
    std::vector<int32_t> switches;
    // Only the named bits change. With `enabled` at 5, switching 4 off leaves 1, and switching 2
    // on then gives 3.
    void SetEditModeEnabled(uint32_t bits, bool on) override { enabled = on ? (enabled | bits) : (enabled & ~bits); }
    uint32_t GetEnabledEditModes() const override { return enabled; }
    // Only the mode is recorded; `enabled` stays as it is, so a test can check switching and
    // enabling apart.
    void SetCurrentEditMode(int32_t mode, bool) override { switches.push_back(mode); }
};

// An environment that keeps what it is given.
struct FakeEnvironment : GSOWorldEnvironment
{
    float timeOfDay = 0.5f;
    int64_t date = 0;
    float season = 0.25f;
    float timeRate = 0.0f;
    Ramp rain, snow;
    // Counts each SetDate call, even one that sets the same date again, so a test can tell "set to
    // the same value" from "not set".
    int dateSets = 0;
    float GetTimeOfDay() const override { return timeOfDay; }
    void SetTimeOfDay(float t) override { timeOfDay = t; }
    int64_t GetDate() const override { return date; }
    void SetDate(int64_t d) override
    {
        date = d;
        ++dateSets;
    }
    float GetSeason() const override { return season; }
    void SetTimeRate(float rate) override { timeRate = rate; }
    Ramp GetRain() const override { return rain; }
    Ramp GetSnow() const override { return snow; }
    void SetWeather(const Ramp& r, const Ramp& s) override
    {
        rain = r;
        snow = s;
    }
};

// A sound manager and asset folder that record the sounds started.
struct FakeSounds : GSOWorldSounds
{
    bool installed = true;
    // False makes Play refuse, as when no sound can be had.
    bool managerGivesSound = true;
    TargetKind kind = TargetKind::Mesh;
    // HasFile and HasAttachmentPoint match these entries exactly and with case, whichever asset or
    // object is asked about.
    std::vector<std::string> files{"sounds/horn.wav"};
    std::vector<std::string> points{"a.horn"};
    std::vector<Sound> played;
    std::vector<std::string> asked;
    bool IsInstalled(const KUID&) override { return installed; }
    TargetKind ClassifyTarget(GSRuntime::GSGameObject&) override { return kind; }
    bool HasAttachmentPoint(GSRuntime::GSGameObject&, const char* name) override
    {
        return std::find(points.begin(), points.end(), name) != points.end();
    }
    std::string DescribeTarget(GSRuntime::GSGameObject&) override { return "<kuid:7:8>"; }
    bool HasFile(const KUID&, const std::string& path) override
    {
        // Recorded before the lookup, so `asked` also shows the paths that were not found and the
        // order in which they were tried.
        asked.push_back(path);
        return std::find(files.begin(), files.end(), path) != files.end();
    }
    bool Play(const Sound& sound) override
    {
        // A refused sound is not recorded: `played` holds only those for which Play returned true.
        if (!managerGivesSound)
            return false;
        played.push_back(sound);
        return true;
    }
};

// The driver module's camera with the flags it starts with.
struct FakeDriverCamera : GSOWorldDriverCamera
{
    // 191 has bit 8 set, so SafeSetCameraMode takes effect by default. With 183 (191 - 8) it would
    // leave the mode alone.
    uint32_t flags = 191;
    int32_t mode = 2;
    int refreshes = 0;
    uint32_t GetCameraFlags() const override { return flags; }
    void SetCameraFlags(uint32_t f) override { flags = f; }
    int32_t GetCameraMode() const override { return mode; }
    void SetCameraMode(int32_t m) override { mode = m; }
    // Unlike SetCameraMode, this obeys bit 8 of the flags and gives the caller no sign when the
    // mode is kept.
    void SafeSetCameraMode(int32_t m) override
    {
        if (flags & 8)
            mode = m;
    }
    void RefreshCamera() override { ++refreshes; }
    // What the natives targeted, in order ("train", "vehicle", "object",
    // "user train", "user vehicle", "user object", "jump").
    std::vector<std::string> targets;
    MapKindBase* ownTarget = nullptr; // the one object with a target of its own
    MapKindBase* target = nullptr;
    void SetTrainTarget(TrainControls&) override { targets.push_back("train"); }
    // Records the call but leaves `target` alone; only SetObjectTarget changes what
    // GetTargetObject returns.
    bool SetVehicleTarget(MapKindBase&) override
    {
        targets.push_back("vehicle");
        return true;
    }
    bool SetObjectTarget(MapKindBase& object) override
    {
        // Compared by address. While `ownTarget` is null every object is refused, and a refusal
        // adds nothing to `targets`.
        if (&object != ownTarget)
            return false;
        targets.push_back("object");
        target = &object;
        return true;
    }
    MapKindBase* GetTargetObject() override { return target; }
    // Answers false although the call is recorded, while the other two user calls answer true.
    bool UserSetTrainTarget(TrainControls&) override
    {
        targets.push_back("user train");
        return false;
    }
    bool UserSetVehicle(MapKindBase&) override
    {
        targets.push_back("user vehicle");
        return true;
    }
    bool UserSetObjectTarget(MapKindBase&) override
    {
        targets.push_back("user object");
        return true;
    }
    void JumpRoamingTo(const WorldCoordinate&, float elevation, float heading, float distance) override
    {
        // The casts cut off fractions to give short, exact text: 12.7, 90.0 and 50.2 become "jump
        // 12 90 50". The coordinate is not recorded.
        targets.push_back("jump " + std::to_string(int(elevation)) + " " + std::to_string(int(heading)) + " " +
                          std::to_string(int(distance)));
    }
};

struct FakeActiveCamera : GSOWorldActiveCamera
{
    Angles angles;
    Position position{100.0f, 719.5f, 12.0f};
    bool roaming = false;
    struct RoamingView
    {
        float elevation, pending, heading, zoom;
    };
    std::vector<RoamingView> roamingViews;
    Angles GetAngles() const override { return angles; }
    void SetAngles(const Angles& a) override { angles = a; }
    Position GetPosition() const override { return position; }
    bool IsRoaming() const override { return roaming; }
    // Only appends the view; angles, position and `roaming` keep what the test gave them.
    void SetRoamingView(float elevation, float pending, float heading, float zoom) override
    {
        roamingViews.push_back({elevation, pending, heading, zoom});
    }
};

// A world with a driver module, an editor module, both or neither, that
// records what the natives post and set.
struct FakeWorld : GSOWorldHost
{
    bool driver = false;
    bool editor = false;
    bool held = false;
    KUID heldKuid{1, 2, 0};
    // False makes PostCommand refuse, and refused commands do not reach `posted`.
    bool queueOpen = true;
    KUID route{5, 6, 0};
    std::vector<GSOWorldCommand> posted;
    std::vector<KUID> sessionChecks;
    int closeRequests = 0;
    bool legacyDriverless = false;
    bool restriction = false;
    double elapsed = 0.0;
    FakeEditModes modes;
    FakeRoles roles;
    // This and the other `has` flags decide whether the matching getter returns the member or
    // null. The member keeps its state either way, so a test can fill it before switching it on.
    bool hasEnvironment = false;
    FakeEnvironment environment;
    bool hasSounds = false;
    FakeSounds sounds;
    bool hasDriverCamera = false;
    FakeDriverCamera driverCamera;
    bool dccMode = false;
    int controlPanelUpdates = 0;
    int32_t derailLevel = 0;
    bool hasLayers = false;
    LayerTable layers;
    std::vector<uint8_t> layerChanges;
    GSRuntime::GSNode* railTrack = nullptr;
    std::vector<int32_t> clickedTracks;
    bool hasActiveCamera = false;
    FakeActiveCamera activeCamera;
    // Not owned, and null until a test sets it; the getter passes the null on.
    TrainList* trainList = nullptr;
    uint32_t focusTrain = kNoFocusTrain;
    // Looked up with find, so asking about an unknown KUID adds no entry.
    std::map<KUID, VehicleSize> vehicleSpecs;
    std::function<void(TrainControls&)> onTrainCreated;
    Objects* objectList = nullptr;
    std::vector<MapKindBase*> signals;
    std::map<KUID, AssetKind> assetKinds;
    DriverCommandList* commandList = nullptr;
    // Keyed by the command's address, so an entry is valid only as long as that same object lives.
    std::map<const DriverCommand*, GSRuntime::GSObjectReference*> commandObjects;
    DriverCharacterList* driverList = nullptr;
    BehaviorList* behaviorList = nullptr;
    Ground* ground = nullptr;
    struct SavedConsist
    {
        KUID kuid;
        std::string name;
        // False keeps the consist visible to FindSavedConsists and GetAssetName but makes
        // LoadConsist pass over it.
        bool loads = true;
        std::vector<TrainConsistEntry> vehicles;
    };
    std::vector<SavedConsist> consists;
    int consistSearches = 0;
    std::vector<MapKindBase*> vehicles;
    std::vector<MapKindBase*> deleted;
    MapKindBase* buildable = nullptr;
    uint32_t buildableStretch = 0;
    std::function<GSRuntime::GSObjectReference*(ScenarioBehavior&)> ruleObject;
    std::function<GSRuntime::GSObjectReference*(DriverScript&)> driverObject;

    // Assigning a fresh object restores each default in place, so references to this world stay
    // valid. Raw pointers become null without deleting what they pointed to.
    void Reset() { *this = FakeWorld(); }

    bool IsDriverModuleRunning() const override { return driver; }
    bool IsEditorModuleRunning() const override { return editor; }
    // Either module is enough, and both share the one `modes` object; with neither the result is
    // null.
    GSOWorldEditModes* GetEditModes() override { return driver || editor ? &modes : nullptr; }
    void RequestCloseDriverModule() override { ++closeRequests; }
    bool GetHeldSpec(KUID& out) const override
    {
        // `out` is written even when nothing is held, so a caller must go by the return value and
        // not by a changed KUID.
        out = heldKuid;
        return held;
    }
    bool PostCommand(const GSOWorldCommand& command) override
    {
        if (!queueOpen)
            return false;
        posted.push_back(command);
        return true;
    }
    bool LoadsAsRoute(const KUID& kuid) override { return kuid == route; }
    // Accepts every KUID and notes it, whereas LoadsAsRoute accepts only `route`; `sessionChecks`
    // therefore shows which assets were asked about as sessions.
    bool LoadsAsSession(const KUID& kuid) override
    {
        sessionChecks.push_back(kuid);
        return true;
    }
    double GetElapsedSessionTime() const override { return elapsed; }
    TagContainer GetSessionStringTable() const override { return TagContainer(); }
    void SetLegacyAllowDriverlessTrains(bool allow) override { legacyDriverless = allow; }
    bool IsAssetRestrictionInEffect() const override { return restriction; }
    Zel::String GetLocalPlayerName() const override
    {
        Zel::String name;
        name.Format("%s", "player");
        return name;
    }
    // Never null: the absence of replication is expressed by Role::None, the default role.
    const GSOReplicationRoles* GetReplicationRoles() const override { return &roles; }
    GSOWorldEnvironment* GetEnvironment() override { return hasEnvironment ? &environment : nullptr; }
    const GSOWorldEnvironment* GetEnvironment() const override { return hasEnvironment ? &environment : nullptr; }
    GSOWorldSounds* GetSounds() override { return hasSounds ? &sounds : nullptr; }
    GSOWorldDriverCamera* GetDriverCamera() override { return hasDriverCamera ? &driverCamera : nullptr; }
    GSOWorldActiveCamera* GetActiveCamera() override { return hasActiveCamera ? &activeCamera : nullptr; }
    bool GetDCCMode() const override { return dccMode; }
    void SetDCCMode(bool on) override { dccMode = on; }
    void UpdateDriverControlPanel() override { ++controlPanelUpdates; }
    void SetDerailLevel(int32_t level) override { derailLevel = level; }
    LayerTable* GetLayerTable() override { return hasLayers ? &layers : nullptr; }
    void OnLayerVisibilityChanged(uint8_t id) override { layerChanges.push_back(id); }
    TrainList* GetTrainList() override { return trainList; }
    // `focusTrain` counts only while the driver module runs; otherwise the answer is
    // kNoFocusTrain, whatever a test stored.
    uint32_t GetDriverFocusTrainId() const override { return driver ? focusTrain : kNoFocusTrain; }
    bool GetVehicleSpecSize(const KUID& kuid, VehicleSize& size) override
    {
        const auto found = vehicleSpecs.find(kuid);
        // `size` stays untouched when the KUID is unknown.
        if (found == vehicleSpecs.end())
            return false;
        size = found->second;
        return true;
    }
    void OnScriptTrainCreated(TrainControls& train) override
    {
        // Calling an empty std::function throws, so a test that needs no callback can leave it
        // unset.
        if (onTrainCreated)
            onTrainCreated(train);
    }
    Objects* GetObjectList() override { return objectList; }
    std::vector<MapKindBase*> GetSignals() override { return signals; }
    AssetKind GetAssetKind(const KUID& kuid) override
    {
        const auto found = assetKinds.find(kuid);
        // A KUID without an entry is reported as Missing, so a test lists only the assets that
        // should exist.
        return found == assetKinds.end() ? AssetKind::Missing : found->second;
    }
    DriverCommandList* GetDriverCommandList() override { return commandList; }
    DriverCharacterList* GetDriverCharacterList() override { return driverList; }
    BehaviorList* GetBehaviorList() override { return behaviorList; }
    Ground* GetGround() override { return ground; }
    // The filter finds the consists whose name holds the text.
    std::vector<KUID> FindSavedConsists(const std::string* name) override
    {
        // Counted before any matching, so searches that find nothing count too.
        ++consistSearches;
        std::vector<KUID> out;
        // A null name finds every consist, as does an empty one, since an empty text is found in
        // any name. Matching respects case: "oal" finds "Coal", "coal" does not. Results keep the
        // order of `consists`.
        for (const SavedConsist& c : consists)
            if (!name || c.name.find(*name) != std::string::npos)
                out.push_back(c.kuid);
        return out;
    }
    std::vector<MapKindBase*> CollectVehicles() override { return vehicles; }
    bool FindNamedTrack(MapKindBase& object, const std::string& name, uint32_t& stretch, bool& reversed) override
    {
        // One object and one track name succeed; for any other pair `stretch` and `reversed` keep
        // their old values.
        if (&object != buildable || name != "platform")
            return false;
        stretch = buildableStretch;
        reversed = false;
        return true;
    }
    bool DeleteVehicle(MapKindBase& vehicle) override
    {
        if (std::find(vehicles.begin(), vehicles.end(), &vehicle) == vehicles.end())
            return false;
        // The vehicle is only noted and stays in `vehicles`, so CollectVehicles still returns it
        // and a second delete is accepted and noted again.
        deleted.push_back(&vehicle);
        return true;
    }
    std::string GetAssetName(const KUID& kuid) override
    {
        // Only saved consists have names here. The first entry with the KUID wins, and an unknown
        // KUID gives an empty string.
        for (const SavedConsist& c : consists)
            if (c.kuid == kuid)
                return c.name;
        return std::string();
    }
    bool LoadConsist(const KUID& kuid, std::vector<TrainConsistEntry>& out) override
    {
        for (const SavedConsist& c : consists)
            if (c.kuid == kuid && c.loads) {
                // Replaces whatever `out` held. On failure `out` is left as it was.
                out = c.vehicles;
                return true;
            }
        return false;
    }
    GSRuntime::GSObjectReference* GetRuleObject(ScenarioBehavior& rule) override
    {
        // The test's function supplies the object for a rule; without one the rule has none and
        // the result is null.
        return ruleObject ? ruleObject(rule) : nullptr;
    }
    GSRuntime::GSObjectReference* GetDriverObject(DriverScript& driver) override
    {
        return driverObject ? driverObject(driver) : nullptr;
    }
    GSRuntime::GSObjectReference* GetDriverCommandObject(DriverCommand& command) override
    {
        const auto found = commandObjects.find(&command);
        return found == commandObjects.end() ? nullptr : found->second;
    }
    GSRuntime::GSNode* GetRailTrackNode(const Trackpos& position) override
    {
        // The stretch is recorded even when `railTrack` is null. The node returned does not depend
        // on the position, so tests check the place through `clickedTracks`.
        clickedTracks.push_back(position.stretchId);
        return railTrack;
    }
};

} // namespace scriptapitest
