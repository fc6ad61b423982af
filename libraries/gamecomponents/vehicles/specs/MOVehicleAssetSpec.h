#pragma once

#include "PFXObjectEffects.h"
#include "kinds/SpecKinds.h"
#include "precache/PrecacheInstance.h"
#include "specs/BogeyAssetSpec.h"
#include "textures/HolvarTextureResource.h"
#include "trackside/MOTracksideSpecParams.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EngineSpec;
class MOVehicle;
class VehicleWorld;

// The named points and bounds of a loaded vehicle mesh, as the traincar data
// is derived from them (y runs along the vehicle; its front is towards -y).
class VehicleMeshPoints
{
public:
    virtual ~VehicleMeshPoints() = default;
    // False when the mesh has no point of that name.
    virtual bool GetPointY(const char* name, float& y) const = 0;
    virtual bool HasPoint(const char* name) const = 0;
    // False without bounds.
    virtual bool GetBounds(float minimum[3], float maximum[3]) const = 0;
};

// One bogey of a vehicle spec, in configuration order.
struct VehicleBogeyEntry
{
    KUID kuid;
    SpecReference spec;
    bool reversed = false;
    bool sideplayPermitted = false;
    bool rotationPermitted = true;
};

// A light effect of the vehicle's mesh table, named by the configuration.
struct VehicleTailLight
{
    std::string effect;
    bool onFrontEnd = false;
};

struct VehicleClassificationSignal
{
    std::string effect;
    uint8_t type = 0; // 0 timetabled, 1 extra, 2 following
    float displayTimeStart = -1.0f;
    float displayTimeEnd = -1.0f;
};

// The exhaust smoke a vehicle's "smoke_*" tags describe, as the particle
// system's smoke emitter takes it (two keys: slow and fast).
struct VehicleExhaustSmoke
{
    float shade = 0.4f;
    float random = 2.0f;
    float slowLife = 2.0f;
    float fastLife = 0.5f;
    float height = 0.0f;
    float fastSpeed = 15.0f;
    float color[4] = {0.4f, 0.4f, 0.4f, 0.4f};
    float endColor[4] = {0.4f, 0.4f, 0.4f, 0.0f};
    float coneSize[3] = {0.6f, 0.6f, 1.0f};
    static constexpr KUID kTexture{-1, 6330, 127};
};

// The spec of a rail vehicle ("traincar"): its bogeys, lights, running
// numbers and their digit fonts, sounds, engine, couplers, suspension, mass,
// tractive effort and exhaust smoke, and the traincar data (lengths, pivots,
// counts, centre of mass) derived once from its mesh and kept in the asset's
// ".traincar" cached data. It makes the vehicles of the asset.
//
// Read at construction, Init and LinkSpecs; read-only afterwards, except for
// the lazily found specs (bogeys, engine and horn sounds), which are set under
// the spec's own lock.
class MOVehicleAssetSpec final : public MOVehicleSpec, public MOTracksideSpecParams, public PrecacheInstance
{
public:
    static constexpr int kBitVehicleKind = 18;
    static constexpr uint32_t kBeamValues = 20;
    static constexpr uint32_t kMaxFonts = 5;
    static constexpr KUID kTrackGroupRoot{401543, 1060, 0};
    // The cab of a locomotive whose asset names no "interior".
    static constexpr KUID kDefaultInterior{-10, 172, 127};

    MOVehicleAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~MOVehicleAssetSpec() override;

    void Init() override;
    bool LinkSpecs() override;
    void SetDefaultScript() override;
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;
    // PrecacheInstance: derives the traincar data from the mesh (none without a mesh source).
    void Precache(W2WorldState* world) override;
    KUID GetKUID() const override { return MOVehicleSpec::GetKUID(); }

    // The traincar data from the mesh's points; false (with a warning) without both limits.
    bool PrecacheMesh(const VehicleMeshPoints& mesh);
    // The configuration a vehicle's meshes are made from: the asset's own
    // when it has a "mesh-table"; else a copy with the table of the vehicle
    // its "alias" names, or, when that has none or there is no alias, one
    // mesh "default", "<stem>_body/<stem>_body.pm" of the asset's (or the
    // aliased vehicle's) file stem, made by default ("auto-create"). An
    // aliased vehicle's meshes are files of the asset it names ("mesh-asset").
    // The asset's own configuration when none can be made (no stem, an
    // alias that names no vehicle).
    TagContainer MeshConfig() const;
    // The one mesh a vehicle's body is drawn from where its mesh objects draw
    // nothing: of MeshConfig()'s table the "default" entry, else the first;
    // its "mesh" file and the asset the file is in ("mesh-asset", else this
    // vehicle). False when that entry names no file.
    bool GetBodyMeshFile(KUID& asset, std::string& file) const;
    // GetBodyMeshFile of an installed vehicle asset; false when it is none.
    static bool BodyMeshFileOf(const KUID& vehicle, KUID& asset, std::string& file);
    // A radius below 0.05 becomes 0.05; above 50 is reported and becomes 50.
    float RestrictMeshRadius(float radius) const;

    // A vehicle of this spec in the world (flags: bit 0 numbered name; bit 2
    // clear marks it saved; any of bits 1 to 3 keeps it out of the object
    // list). Null for an unusable spec, no engine spec, or car physics that
    // cannot be set up (the vehicle is destroyed then).
    MOVehicle* CreateVehicle(VehicleWorld* world, uint32_t flags);

    VehicleBogeyEntry GetBogeyEntry(uint32_t index);
    uint32_t GetBogeyEntryCount() const { return uint32_t(m_bogeys.size()); }
    std::shared_ptr<EngineSpec> GetEngineSpec() const;
    SpecReference GetEngineSoundSpec();
    SpecReference GetHornSoundSpec();
    bool IsCompatibleWithTrack(const KUID& track);

    // Running-number lists: "1000-1005,2000" names 7 numbers; an invalid list none.
    static int32_t CountRunningNumbers(const char* text);
    // The number at a position of the list, -1 beyond it.
    static int32_t PickRunningNumber(const char* text, int32_t index);
    const std::string& GetRunningNumberList() const { return m_runningNumberList; }
    int32_t GetRunningNumberCount() const { return m_runningNumberCount; }

    uint32_t GetFontCount() const { return m_fontCount; }
    // The digit glyph of font f, digit d.
    HolvarTextureResource& GetGlyph(uint32_t font, uint32_t digit) { return m_glyphs[font * 10 + digit]; }
    const CXString& GetGlyphPath(uint32_t font, uint32_t digit) const { return m_glyphPaths[font * 10 + digit]; }

    // Beam values of a corona; the table's last for indexes past it, the
    // default (2.0 low, 1.0 high) for values that cannot divide.
    float GetBeamValue(uint32_t index, bool high) const;
    const float* GetLightColor() const { return m_lightColor; }
    const float* GetDitchLightColor() const { return m_ditchColor; }
    float GetFlashScale() const { return m_flashScale; }
    const std::vector<VehicleTailLight>& GetTailLights() const { return m_tailLights; }
    const std::vector<VehicleClassificationSignal>& GetClassificationSignals() const { return m_signals; }
    const VehicleExhaustSmoke& GetExhaustSmoke() const { return m_smoke; }
    // The particle effects of the configuration's "smoke0", "smoke1", ...
    // containers, registered for every world while the spec lives.
    const std::vector<uint64_t>& GetEffectSpecIds() const { return m_effectSpecs.GetIds(); }
    // The exhaust smoke's id in the same registry.
    uint64_t GetExhaustSmokeSpecId() const { return m_exhaustSmokeSpecId; }

    // The interior a vehicle of this configuration is driven from: its
    // "interior", or the built-in cab for a locomotive ("engine" 1) that names
    // none (then substituted is set); null for a wagon that names none.
    // The drive reads it from the configuration alone, as LinkSpecs does.
    static KUID CabInteriorOf(const TagContainer& config, bool* substituted = nullptr);
    // What LinkSpecs linked: the interior's KUID (CabInteriorOf), whether
    // the built-in cab stood in, and the interior's spec (null when that
    // asset is not installed or is no interior).
    const KUID& GetInteriorKUID() const { return m_interiorKUID; }
    bool UsesDefaultInterior() const { return m_usesDefaultInterior; }
    SpecReference GetInteriorSpec() const;

    bool IsLocomotive() const { return m_isLocomotive; }
    bool IsRealEngine() const { return m_realEngine; }
    bool IsTender() const { return m_tender; }
    bool HasInteriorLightTexture() const { return !m_interiorLightTexture.IsNull(); }
    bool DisablesExtraTrackSounds() const { return m_disableExtraTrackSounds; }
    float GetMass() const { return m_mass; }
    float GetMaxTractiveEffort() const { return m_maxTractiveEffort; }
    float GetConfiguredTractiveEffort() const { return m_configuredTractiveEffort; }
    float GetMaxCouplerCompressionStress() const { return m_maxCompressionStress; }
    float GetMaxCouplerExpansionStress() const { return m_maxExpansionStress; }
    float GetMaxCoupleVelocity() const { return m_maxCoupleVelocity; }
    float GetCabinSway() const { return m_cabinSway; }
    float GetMaxCouplerGap() const { return m_maxCouplerGap; }
    bool UsesCouplerSounds() const { return m_useCouplerSounds; }
    float GetDrivingWheelDiameter() const { return m_drivingWheelDiameter; }
    float GetCabinMuffle() const { return m_cabinMuffle; }
    float GetSuspensionStiffness() const { return m_suspensionStiffness; }
    float GetSuspensionDamping() const { return m_suspensionDamping; }
    float GetSuspensionPitchLimit() const { return m_suspensionPitchLimit; }
    float GetSuspensionRollLimit() const { return m_suspensionRollLimit; }
    const KUID& GetEngineSpecKUID() const { return m_engineSpecKUID; }
    const KUID& GetHornSoundKUID() const { return m_hornSoundKUID; }
    const KUID& GetEngineSoundKUID() const { return m_engineSoundKUID; }
    const KUID& GetPantographKUID() const { return m_pantographKUID; }
    // The linked pantograph spec (null: none, or not installed).
    SpecReference GetPantographSpec() const { return m_pantographSpec; }

    float GetFrontLength() const { return m_frontLength; }
    float GetBackLength() const { return m_backLength; }
    float GetFrontPivot() const { return m_frontPivot; }
    float GetBackPivot() const { return m_backPivot; }
    int32_t GetBogeyCount() const { return m_bogeyCount; }
    int32_t GetPantographCount() const { return m_pantographCount; }
    int32_t GetOutsideViewCount() const { return m_outsideViewCount; }
    bool HasDualCabs() const { return m_dualCabs; }
    const float* GetCenterOfMass() const { return m_centerOfMass; }
    // Reads the traincar data from the asset's cached data again (no container: unchanged).
    void ReadTraincarData();

    // Where precaching finds a vehicle's mesh points (none: the data stays as cached).
    using MeshSource = std::unique_ptr<VehicleMeshPoints> (*)(MOVehicleAssetSpec& spec, W2WorldState* world);
    static void SetMeshSource(MeshSource source);

private:
    void ReadFonts(const TagContainer& config);
    void ReadBogeys(const TagContainer& config);
    void ReadLights(const TagContainer& config);
    void ReadSuspension(const TagContainer& config);

    float m_cabinMuffle = 0.4f;
    float m_tunnelCameraOffset[3] = {0.0f, 0.0f, 5.0f};
    uint32_t m_fontCount = 0;
    std::array<HolvarTextureResource, kMaxFonts * 10> m_glyphs;
    std::array<CXString, kMaxFonts * 10> m_glyphPaths;
    float m_lowBeam[kBeamValues];
    float m_highBeam[kBeamValues];
    float m_flashScale = 1.0f;
    float m_centerOfMass[3] = {0.0f, 4.0f, 1.0f};
    float m_lightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_ditchColor[4] = {1.0f, 0.8f, 0.8f, 1.0f};
    VehicleExhaustSmoke m_smoke;
    bool m_disableExtraTrackSounds = false;
    std::vector<VehicleBogeyEntry> m_bogeys;
    SpecReference m_pantographSpec;
    KUID m_interiorKUID;
    bool m_usesDefaultInterior = false;
    SpecReference m_interiorSpec; // under m_lazyLock
    SpecReference m_engineSoundSpec;
    SpecReference m_hornSoundSpec;
    int32_t m_bogeyCount = 0;
    int32_t m_pantographCount = 0;
    int32_t m_outsideViewCount = 0;
    bool m_dualCabs = false;
    KUID m_engineSpecKUID;
    KUID m_pantographKUID;
    KUID m_engineSoundKUID;
    KUID m_hornSoundKUID;
    bool m_isLocomotive = false;
    bool m_realEngine = false;
    bool m_tender = false;
    std::vector<VehicleTailLight> m_tailLights;
    std::vector<VehicleClassificationSignal> m_signals;
    Zel::PString m_interiorLightTexture;
    PFXObjectEffectSpecs m_effectSpecs;
    uint64_t m_exhaustSmokeSpecId = 0;
    float m_interiorLightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string m_runningNumberList;
    int32_t m_runningNumberCount = 0;
    bool m_incrementFrontPresent = false;
    int32_t m_incrementFront = 0;
    bool m_incrementRearPresent = false;
    int32_t m_incrementRear = 0;
    float m_suspensionStiffness = 0.75f;
    float m_suspensionDamping = 0.4f;
    float m_suspensionPitchLimit = 0.008726646f;
    float m_suspensionRollLimit = 0.06981317f;
    float m_mass = 1000.0f;
    float m_maxTractiveEffort = 0.0f;
    float m_currentTractiveEffortLimit = 0.0f;
    float m_configuredTractiveEffort = 0.0f;
    float m_maxCompressionStress = 0.0f;
    float m_maxExpansionStress = 2500000.0f;
    float m_maxCoupleVelocity = 8.0f;
    float m_cabinSway = 1.0f;
    float m_maxCouplerGap = 0.08f;
    bool m_useCouplerSounds = true;
    float m_drivingWheelDiameter = 0.0f;
    float m_frontLength = 1.0f;
    float m_backLength = 1.0f;
    float m_frontPivot = 1.0f;
    float m_backPivot = -1.0f;
    // The lazily found specs.
    mutable std::mutex m_lazyLock;
};

bool IsVehicleSpec(const MarrowinSpec* spec);
// Start-up: the factories of "traincar" and "bogey" (before the table's own);
// the traincar precache then reads the vehicles' meshes (VehicleMeshSource.h).
void RegisterVehicleSpecFactories(class SpecsManager& manager);
