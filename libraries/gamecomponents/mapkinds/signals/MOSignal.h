#pragma once

#include "graph/TrackGraphObserver.h"
#include "kuid/KUID.h"
#include "objects/MapKindWorld.h"
#include "state/WorldUpdateLists.h"
#include "trackside/MOTrackside.h"

#include <cstdint>
#include <string>
#include <vector>

class CXStream;
class JunctionBase;
class MOSignalAssetSpec;

namespace GSRuntime {
class GSStack;
} // namespace GSRuntime

// How a multiplayer game writes and reads the texts of its records (its
// string table); the replication layer gives one.
class MapKindStringTable
{
public:
    virtual ~MapKindStringTable() = default;
    virtual bool WriteText(CXStream& stream, const std::string& text) = 0;
    virtual bool ReadText(CXStream& stream, std::string& text) = 0;
};

// The railway signal: a trackside object whose two state bytes (signalState
// 0 red, 1 orange, 2 green; signalStateEx one of 40 extended states) come
// from its script's "$Soup@Signal::PerformLogic()" unless a native fixed
// them, and whose lights show them.
//
// While the logic runs the signal is the current track-graph observer, so
// every track search its script makes registers it with what it passes; a
// change of any of those marks it for another run. A run comes at most once
// per 0.5 s of game time plus a random 0 to 0.1 s, the first 0.5 s after
// creation. Only the machine with authority runs the logic; the others
// follow the replicated state.
//
// The lights are target brightnesses of the signal's coronas: for a
// three-light signal red, orange and green; for a light-table signal one per
// light of the spec. Flashing lights are recomputed each frame (from Update)
// while the extended state lists a light that flashes. Each light's corona
// hangs from an attachment point of the signal's meshes and shows a texture
// (GetLightCorona): a three-light signal's come from the built-in corona
// asset's texture group, a light-table signal's from its own files; a light
// whose point is missing shows none.
//
// The coronas are the world's (its mesh effects, MeshObjectEffects): made
// as the signal's meshes are made (green, orange, red, or light 0, 1, ...),
// each with the signal corona set-up below, given the lights' brightnesses
// whenever they are computed, and let go before the meshes go. A world that
// draws no coronas makes none; the lights are computed all the same.
//
// Saved data is the trackside record alone. Replication record (data type 1,
// from the sources 0x1001 and 0x1003 only):
//
//   state u8, extended state u8, hint object i32,
//   hint junction {list key u8, object id i32, sub u8} (zero for none),
//   has reason u8, reason (through the game's string table, when 1)
//
// World thread only; no lock.
class MOSignal : public MOTrackside, public TrackGraphObserver
{
public:
    static constexpr uint32_t kClassId = 0x73674F62; // "sgOb"
    static constexpr uint32_t kSourceServer = 0x1001;
    static constexpr uint32_t kSourceHost = 0x1003;
    static constexpr uint32_t kReplicationType = 1;
    static constexpr float kLogicInterval = 0.5f;
    static constexpr float kLogicJitter = 0.1f;
    static constexpr const char* kLogicSignature = "$Soup@Signal::PerformLogic()";
    // Lights of a three-light signal.
    static constexpr int kRed = 0;
    static constexpr int kOrange = 1;
    static constexpr int kGreen = 2;
    // The built-in asset whose texture group holds a three-light signal's
    // coronas: green, orange and red at entries 3, 4 and 5.
    static constexpr KUID kCoronaAsset{570470, 100004, 0};

    // Where a light's corona hangs and what it shows: the attachment point,
    // and either an entry of kCoronaAsset's texture group (three-light) or a
    // file of the signal's asset (light-table; empty when the light names
    // none, which shows no corona). The corona set-up every signal corona
    // takes: its far and near distances (metres) and its three sizes
    // (object size, maximum size multiplier, multiply distance).
    struct LightCorona
    {
        std::string point;
        int32_t groupEntry = -1;
        std::string file;
    };
    static constexpr float kCoronaFarDistance = 600.0f;
    static constexpr float kCoronaNearDistance = 0.1f;
    static constexpr float kCoronaObjectSize = 0.15f;
    static constexpr float kCoronaMaximumSizeMultiplier = 3.0f;
    static constexpr float kCoronaMultiplyDistance = 30.0f;
    // Flags 6: directional with distance fade, not two-sided.
    static constexpr uint8_t kCoronaFlags = 6;

    MOSignal(MapKindWorld* world, SpecReference spec);
    ~MOSignal() override;

    uint32_t GetClassId() const override { return kClassId; }
    std::string GetDefaultName() const override;
    void OnCreated() override;
    // Classes derived from "Signal".
    static bool AcceptScriptClass(const GSRuntime::GSClass* cls);
    bool AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const override { return AcceptScriptClass(cls); }
    bool UpdateSignal(float step);
    void PerformLogic();
    // True when it changed the state (and told the world).
    bool ApplySignalState(int32_t state);
    void DeriveSignalState();
    void UpdateLights();
    void PostStateChanged();
    // A signal in a list joins the manager as RegisterReplication does.
    // A click on the signal while driving: the driver's camera goes to the
    // autopilot hint object the logic named; false without one.
    bool OnUserClick(const Zel::Ray& ray) override;
    // Its replication node, its script and its trigger area join and leave
    // with the list.
    void OnAddToList() override
    {
        RegisterReplication();
        JoinKindScript();
        SetListedForOverlays(true);
    }
    void OnRemoveFromList() override
    {
        SetListedForOverlays(false);
        UnregisterReplication();
        LeaveKindScript();
    }
    // The replication node joins (delayed initialisation) or leaves the manager.
    void RegisterReplication();
    void UnregisterReplication();

    // The extended states' implied states: 0 red; 1 to 4, 7, 11 to 20, 31 to
    // 33 orange; the rest of 0 to 39 green; anything else red.
    static int32_t DerivedState(int32_t extended);

    const MOSignalAssetSpec* GetSignalSpec() const { return m_spec; }
    bool HasLightTable() const;
    int32_t GetRequestedState() const { return m_requestedState; }
    int32_t GetRequestedStateEx() const { return m_requestedStateEx; }
    float GetLogicTimer() const { return m_logicTimer; }
    bool IsLit() const { return m_lit; }
    void LightSignal(bool lit);
    const std::string& GetReason() const { return m_reason; }
    // The reason as the context-menu hint shows it ("%d - %s" in debug mode).
    std::string GetHintText(bool debugMode) const;

    // Lights: three for a three-light signal, otherwise one per light its asset defines.
    size_t CountLights() const { return m_brightness.size(); }
    float GetLightBrightness(size_t light) const { return light < m_brightness.size() ? m_brightness[light] : 0.0f; }
    // Light i's corona (an empty point past the last light or without a spec).
    LightCorona GetLightCorona(size_t light) const;
    // The world's id of light i's live corona (its mesh effects'); 0 while
    // none is made (no meshes, no point, no effects, or past the last light).
    uint64_t GetLightCoronaId(size_t light) const { return light < m_coronas.size() ? m_coronas[light] : 0; }
    // The set-up a light's corona is made with: its texture, the signal
    // corona record, and the point's place as its vector.
    MeshLightCorona MakeCoronaSetup(size_t light, const Zel::Vector3& point) const;

    // Its meshes, else a lit lamp the ray passes within 1.5 m of: then the
    // distance is the signal's own (its meshes' origin) from the ray's.
    bool IntersectPickRay(const Zel::Ray& ray, float& distance) override;
    static constexpr float kLampPickRadius = 1.5f;
    // The meshes' coronas are made with the meshes and go before them.
    void OnMeshesCreated(MeshObject& object) override;
    void OnMeshesDestroyed(MeshObject& object) override;

    // Autopilot hints, set by the logic.
    int32_t GetAutopilotHintObjectId() const { return m_autopilotHintObject; }
    MapKindBase* GetAutopilotHintObject() const;
    // The junction (looked up by its replication id, so a junction that went answers null).
    JunctionBase* GetAutopilotJunction() const;
    void SetAutopilotJunction(JunctionBase* junction);

    // Replication.
    bool AcceptsReplicationData(uint32_t source, uint32_t type) const;
    bool WriteReplicationData(uint32_t source, uint32_t type, CXStream& stream, MapKindStringTable* strings) const;
    bool SetReplicationData(uint32_t source, uint32_t type, CXStream& stream, MapKindStringTable* strings);
    MapKindReplicationId GetReplicationId() const;

    // The script exception texts of states the natives refuse, or null.
    static const char* RefuseSignalState(int32_t state);
    static const char* RefuseSignalStateEx(int32_t state);
    // What the natives do, with their authority test.
    void SetSignalState(int32_t state, const std::string& reason);
    void SetSignalStateEx(int32_t state, const std::string& reason);
    void ForceUpdate() { TrackGraphObserver::SetFlags(kOwnerChanged); }
    void SetAutopilotHintObject(MapKindBase* object);

    // Script natives of "Signal".
    static void RegisterNatives();
    void NativeSetSignalState(GSRuntime::GSStack* stack);
    void NativeSetSignalStateEx(GSRuntime::GSStack* stack);
    void NativeLightSignal(GSRuntime::GSStack* stack);
    void NativeGetSignalLit(GSRuntime::GSStack* stack);
    void NativeGetIsDistant(GSRuntime::GSStack* stack);
    void NativeGetIsHome(GSRuntime::GSStack* stack);
    void NativeGetIsRepeater(GSRuntime::GSStack* stack);
    void NativeForceUpdate(GSRuntime::GSStack* stack);
    void NativeSetAutopilotHintObj(GSRuntime::GSStack* stack);
    void NativeSetAutopilotJunction(GSRuntime::GSStack* stack);

private:
    // The signal's link in the world's signal list.
    class ListNode : public WorldUpdateNode
    {
    public:
        explicit ListNode(MOSignal* owner) : owner(owner) {}
        bool UpdateNode(float step) override { return owner->UpdateSignal(step); }
        MOSignal* owner;
    };

    bool HasAuthority() const;
    bool HasFlashingLight() const;
    // The lights' brightnesses from the state (a spec is there).
    void ComputeLights();
    // Every light's live corona takes its light's brightness.
    void ShowLightsOnCoronas();
    void ReleaseCoronas();
    void StoreReason(const std::string& reason);

    MOSignalAssetSpec* m_spec = nullptr;
    float m_logicTimer = 0.0f;
    int32_t m_requestedState = -1;
    int32_t m_requestedStateEx = 0;
    bool m_lit = true;
    bool m_replicationRegistered = false;
    int32_t m_autopilotHintObject = -1;
    MapKindReplicationId m_autopilotJunction;
    std::string m_reason;
    std::vector<float> m_brightness;
    // Light i's corona id (0: none) and the effects that made them.
    std::vector<uint64_t> m_coronas;
    MeshObjectEffects* m_coronaEffects = nullptr;
    ListNode m_listNode{this};
};
