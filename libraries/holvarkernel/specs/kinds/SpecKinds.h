#pragma once

#include "kinds/SoundSpecs.h"
#include "spec/HolvarBaseSpec.h"

#include <cstdint>

class SpecsManager;

// The spec classes of the asset kinds the program knows. Each belongs to the
// subsystem that uses it and gains its contents there; until then a class
// holds only what every spec holds, so the kinds load, share and die as
// their own classes already.
#define VOSK_SPEC_CLASS(Name, Base)                                                                                    \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)                              \
            : Base(kuid, accessor, config)                                                                             \
        {                                                                                                              \
        }                                                                                                              \
    };

// Placeable objects run the core mesh-object script unless they name one.
class MapObjectSpec : public HolvarBaseSpec
{
public:
    MapObjectSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : HolvarBaseSpec(kuid, accessor, config)
    {
    }
    void SetDefaultScript() override { SetCoreScript("meshobject.gsl", "MeshObject"); }
};

class MOTracksideSpec : public MapObjectSpec
{
public:
    MOTracksideSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : MapObjectSpec(kuid, accessor, config)
    {
    }
    void SetDefaultScript() override { SetCoreScript("trackside.gsl", "Trackside"); }
};

VOSK_SPEC_CLASS(TextureSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(TextureGroupSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(GroundTextureSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(GSOLibrarySpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MeshObjectSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(BridgeSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MapSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(ProfileSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(SavegameSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MOVehicleSpec, HolvarBaseSpec)
// The engine kinds' classes are not the trains' EngineSpec and SteamEngineSpec
// (the figures the car physics runs on, made from these assets' configuration):
// two classes of one name would share one vtable in a program that links both.
VOSK_SPEC_CLASS(EngineAssetSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(SteamEngineAssetSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(RegionSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(BogeySpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(PantographSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(TrainInteriorSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MOJunctionSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(MOSignalSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(MOCrossingSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(MOTurntableSpec, MapObjectSpec)
VOSK_SPEC_CLASS(ScenarioBehaviorSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(DriverSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(DriverCommandSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(ConsistSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(ControlSetSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(EnvironmentSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(WaterSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(JUITextureSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MOTrackCircuitDetectorSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(MOTrackCircuitInsulatorSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(ProductCategorySpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(ProductSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(GSOGameplayMenuSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(GroundBrushSpec, HolvarBaseSpec)
VOSK_SPEC_CLASS(MOFixedTrackSpec, MOTracksideSpec)
VOSK_SPEC_CLASS(MOIndustrySpec, MapObjectSpec)
VOSK_SPEC_CLASS(MOBuildableSpec, MapObjectSpec)

#undef VOSK_SPEC_CLASS

// A library spec whose native plug-in is loaded by the render client.
class GSOLibraryRenderPluginSpec : public GSOLibrarySpec
{
public:
    GSOLibraryRenderPluginSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : GSOLibrarySpec(kuid, accessor, config)
    {
    }
    std::mutex& PluginMutex() { return m_pluginMutex; }
    void* GetPluginHandle() const { return m_plugin; }

private:
    std::mutex m_pluginMutex;
    void* m_plugin = nullptr;
};

class TestTrackCourseSpec : public HolvarBaseSpec
{
public:
    TestTrackCourseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    int32_t GetDuration() const { return m_duration; }

private:
    int32_t m_duration = 0;
};

class ScenarioBehaviorTemplateSpec : public ScenarioBehaviorSpec
{
public:
    ScenarioBehaviorTemplateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : ScenarioBehaviorSpec(kuid, accessor, config)
    {
    }
    void SetDefaultScript() override { SetCoreScript("scenariobehaviortemplate.gsl", "ScenarioBehaviorTemplate"); }
};

// One row of the kinds' table, in registration order. The track kinds
// ("track", "procedural-track", "tracksound") are made by the track meshes'
// own factories (RegisterTrackMeshSpecFactories), which hold their specs.
struct SpecKindRow
{
    const char* factoryName;
    const char* kindName;
};
inline constexpr uint32_t kSpecKindCount = 46;
const SpecKindRow* GetSpecKindTable();

// Start-up: one factory per kind, in the table's order.
void RegisterSpecFactories(SpecsManager& manager);

// The texture group spec of an asset, with one use; empty for an asset that
// is unknown, cannot be loaded, is refused or is of another kind.
SpecReference& GetSpecFromAsset(SpecReference& out, const KUID& kuid, uint32_t flags);
