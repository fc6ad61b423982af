#pragma once

#include "context/GSGameObject.h"
#include "graph/Trackpos.h"

#include <cstddef>
#include <cstdint>

class GSOWorldHost;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSMessage;
class GSStack;
} // namespace GSRuntime

// The native side of the static script class "World" of "world.gsl": one per
// world, made with the world's script context and handed to the context as
// the object behind the class's static calls. It is a router node so that it
// hears ("Scenario", "Quit") whatever its destination, and asks a running
// driver module to close then.
//
// The script class derives from HolvarScriptBase, not from GameObject: the
// object binds its instance as a plain script object and is a node only on
// the native side.
//
// Natives run on the world thread; the object holds no lock. Registration
// and linking run once per process under the script machine's own mutex.
class GSOWorld : public GSRuntime::GSGameObject
{
public:
    static constexpr size_t kNativeCount = 76;

    // Binds to the class "World" (when it is linked) in the context, joins
    // the context's router and subscribes to "Scenario".
    GSOWorld(GSOWorldHost& host, GSRuntime::GSContext* context);
    ~GSOWorld() override;

    // Every native of the class, in the class's order; once per process.
    static void RegisterNatives();
    static size_t CountRegistered();
    // Finds "World" in "world.gsl"; false when the library has no such class.
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Makes this object the one behind World's static calls in its context.
    void RegisterStaticFactory();

    bool HandleMessage(GSRuntime::GSMessage* message) override;

    // The user left-clicked a point of track while driving: kept for the
    // Interface's click search, and reported as ("Track", "LeftClick") from
    // the track's script node to the target observer when it is rail track.
    void OnTrackClicked(const Trackpos& position);
    const Trackpos& GetLastClickedTrack() const { return m_lastClickedTrack; }

    GSOWorldHost& Host() const { return m_host; }
    // The observer's instance (no count added), 0 when none.
    uint64_t GetTargetObserver() const { return m_targetObserver; }

    // Session control.
    void NativeLoadMap(GSRuntime::GSStack* stack);
    void NativeRestartSession(GSRuntime::GSStack* stack);
    void NativeLoadSession(GSRuntime::GSStack* stack);
    void NativeSetTargetObserver(GSRuntime::GSStack* stack);
    void NativeGetCurrentModule(GSRuntime::GSStack* stack);
    void NativeGetTimeElapsed(GSRuntime::GSStack* stack);
    void NativeGetStringTable(GSRuntime::GSStack* stack);
    void NativeGetCurrentProfile(GSRuntime::GSStack* stack);
    void NativeSetLegacyAllowDriverlessTrains(GSRuntime::GSStack* stack);
    void NativeIsAssetRestrictionInEffect(GSRuntime::GSStack* stack);
    void NativeSetWorldEditModeEnabled(GSRuntime::GSStack* stack);
    void NativeCancelCurrentEditingMode(GSRuntime::GSStack* stack);
    void NativeGetLocalPlayerName(GSRuntime::GSStack* stack);
    // Cameras.
    void NativeSetCameraFlags(GSRuntime::GSStack* stack);
    void NativeGetCameraFlags(GSRuntime::GSStack* stack);
    void NativeSetCameraMode(GSRuntime::GSStack* stack);
    void NativeGetCameraMode(GSRuntime::GSStack* stack);
    void NativeUserSetCameraMode(GSRuntime::GSStack* stack);
    void NativeSetCameraToTrain(GSRuntime::GSStack* stack);
    void NativeSetCameraToVehicle(GSRuntime::GSStack* stack);
    void NativeSetCameraToJunction(GSRuntime::GSStack* stack);
    void NativeSetCameraToObject(GSRuntime::GSStack* stack);
    void NativeGetCameraTarget(GSRuntime::GSStack* stack);
    void NativeUserSetCamera(GSRuntime::GSStack* stack);
    void NativeSetCameraAngle(GSRuntime::GSStack* stack);
    void NativeGetCameraYaw(GSRuntime::GSStack* stack);
    void NativeGetCameraPitch(GSRuntime::GSStack* stack);
    void NativeGetCameraZoom(GSRuntime::GSStack* stack);
    void NativeGetCameraPositionX(GSRuntime::GSStack* stack);
    void NativeGetCameraPositionY(GSRuntime::GSStack* stack);
    void NativeGetCameraPositionZ(GSRuntime::GSStack* stack);
    // Time, date, weather and sound.
    void NativeGetGameTime(GSRuntime::GSStack* stack);
    void NativeSetGameTime(GSRuntime::GSStack* stack);
    void NativeGetGameYear(GSRuntime::GSStack* stack);
    void NativeGetGameMonth(GSRuntime::GSStack* stack);
    void NativeGetGameDate(GSRuntime::GSStack* stack);
    void NativeGetGameSeason(GSRuntime::GSStack* stack);
    void NativeSetGameDate(GSRuntime::GSStack* stack);
    void NativeSetGameTimeRate(GSRuntime::GSStack* stack);
    void NativeGetWeatherType(GSRuntime::GSStack* stack);
    void NativeGetWeatherChangeability(GSRuntime::GSStack* stack);
    void NativeSetWeather(GSRuntime::GSStack* stack);
    void NativePlaySound(GSRuntime::GSStack* stack);
    // Layers.
    void NativeSetLayerVisible(GSRuntime::GSStack* stack);
    void NativeIsLayerVisible(GSRuntime::GSStack* stack);
    void NativeGetLayerType(GSRuntime::GSStack* stack);
    void NativeGetLayerList(GSRuntime::GSStack* stack);
    // Trains.
    void NativeCreateTrainAtMark(GSRuntime::GSStack* stack);
    void NativeCreateTrainAtNamedMark(GSRuntime::GSStack* stack);
    void NativeCreateTrainAtSearch(GSRuntime::GSStack* stack);
    void NativeCreateTrainOnBuildable(GSRuntime::GSStack* stack);
    void NativeDeleteTrain(GSRuntime::GSStack* stack);
    void NativeGetCurrentTrain(GSRuntime::GSStack* stack);
    void NativeGetTrainList(GSRuntime::GSStack* stack);
    void NativeDeleteVehicle(GSRuntime::GSStack* stack);
    void NativeGetVehicleList(GSRuntime::GSStack* stack);
    void NativeGetPlannerSavedConsistList(GSRuntime::GSStack* stack);
    void NativeGetPlannerSavedConsist(GSRuntime::GSStack* stack);
    // Forgets the process's last saved-consist lookup.
    static void ForgetSavedConsistLookup();
    // Object lists.
    void NativeGetIndustryList(GSRuntime::GSStack* stack);
    void NativeGetSignalList(GSRuntime::GSStack* stack);
    void NativeGetTrackMarkList(GSRuntime::GSStack* stack);
    void NativeGetTriggerList(GSRuntime::GSStack* stack);
    void NativeGetJunctionList(GSRuntime::GSStack* stack);
    void NativeGetCameraTargetList(GSRuntime::GSStack* stack);
    // Ground.
    void NativeUpdatePositionToGroundHeight(GSRuntime::GSStack* stack);
    void NativeUpdatePositionToSurfaceHeight(GSRuntime::GSStack* stack);
    // Session rules.
    void NativeCreateBehavior(GSRuntime::GSStack* stack);
    void NativeGetBehaviors(GSRuntime::GSStack* stack);
    // Drivers and driver commands.
    void NativeGetDriverCharacterList(GSRuntime::GSStack* stack);
    void NativeAddDriverCharacter(GSRuntime::GSStack* stack);
    void NativeRemoveDriverCharacter(GSRuntime::GSStack* stack);
    void NativeGetDriverCommandList(GSRuntime::GSStack* stack);
    void NativeAddDriverCommand(GSRuntime::GSStack* stack);
    void NativeRemoveDriverCommand(GSRuntime::GSStack* stack);
    void NativeFindDriverCommand(GSRuntime::GSStack* stack);
    // Registered for natives that do nothing by design: the default result.
    void NativeEmpty(GSRuntime::GSStack* stack);

private:
    // The restricted-call check with the server allowed.
    bool Allowed() const;
    // Takes this object out of its context's static slot for World.
    void ForgetStaticSlot();

    GSOWorldHost& m_host;
    uint64_t m_targetObserver = 0; // one count while set
    Trackpos m_lastClickedTrack;
    uint16_t m_scenarioId = 0;
    uint16_t m_quitId = 0;
};
