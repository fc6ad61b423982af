#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/ZelString.h"

#include <cstdint>
#include <string>
#include <vector>

class GSOReplicationRoles;
class GSOWorldActiveCamera;
class GSOWorldDriverCamera;
class GSOWorldEnvironment;
class GSOWorldSounds;
class BehaviorList;
class DriverCharacterList;
class ScenarioBehavior;
class DriverCommand;
class DriverScript;
class TrainVehicle;
struct TrainConsistEntry;
class DriverCommandList;
class Ground;
class LayerTable;
class MapKindBase;
class Objects;
class TrainControls;
class TrainList;
struct Trackpos;

namespace GSRuntime {
class GSNode;
class GSObjectReference;
} // namespace GSRuntime

// The editing half of the running interface module: the route editor's, or
// the driver module's own editing tools. Edit modes are bit values; a mode
// counts as enabled when all of its bits are in the enabled set.
class GSOWorldEditModes
{
public:
    virtual ~GSOWorldEditModes() = default;
    // Sets or clears the bits in the set of enabled edit modes and refreshes
    // the tool bar.
    virtual void SetEditModeEnabled(uint32_t bits, bool enabled) = 0;
    // The bits of the modes now enabled.
    virtual uint32_t GetEnabledEditModes() const = 0;
    // Cancels the current edit mode and switches to this one (0: no tool).
    virtual void SetCurrentEditMode(int32_t mode, bool tellLayer) = 0;
};

// A job for the world thread, run after the script step that posted it.
struct GSOWorldCommand
{
    enum class Kind : uint8_t
    {
        // Clear the loaded world and load the session again (its route
        // first); the route alone when the KUID is a route.
        ReloadSession,
        // Replace the interface module by a new driver module and start it.
        LoadDriverUserInterface,
    };
    Kind kind;
    KUID kuid;
};

// What the World natives reach of the world they run in: the interface
// modules, the load/save state's session, the session's settings and string
// table, the elapsed time, the asset restriction, the replication manager
// and the command queue. The world state answers for its own parts; tests
// answer with recording fakes.
//
// Called on the world thread only.
class GSOWorldHost
{
public:
    virtual ~GSOWorldHost() = default;

    virtual bool IsDriverModuleRunning() const = 0;
    virtual bool IsEditorModuleRunning() const = 0;
    // The editor module's editing tools while it runs, else the driver
    // module's; null with neither.
    virtual GSOWorldEditModes* GetEditModes() = 0;
    // Asks the driver module to close (once; later requests do nothing).
    virtual void RequestCloseDriverModule() = 0;

    // The KUID of the spec the load/save state holds; false when none.
    virtual bool GetHeldSpec(KUID& out) const = 0;
    // Queues a world-thread job; false when the queue is closed.
    virtual bool PostCommand(const GSOWorldCommand& command) = 0;

    // Whether the asset loads as a route, or as a session; a session also
    // has its prerequisites asked about.
    virtual bool LoadsAsRoute(const KUID& kuid) = 0;
    virtual bool LoadsAsSession(const KUID& kuid) = 0;

    virtual double GetElapsedSessionTime() const = 0;
    // The "string-table" part of the session's configuration (empty without one).
    virtual TagContainer GetSessionStringTable() const = 0;
    virtual void SetLegacyAllowDriverlessTrains(bool allow) = 0;
    virtual bool IsAssetRestrictionInEffect() const = 0;
    virtual Zel::String GetLocalPlayerName() const = 0;

    // The replication manager's view of this machine; null without one.
    virtual const GSOReplicationRoles* GetReplicationRoles() const = 0;

    // The world's environment, sound services and cameras; null while the
    // world has none (the natives then answer their defaults).
    virtual GSOWorldEnvironment* GetEnvironment() { return nullptr; }
    virtual const GSOWorldEnvironment* GetEnvironment() const { return nullptr; }
    virtual GSOWorldSounds* GetSounds() { return nullptr; }
    // The driver module's camera while a driver module runs.
    virtual GSOWorldDriverCamera* GetDriverCamera() { return nullptr; }
    virtual GSOWorldActiveCamera* GetActiveCamera() { return nullptr; }

    // The script node ("Track") of the line of the stretch at the position,
    // made on demand, when the stretch exists and its track is rail track
    // ("istrack"); null otherwise.
    virtual GSRuntime::GSNode* GetRailTrackNode(const Trackpos&) { return nullptr; }

    // The world's route and session layers; null without them.
    virtual LayerTable* GetLayerTable() { return nullptr; }
    // A layer was shown or hidden: the track and the object lists follow,
    // then the editor's layer lists or the driver module's view refresh.
    virtual void OnLayerVisibilityChanged(uint8_t /*id*/) {}

    // The driving options World1 sets. The control panel is chosen again
    // (the DCC controller or the train's own controls) after a change.
    virtual bool GetDCCMode() const { return false; }
    virtual void SetDCCMode(bool) {}
    virtual void UpdateDriverControlPanel() {}
    // A session setting, written into saved games.
    virtual void SetDerailLevel(int32_t) {}

    // The world's trains; null without a train list.
    virtual TrainList* GetTrainList() { return nullptr; }
    // The id in the train list of the train the driver module is focused on;
    // kNoFocusTrain when no driver module runs or it has no train (0 is a
    // train's id: the list's first).
    static constexpr uint32_t kNoFocusTrain = 0xFFFFFFFFu;
    virtual uint32_t GetDriverFocusTrainId() const { return kNoFocusTrain; }
    // The measures of the vehicle spec of the KUID, loaded through the
    // session's asset list; false when it does not load as a vehicle spec.
    struct VehicleSize
    {
        float front = 0.0f, rear = 0.0f; // extents from the vehicle's centre (m)
        float spacing = 0.0f;            // its coupling spacing (m)
    };
    virtual bool GetVehicleSpecSize(const KUID&, VehicleSize&) { return false; }
    // A script made the train: its vehicles get running numbers (even while
    // driving) and every pending delayed initialisation runs, so its script
    // objects are ready when the native returns.
    virtual void OnScriptTrainCreated(TrainControls&) {}

    // The world's vehicles whose script object is a "Vehicle", in the
    // world's order.
    virtual std::vector<MapKindBase*> CollectVehicles() { return {}; }
    // Deletes a vehicle: marked, queued on its node, uncoupled from its
    // neighbours, taken off the track and handed to delayed deletion; false
    // when the object is no vehicle. One already going is left alone.
    virtual bool DeleteVehicle(MapKindBase&) { return false; }

    // The first stretch of a buildable's attached track of that name, and
    // whether it runs against the track; false when the object is no
    // buildable or has no such track.
    virtual bool FindNamedTrack(MapKindBase&, const std::string& /*name*/, uint32_t& /*stretch*/, bool& /*reversed*/)
    {
        return false;
    }

    // Saved consists: the KUIDs the saved-consist asset filter finds (with
    // the asset-name condition when a name is given), in its result order;
    // an asset's display name; a consist asset's vehicles (false when it
    // does not load as a consist).
    virtual std::vector<KUID> FindSavedConsists(const std::string* /*name*/) { return {}; }
    virtual std::string GetAssetName(const KUID&) { return std::string(); }
    virtual bool LoadConsist(const KUID&, std::vector<TrainConsistEntry>&) { return false; }

    // The world's map objects; null without an object list.
    virtual Objects* GetObjectList() { return nullptr; }
    // The world's signals, in its signal list's order.
    virtual std::vector<MapKindBase*> GetSignals() { return {}; }

    // What the spec of an asset is, as the driver natives ask.
    enum class AssetKind : uint8_t
    {
        Missing, // no spec loads
        Other,
        DriverCommand,
        Driver,
        Rule,             // a rule whose script class is a ScenarioBehavior
        RuleOfOtherClass, // a rule whose script class is not
    };
    virtual AssetKind GetAssetKind(const KUID&) { return AssetKind::Missing; }
    // The session's driver commands; null without them.
    virtual DriverCommandList* GetDriverCommandList() { return nullptr; }
    // The "DriverCommand" script object of a command; null when it has none.
    virtual GSRuntime::GSObjectReference* GetDriverCommandObject(DriverCommand&) { return nullptr; }
    // The world's drivers; null without them.
    virtual DriverCharacterList* GetDriverCharacterList() { return nullptr; }
    // The "DriverCharacter" script object of a driver; null when it has none.
    virtual GSRuntime::GSObjectReference* GetDriverObject(DriverScript&) { return nullptr; }
    // The world's ground; null without one.
    virtual Ground* GetGround() { return nullptr; }
    // The session's rules; null without them.
    virtual BehaviorList* GetBehaviorList() { return nullptr; }
    // The "ScenarioBehavior" script object of a rule; null when it has none.
    virtual GSRuntime::GSObjectReference* GetRuleObject(ScenarioBehavior&) { return nullptr; }
    // Whether the vehicle's map object is hidden (its layers, the scenery detail).
    virtual bool IsVehicleHidden(TrainVehicle&) { return false; }
};
