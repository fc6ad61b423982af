/*
 * Implements the driving module's service interfaces in memory, so tests can load and drive the
 * module without a real world. Mostly, getters hand out public fields that a test sets beforehand,
 * while commands store their argument, bump a counter or append to a log that the test reads
 * afterwards. OneTrainWorld puts a world, cameras, dialogs and a train together and loads the
 * module with them. The fakes refer to each other by raw pointers, so the fixture or test that
 * owns them has to keep them alive while the module runs.
 */
#pragma once

#include <cstdio>

// Recording fakes of the driving module's world, trains, cameras and dialogs.

#include "driver/DriverLoadJob.h"
#include "driver/DriverServices.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/DrivingHUDPanels.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "state/WorldClock.h"
#include "streams/CXStream.h"

#include "controls/TrainControlsBase.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace driverfakes {

// Logs cab events in the order they arrive, so a test can compare the whole list and catch an
// extra event as well as a missing one.
struct FakeInterior : DrivingCabInterior
{
    std::vector<std::string> keys;
    // Filled by the test. Names must match exactly, as the lookup is a plain string comparison.
    std::vector<std::string> attachments;
    int32_t viewedChanges = 0;
    void UserPressKey(const std::string& event) override { keys.push_back(event); }
    bool HasAttachment(const std::string& name) const override
    {
        return std::find(attachments.begin(), attachments.end(), name) != attachments.end();
    }
    // Counts calls and ignores the value, so setting the same state twice counts as two.
    void SetViewed(bool) override { ++viewedChanges; }
};

// With its defaults this is a plain wagon, without cab or engine. FakeTrain::Build turns the first
// one into a locomotive by setting cab and engine.
struct FakeVehicle : DrivingVehicle
{
    // Null until Build or the test sets it; a vehicle added to a train by hand needs it too.
    DrivingTrain* train = nullptr;
    bool cab = false, interiorMissing = false, hidden = false, steam = false, engine = false, tunnel = false;
    bool reversed = false, linkReversed = false, highBeam = false, ditch = false;
    std::string description = "<kuid:1:2> Loco";
    FakeInterior interior;
    WorldCoordinate position;
    // Build points links[0] at the vehicle in front and links[1] at the one behind. The outer
    // links of the two end vehicles stay null.
    DrivingVehicle* links[2] = {nullptr, nullptr};

    DrivingTrain* GetTrain() override { return train; }
    bool HasCabInterior() const override { return cab; }
    bool IsInteriorMissing() const override { return interiorMissing; }
    bool CannotBeViewed() const override { return hidden; }
    bool IsSteamLocomotive() const override { return steam; }
    bool IsPoweredEngine() const override { return engine; }
    std::string GetDescription() const override { return description; }
    // The interior object always exists, but it is handed out only when cab is set, so this agrees
    // with HasCabInterior. The interiorMissing flag is separate and does not affect the result.
    DrivingCabInterior* GetInterior() override { return cab ? &interior : nullptr; }
    bool IsInEnclosedTunnel() const override { return tunnel; }
    WorldCoordinate GetPosition() const override { return position; }
    // The mask keeps the index within the two links whatever the caller passes: 2 reads link 0 and
    // 3 reads link 1.
    DrivingVehicle* GetNeighbour(int32_t link) override { return links[link & 1]; }
    bool IsReversed() const override { return reversed; }
    bool IsLinkReversed() const override { return linkReversed; }
    bool GetHighBeam() const override { return highBeam; }
    void SetHighBeam(bool on) override { highBeam = on; }
    bool GetDitchFlash() const override { return ditch; }
    void SetDitchFlash(bool on) override { ditch = on; }
};

// Keeps the state a driver can change, but simulates no motion: opening the throttle leaves speed
// as it is, and a test that needs a moving train sets speed itself.
struct FakeTrain : DrivingTrain
{
    uint32_t id = 0;
    std::string name = "Express";
    bool hiddenFromMenu = false, drivable = true, focused = false;
    // The command tests set 1 to try the DCC keys. With the default of 2 the cab throttle commands
    // take effect.
    int32_t controlMode = 2;
    // The real controls class, not a fake, so its own rules for brakes and throttle take part in
    // the tests.
    TrainControlsBase controls;
    // Not owned. Build keeps the vehicles themselves in the storage passed to it, in the same
    // order.
    std::vector<DrivingVehicle*> vehicles;
    DrivingVehicle* active = nullptr;
    float speed = 0.0f, countdown = 0.0f;
    // The divisor of a throttle step, so it must not be 0.
    int32_t notches = 8;
    bool handbrakes = false, headlights = false, horn = false;
    int32_t pantograph = 0, bellToggles = 0, turnArounds = 0, junctionsAhead = 0, junctionsBehind = 0;
    std::vector<std::pair<std::string, std::string>> messages;

    uint32_t GetId() const override { return id; }
    std::string GetDisplayName() const override { return name; }
    bool IsHiddenFromConsistMenu() const override { return hiddenFromMenu; }
    const std::vector<DrivingVehicle*>& GetVehicles() override { return vehicles; }
    DrivingVehicle* GetActiveVehicle() override { return active; }
    // Takes whatever vehicle it is given, without checking that it belongs to this train, and
    // ignores the second argument.
    void SetActiveVehicle(DrivingVehicle* vehicle, bool) override { active = vehicle; }
    bool IsDrivableByPlayer() const override { return drivable; }
    int32_t GetControlMode() const override { return controlMode; }
    TrainControlsBase& GetControls() override { return controls; }
    void StepThrottle(int32_t direction) override
    {
        // With 8 notches a step is 0.125. The result is held between 0 and 1, so a step up from
        // 1.0 gives 1.125 and ends at 1.0 again.
        controls.throttle = std::clamp(controls.throttle + float(direction) / float(notches), 0.0f, 1.0f);
        // A step by hand ends a gentle stop, even when the throttle was already at its limit.
        controls.stopGently = 0;
    }
    float GetSpeed() const override { return speed; }
    bool AnyHandbrakeOn() const override { return handbrakes; }
    void SetHandbrakes(bool applied) override { handbrakes = applied; }
    bool GetHeadlights() const override { return headlights; }
    void SetHeadlights(bool on) override { headlights = on; }
    int32_t GetPantographState() const override { return pantograph; }
    void SetPantographState(int32_t state) override { pantograph = state; }
    void ToggleBell() override { ++bellToggles; }
    void SoundHorn(bool on) override { horn = on; }
    void TurnAround() override { ++turnArounds; }
    bool ToggleNextJunction(bool forward) override
    {
        // The conditional yields the counter itself, not a copy, so the increment lands in the
        // field chosen by the direction.
        ++(forward ? junctionsAhead : junctionsBehind);
        return true;
    }
    void SetFocusState(bool on) override { focused = on; }
    void SetCountdown(float seconds) override { countdown = seconds; }
    void PostMessage(const std::string& major, const std::string& minor) override
    {
        messages.emplace_back(major, minor);
    }

    // One locomotive (with a cab) and wagons, linked first to second.
    void Build(std::vector<std::unique_ptr<FakeVehicle>>& storage, int32_t wagons, bool cab = true)
    {
        auto loco = std::make_unique<FakeVehicle>();
        loco->cab = cab;
        loco->engine = true;
        // The vehicles store this train's address, so the train must not be moved or copied to
        // another place once it is built.
        loco->train = this;
        // The raw pointer is taken before the move in the next line, which leaves loco null.
        vehicles.push_back(loco.get());
        storage.push_back(std::move(loco));
        for (int32_t i = 0; i < wagons; ++i) {
            auto wagon = std::make_unique<FakeVehicle>();
            wagon->train = this;
            vehicles.push_back(wagon.get());
            storage.push_back(std::move(wagon));
        }
        // Sets both directions for each neighbouring pair; with two wagons i takes 0 and 1.
        // Writing the bound as i + 1 avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < vehicles.size(); ++i) {
            // The cast holds as long as the list contains FakeVehicle objects only, which is what
            // this function puts in it.
            static_cast<FakeVehicle*>(vehicles[i])->links[1] = vehicles[i + 1];
            static_cast<FakeVehicle*>(vehicles[i + 1])->links[0] = vehicles[i];
        }
        // The locomotive starts as the active vehicle, as it was pushed first.
        active = vehicles.front();
    }
};

struct FakeDriver : DrivingDriver
{
    int32_t id = 0;
    DrivingTrain* train = nullptr;
    // One list for all schedule commands, so their order can be checked as well as their number.
    std::vector<std::string> calls;
    int32_t GetId() const override { return id; }
    DrivingTrain* GetTrain() override { return train; }
    void StopSchedule() override { calls.push_back("stop"); }
    void ContinueSchedule() override { calls.push_back("continue"); }
    void AbandonSchedule() override { calls.push_back("abandon"); }
    void LeaveVehicle() override { calls.push_back("leave"); }
    void ResumeSchedule() override { calls.push_back("resume"); }
};

struct FakePickTarget : DrivingTrainPickTarget
{
    int32_t closes = 0;
    void OnPickPipeClosed() override { ++closes; }
};

// Starts as a loaded single-player world with an origin marker, a track stretch and an interface
// library. Tests change the fields for other cases, before Load if the module is to see them while
// loading.
struct FakeWorld : DrivingWorld
{
    // A real clock, so pausing and advancing behave as they do in the module's own use.
    WorldClock clock{nullptr};
    bool ready = true, restricted = false, multiplayer = false, fromEditor = false, dcc = false, debug = false;
    bool library = true, enclosed = false, metric = true, hasOrigin = true, hasStretch = true;
    WorldCoordinate origin{2, -1, 100.0f, 20.0f, 5.0f, true};
    WorldCoordinate stretchMidpoint{0, 0, 10.0f, 10.0f, 0.0f, true};
    std::vector<FakeTrain*> trains;
    std::vector<FakeDriver*> drivers;
    // Puts different kinds of calls in one list, so a test can check their order against each
    // other during loading. It is mutable because const methods such as GetControlSetBindings
    // write to it too.
    mutable std::vector<std::string> trace;
    // Each pair holds the two arguments of one call, in the order they were passed.
    std::vector<std::pair<std::string, std::string>> mainThread, library_messages, worldInterface, stats;
    std::vector<std::string> jobs, soundEvents, runOptions;
    std::vector<KeyboardMap::KeyBinding> bindings;
    // The keys are group and name joined by a slash, such as "a/b" for group a and name b. A
    // setting without an entry gives the caller's fallback.
    std::map<std::string, bool> settings;
    float timeMultiplier = 1.0f, ambient = -2.0f, muffle = -1.0f;
    int32_t drawDistance = 3000, screenshots = 0, achievementCalls = 0, metricToggles = 0;
    bool failSave = false;
    std::string failedSaveKuid; // what a failed save returns
    std::vector<std::pair<std::string, std::string>> saves;
    // Not owned, and null unless a test provides a stream.
    CXStream* loadingStream = nullptr;
    bool loaded = false;

    WorldClock& GetClock() override { return clock; }
    bool IsLoadedAndReady() const override { return ready; }
    void MarkLoaded() override
    {
        loaded = true;
        trace.push_back("loaded");
    }
    bool IsAssetRestricted() const override { return restricted; }
    bool IsMultiplayer() const override { return multiplayer; }
    bool WasStartedFromEditor() const override { return fromEditor; }
    bool IsDCCMode() const override { return dcc; }
    bool GetDebugMode() const override { return debug; }
    bool DisableAchievementTracking() override
    {
        ++achievementCalls;
        return true;
    }
    // Trains of other kinds (adapters over real consists), after the fakes.
    std::vector<DrivingTrain*> otherTrains;
    // Looks through the fake trains before the others, so on equal ids the fake one is found.
    // Returns null when no train has the id.
    DrivingTrain* FindTrain(uint32_t id) override
    {
        for (FakeTrain* t : trains)
            if (t->id == id)
                return t;
        for (DrivingTrain* t : otherTrains)
            if (t->GetId() == id)
                return t;
        return nullptr;
    }
    size_t GetTrainCount() const override { return trains.size() + otherTrains.size(); }
    DrivingTrain* GetTrainAt(size_t i) override
    {
        if (i < trains.size())
            return trains[i];
        // Continues the numbering into the second list: with one fake train, index 2 becomes 1
        // there. The check above guarantees that i is at least the size subtracted, so the
        // unsigned value cannot wrap.
        i -= trains.size();
        return i < otherTrains.size() ? otherTrains[i] : nullptr;
    }
    void OnDrivingStarts() override { trace.push_back("driving-starts"); }
    void OnDrivingBegins() override { trace.push_back("driving-begins"); }
    size_t GetDriverCount() const override { return drivers.size(); }
    DrivingDriver* GetDriverAt(size_t i) override { return i < drivers.size() ? drivers[i] : nullptr; }
    DrivingDriver* FindDriver(int32_t id) override
    {
        for (FakeDriver* d : drivers)
            if (d->id == id)
                return d;
        return nullptr;
    }
    bool GetOriginMarker(WorldCoordinate& at) const override
    {
        // Without a marker the caller's coordinate keeps its old value, and the result alone tells
        // that nothing was found.
        if (hasOrigin)
            at = origin;
        return hasOrigin;
    }
    bool GetFirstStretchMidpoint(WorldCoordinate& at) override
    {
        if (hasStretch)
            at = stretchMidpoint;
        return hasStretch;
    }
    std::vector<KeyboardMap::KeyBinding> GetControlSetBindings() const override
    {
        trace.push_back("bindings");
        return bindings;
    }
    void PostToMainThread(const std::string& m, const std::string& a) override { mainThread.emplace_back(m, a); }
    void PostWorldJob(const std::string& job) override { jobs.push_back(job); }
    bool HasInterfaceLibrary() const override { return library; }
    void PostInterfaceMessage(const std::string& major, const std::string& minor) override
    {
        library_messages.emplace_back(major, minor);
    }
    void PostWorldInterfaceMessage(const std::string& major, const std::string& minor) override
    {
        worldInterface.emplace_back(major, minor);
    }
    void SendUsageStatisticsHit(const std::string& name, const std::string& value) override
    {
        stats.emplace_back(name, value);
        // The trace gets the name without the value, to place the hit among the other steps. The
        // value is in stats.
        trace.push_back("stat " + name);
    }
    std::string GetSessionDescription() const override { return "<kuid:1:100> - Sample session"; }
    std::string GetSessionName() const override { return "Sample session"; }
    std::string Localise(const std::string& key) const override
    {
        // One key has a text, the save name pattern with its placeholders. The others come back
        // unchanged, so tests can compare keys instead of translated text.
        if (key == "$drvr_save_name")
            return "$(SESSION) $(DATE)";
        return key;
    }
    void SetTimeMultiplier(float m) override { timeMultiplier = m; }
    void SetAmbientTarget(float target, float) override { ambient = target; }
    void SetCabinMuffle(float level) override { muffle = level; }
    void SetEnclosedView(bool on) override { enclosed = on; }
    bool GetEnclosedView() const override { return enclosed; }
    bool GetWaterLevel(const WorldCoordinate&, float& level) const override
    {
        // The level is written even when there is no water, so a caller has to go by the result
        // and not by the number.
        level = waterLevel;
        return hasWater;
    }
    bool hasWater = false;
    float waterLevel = 0.0f;
    bool underwater = false;
    void SetUnderwater(bool on) override { underwater = on; }
    void ToggleMetricMode() override
    {
        metric = !metric;
        // Two toggles bring the flag back to where it was, while the counter still shows that both
        // arrived.
        ++metricToggles;
    }
    bool GetMetricMode() const override { return metric; }
    void ToggleRunOption(const std::string& option) override { runOptions.push_back(option); }
    int32_t GetDrawDistance() const override { return drawDistance; }
    void SetDrawDistance(int32_t d) override { drawDistance = d; }
    void TakeScreenshot() override { ++screenshots; }
    void PlaySoundEvent(const std::string& e) override { soundEvents.push_back(e); }
    std::string SaveGame(const std::string& name, const std::string& kuid) override
    {
        // Recorded before the result is chosen, so a failed save leaves its request behind as
        // well.
        saves.emplace_back(name, kuid);
        return failSave ? failedSaveKuid : std::string("<kuid:1:777>");
    }
    // Navigation points: a record of a count and that many ids.
    std::vector<uint32_t> navPoints;
    std::vector<std::vector<uint32_t>> navPointReads;
    int32_t navPointClears = 0;
    bool navPointWriteFails = false;
    bool WriteNavPointState(CXStream& stream) override
    {
        const uint32_t count = uint32_t(navPoints.size());
        // The record is a count of 4 bytes followed by 4 bytes for each id, so two ids take 12
        // bytes. ReadNavPointState relies on this layout.
        stream.Write(&count, 4);
        for (uint32_t id : navPoints)
            stream.Write(&id, 4);
        // A failing write still puts the whole record in the stream; only the result reports the
        // failure.
        return !navPointWriteFails;
    }
    void ReadNavPointState(CXStream& stream) override
    {
        std::vector<uint32_t> read;
        uint32_t count = 0;
        // Stops at the first short read, so a record that claims three ids but holds two yields
        // those two.
        if (stream.ReadBytes(&count, 4) == 4)
            for (uint32_t i = 0, id = 0; i < count && stream.ReadBytes(&id, 4) == 4; ++i)
                read.push_back(id);
        // Adds an entry for each call, an empty list if no count could be read, so the number of
        // reads can be checked too.
        navPointReads.push_back(read);
    }
    void ClearNavPoints() override { ++navPointClears; }
    bool peerPending = false;
    bool IsLocalPeerPending() const override { return peerPending; }
    size_t scriptExceptions = 0;
    std::function<void()> exceptionObserver;
    bool IsScriptExceptionLogEmpty() const override { return scriptExceptions == 0; }
    void SetScriptExceptionObserver(std::function<void()> observer) override
    {
        // Holds one observer: a new one replaces the last, and an empty function removes it.
        exceptionObserver = std::move(observer);
    }
    void AddScriptException()
    {
        // Counted before the observer runs, so an observer that asks whether the log is empty gets
        // the new state.
        ++scriptExceptions;
        if (exceptionObserver)
            exceptionObserver();
    }
    CXStream* GetLoadingSaveStream() override
    {
        trace.push_back("saved-game-stream");
        return loadingStream;
    }
    bool GetSetting(const std::string& group, const std::string& name, bool fallback) const override
    {
        auto found = settings.find(group + "/" + name);
        return found == settings.end() ? fallback : found->second;
    }
};

// A camera rig without any geometry: it stores what it is told and returns what the test has set.
// Positions do not follow from the views, so a test that moves the focus or changes the distance
// must set the matching position itself.
struct FakeCameras : DrivingCameraRig
{
    Camera active = Camera::None;
    std::vector<Camera> activations;
    // Compared by address and never dereferenced here, so any object can serve as the target.
    const void* externalTarget = nullptr;
    WorldCoordinate externalPosition{0, 0, 30.0f, 0.0f, 10.0f, true};
    WorldCoordinate externalTargetPosition{0, 0, 0.0f, 0.0f, 0.0f, true};
    float externalDistance = 24.75f, externalYaw = 0.5f, externalPitch = 0.25f, externalWorldYaw = 1.0f;
    // Running totals of the turns and zooms asked for. The exterior and interior cameras add to
    // the same yaw and pitch.
    float turnedYaw = 0.0f, turnedPitch = 0.0f, zoomed = 0.0f;
    DrivingCabInterior* interiorTarget = nullptr;
    WorldCoordinate interiorPosition{0, 0, 1.0f, 2.0f, 3.0f, true};
    int32_t viewPointSteps = 0;
    bool trackCamera = false;
    WorldCoordinate trackEye;
    struct Jump
    {
        WorldCoordinate at;
        float pitch, yaw, distance;
    };
    std::vector<Jump> jumps;
    WorldCoordinate roamingFocus;
    float roamingPitch = 1.0f, roamingYaw = 0.0f, roamingDistance = 50.0f;
    WorldCoordinate roamingPosition;
    bool compass = false;
    int32_t carChoicesCleared = 0;
    float fieldOfView = 0.0f;
    int32_t fieldOfViewWrites = 0;
    std::vector<WorldCoordinate> roamingTargets;

    Camera GetActive() const override { return active; }
    void Activate(Camera camera) override
    {
        active = camera;
        activations.push_back(camera);
    }
    bool SelectTrackingCamera(DrivingVehicle*) override
    {
        // Switches directly, without an entry in activations, which lists the calls of Activate
        // alone. Without a track camera the active one stays.
        if (trackCamera)
            active = Camera::Track;
        return trackCamera;
    }
    bool GetTrackView(WorldCoordinate& eye, WorldCoordinate& target) const override
    {
        eye = trackEye;
        // The target is reset to a default coordinate. Both outputs are written even when the
        // result is false.
        target = WorldCoordinate();
        return trackCamera;
    }
    void SetExternalTarget(const void* t) override { externalTarget = t; }
    const void* GetActiveTarget() const override { return externalTarget; }
    WorldCoordinate GetExternalPosition() const override { return externalPosition; }
    WorldCoordinate GetExternalTargetPosition() const override { return externalTargetPosition; }
    float GetExternalDistance() const override { return externalDistance; }
    void SetExternalDistance(float d) override { externalDistance = d; }
    float GetExternalYaw() const override { return externalYaw; }
    float GetExternalPitch() const override { return externalPitch; }
    float GetExternalWorldYaw() const override { return externalWorldYaw; }
    void SetExternalView(float yaw, float pitch, float distance) override
    {
        externalYaw = yaw;
        externalPitch = pitch;
        externalDistance = distance;
    }
    void TurnExternal(float yaw, float pitch) override
    {
        // Adds to the totals but leaves externalYaw and externalPitch alone; those change through
        // SetExternalView.
        turnedYaw += yaw;
        turnedPitch += pitch;
    }
    void ZoomExternal(float d) override
    {
        zoomed += d;
        // Unlike a turn, a zoom takes effect: 2 more on the starting 24.75 gives a distance of
        // 26.75. There is no limit at either end.
        externalDistance += d;
    }
    void LookExternalFrom(const WorldCoordinate&, const WorldCoordinate&) override {}
    void SetInteriorTarget(DrivingCabInterior* i) override { interiorTarget = i; }
    DrivingCabInterior* GetInteriorTarget() const override { return interiorTarget; }
    WorldCoordinate GetInteriorPosition() const override { return interiorPosition; }
    void TurnInterior(float yaw, float pitch) override
    {
        turnedYaw += yaw;
        turnedPitch += pitch;
    }
    // Sums the signed steps, so one forward and one back leave 0.
    void StepInteriorViewPoint(int32_t step, bool) override { viewPointSteps += step; }
    void RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance) override
    {
        // The jump is logged and also becomes the current view, so RoamingGetView and
        // RoamingWriteState return it afterwards.
        jumps.push_back(Jump{at, pitch, yaw, distance});
        roamingFocus = at;
        roamingPitch = pitch;
        roamingYaw = yaw;
        roamingDistance = distance;
    }
    // Only logs the target; the focus reported by RoamingGetView stays the same.
    void RoamingSetTarget(const WorldCoordinate& at) override { roamingTargets.push_back(at); }
    void RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const override
    {
        focus = roamingFocus;
        pitch = roamingPitch;
        yaw = roamingYaw;
        distance = roamingDistance;
    }
    void RoamingSetDistance(float d) override { roamingDistance = d; }
    WorldCoordinate GetRoamingCameraPosition() const override { return roamingPosition; }
    // The state record: focus offsets, pitch, yaw and distance.
    void RoamingWriteState(CXStream& s) const override
    {
        // Five floats in a fixed order that RoamingReadState must share. Of the focus just x and y
        // are kept, so the rest of the coordinate does not survive a save and load.
        const float v[5] = {roamingFocus.x, roamingFocus.y, roamingPitch, roamingYaw, roamingDistance};
        s.Write(v, sizeof v);
    }
    void RoamingReadState(CXStream& s) override
    {
        // Zeroed first, so that a stream that ends early gives 0 for the missing values instead of
        // leftovers from memory.
        float v[5] = {};
        s.ReadBytes(v, sizeof v);
        roamingFocus.x = v[0];
        roamingFocus.y = v[1];
        roamingPitch = v[2];
        roamingYaw = v[3];
        roamingDistance = v[4];
    }
    void ShowCompass(bool on) override { compass = on; }
    void ClearCarChoice() override { ++carChoicesCleared; }
    void SetFieldOfView(float r) override
    {
        fieldOfView = r;
        // Lets a test tell a repeated write of the same value from no write at all.
        ++fieldOfViewWrites;
    }
};

// Opens nothing and answers nothing by itself. Where a dialog reports back, its callback is
// stored, and the test plays the user by calling it when it wants the answer to arrive.
struct FakeDialogs : DrivingDialogs
{
    std::vector<std::pair<std::string, bool>> wantSave;
    // Holds the callback of the latest prompt; opening another replaces it.
    std::function<void(int32_t)> wantSaveResult;
    std::vector<std::string> warnings;
    bool exitPending = false;
    int32_t cancelCloses = 0, exitPrompts = 0, findObjects = 0, rulesEditors = 0;
    std::vector<std::string> saveDialogs;
    std::function<void(bool, const std::string&, const std::string&)> saveClosed;

    void OpenWantSave(const std::string& text, bool offerSave, std::function<void(int32_t)> onResult) override
    {
        wantSave.emplace_back(text, offerSave);
        wantSaveResult = std::move(onResult);
    }
    void OpenWarning(const std::string& text) override { warnings.push_back(text); }
    bool IsExitRequestPending() const override { return exitPending; }
    void PostCancelClose() override { ++cancelCloses; }
    void ShowExitPrompt() override { ++exitPrompts; }
    void OpenFindObject() override { ++findObjects; }
    void OpenSessionRulesEditor() override { ++rulesEditors; }
    void OpenSaveDialog(const std::string& initial,
                        std::function<void(bool, const std::string&, const std::string&)> onClosed) override
    {
        saveDialogs.push_back(initial);
        // Calling saveClosed from the test stands for the user closing the dialog. The initial
        // text stays in saveDialogs.
        saveClosed = std::move(onClosed);
    }
    std::vector<std::vector<std::string>> menuBarButtons, menuItems, toolbarButtons;
    int32_t menuBarLockFollows = 0;
    void AddMenuItem(const std::string& id, const std::string& caption) override { menuItems.push_back({id, caption}); }
    // A separator is a row with the single text "-", so the order of items and separators can be
    // compared in one list.
    void AddMenuSeparator() override { menuItems.push_back({"-"}); }
    void AddToolbarButton(const std::string& id, const std::string& caption, const std::string& icon,
                          const std::string& help) override
    {
        toolbarButtons.push_back({id, caption, icon, help});
    }
    void FollowMenuBarLockSetting() override { ++menuBarLockFollows; }
    // As the module last set them.
    bool menuBarVisible = true, moduleWindowVisible = true, exceptionsVisible = true;
    void SetMenuBarVisible(bool visible) override { menuBarVisible = visible; }
    void SetModuleWindowVisible(bool visible) override { moduleWindowVisible = visible; }
    void SetScriptExceptionsVisible(bool visible) override { exceptionsVisible = visible; }
    // The exception notice's calls, in order: "open", "show <visible> <flash>",
    // "place x0 y0 x1 y1", "close"; the events its owner gave it.
    std::vector<std::string> noticeCalls;
    std::function<void(const std::string&, int32_t)> noticeEvents;
    void OpenExceptionNotice(std::function<void(const std::string&, int32_t)> onEvent) override
    {
        noticeCalls.push_back("open");
        noticeEvents = std::move(onEvent);
    }
    void ShowExceptionNotice(bool visible, bool flash) override
    {
        // A visible notice that does not flash gives "show 1 0".
        noticeCalls.push_back(std::string("show ") + (visible ? "1 " : "0 ") + (flash ? "1" : "0"));
    }
    void PlaceExceptionNotice(const DrivingHUDPanels::Rect& r) override
    {
        char text[96];
        // The %g format drops trailing zeros, so 100 prints as 100 and 10.5 as 10.5, which keeps
        // the expected texts in tests short. The size argument keeps the text within the buffer.
        std::snprintf(text, sizeof text, "place %g %g %g %g", double(r.x0), double(r.y0), double(r.x1), double(r.y1));
        noticeCalls.push_back(text);
    }
    void CloseExceptionNotice() override { noticeCalls.push_back("close"); }
    // (shown, seconds) of each call.
    std::vector<std::pair<bool, double>> buttonMenus;
    void ShowButtonMenu(bool show, double seconds) override { buttonMenus.emplace_back(show, seconds); }
    void AddMenuBarButton(const std::string& id, const std::string& caption, const std::string& icon,
                          const std::string& help) override
    {
        menuBarButtons.push_back({id, caption, icon, help});
    }
    struct ContextMenu
    {
        float x, y;
        std::vector<std::pair<std::string, std::string>> items;
        std::function<void()> onClosed;
        bool closed;
    };
    // Closed menus stay in the list with their flag set, because handles are positions in it and
    // removing one would shift those after it.
    std::vector<ContextMenu> contextMenus;
    int32_t OpenContextMenu(float x, float y, const std::vector<std::pair<std::string, std::string>>& items,
                            std::function<void()> onClosed) override
    {
        contextMenus.push_back(ContextMenu{x, y, items, std::move(onClosed), false});
        // The size after the push, so the first menu gets handle 1 and 0 never names a menu.
        return int32_t(contextMenus.size());
    }
    void CloseContextMenu(int32_t handle) override
    {
        // Unknown handles are ignored. The test for more than 0 matters because 0 would wrap
        // around when 1 is taken off below. The stored onClosed is not called here; that is left
        // to the test.
        if (handle > 0 && size_t(handle) <= contextMenus.size())
            contextMenus[size_t(handle) - 1].closed = true;
    }
    int32_t screenshotReviews = 0;
    std::vector<std::string> settingsPages;
    void OpenScreenshotReview() override { ++screenshotReviews; }
    void OpenSettingsPage(const std::string& page) override { settingsPages.push_back(page); }
    std::vector<std::function<void()>> exceptionDialogs;
    bool OpenScriptExceptions(std::function<void()> onClosed) override
    {
        // Kept in a list, so a test can open several of these dialogs and close them in an order
        // of its choice.
        exceptionDialogs.push_back(std::move(onClosed));
        return true;
    }
    // The HUD's panels: none (the HUD keeps stub panels) unless a test makes them.
    std::function<std::unique_ptr<DrivingHUDPanels>(DrivingWorld&)> makePanels;
    int32_t panelRequests = 0;
    std::unique_ptr<DrivingHUDPanels> MakeHUDPanels(DrivingWorld& world) override
    {
        ++panelRequests;
        // Requests are counted even when no maker is set and the result is null.
        return makePanels ? makePanels(world) : nullptr;
    }
};

// A world with one train of a locomotive and two wagons, and its module
// loaded the way the driver-load job does.
struct OneTrainWorld
{
    FakeWorld world;
    FakeCameras cameras;
    FakeDialogs dialogs;
    std::vector<std::unique_ptr<FakeVehicle>> vehicles;
    FakeTrain train;
    // Declared last and so destroyed first, while the world, cameras, dialogs and train it was
    // loaded with still exist.
    std::unique_ptr<HolvarDriverInterface> module;

    // Passing false lets a derived fixture fill the world before it calls Load itself, as the
    // command tests do with their key bindings and drivers.
    explicit OneTrainWorld(bool load = true)
    {
        train.id = 4;
        train.Build(vehicles, 2);
        world.trains.push_back(&train);
        world.clock.AddPauser(nullptr); // the loading pause
        if (load)
            Load();
    }

    // Can be called again after the world has changed. The new module is made before the
    // assignment destroys the old one, so both exist for a moment.
    void Load() { module = LoadDriverUserInterface(world, cameras, dialogs); }

    // Relies on Build storing the locomotive before the wagons.
    FakeVehicle& Loco() { return *vehicles.front(); }
    // Moves the clock alone; held keys are stepped by the key map's own Update.
    void Advance(float seconds) { world.clock.Advance(seconds); }
};

} // namespace driverfakes
