#pragma once

#include "kinds/SpecKinds.h"
#include "spec/MeshObjectSpecMixin.h"
#include "trackside/MOTracksideSpecParams.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a light-table signal lights in one extended state: light indices in
// configuration order (one may repeat) with, at the same positions, each
// light's flash frequency (cycles per second, 0 steady), phase (a fraction
// of a cycle) and on-share of each cycle.
struct SignalLightSet
{
    std::vector<int32_t> lights;
    std::vector<float> flash;
    std::vector<float> flashOffset;
    std::vector<float> flashDutyCycle;
    bool IsDefined() const { return !lights.empty(); }
};

// The spec of signal assets ("mosignal"): a trackside spec that also says
// which lights burn in which state. A signal is one of two forms, decided
// here once: a three-light signal (red, orange and green coronas at "a.red",
// "a.orange", "a.green"), or, when "signals" has 1 to 40 children, a
// light-table signal whose lights sit at "a.light%d", each with its corona
// texture from "lights", and whose table gives each of the 40 extended
// states its lights:
//
//   signals { <state> { light 0,2  flash 1,0  flash-offset 0,0  flash-duty-cycle 0.5,0.5 } ... }
//   lights  { 0 { corona "red.tga" } 1 { corona "..." } ... }
//   distant, home, repeater   i32, 1 means yes
//
// Its objects are signals (bit 12), take user clicks (bit 11) and are camera
// targets (bit 35).
class MOSignalAssetSpec final : public MOSignalSpec, public MeshObjectSpecMixin, public MOTracksideSpecParams
{
public:
    static constexpr int kStateCount = 40;
    static constexpr int kBitSignal = 12;
    static constexpr int kBitCameraTarget = 35;

    MOSignalAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    // The map-object legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override { LoadMapObjectDefaultMeshes(*this); }
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOSignalSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override { return PrecacheMapObjectData(); }
    using MOSignalSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("signal.gsl", "Signal"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;

    bool HasLightTable() const { return m_hasLightTable != 0; }
    // Entry i (0 to 39) of the table; an empty set outside it.
    const SignalLightSet& GetLightSet(int32_t state) const;
    const std::vector<std::string>& GetLightCoronas() const { return m_lightCoronas; }
    // The file of light i's corona texture among the asset's files: empty when
    // the light has none or its name is no file of the asset (absolute, a
    // drive, or climbing out with "..").
    CXString GetLightCoronaFile(size_t light) const;
    bool IsDistant() const { return m_isDistant == 1; }
    bool IsHome() const { return m_isHome == 1; }
    bool IsRepeater() const { return m_isRepeater == 1; }

    // A child name of "signals" as a state index: leading blanks and a sign
    // are taken, reading stops at the first non-digit, no digits give 0.
    static int32_t StateIndexOf(const char* name);

private:
    void ReadSignalTags(const TagContainer& config);

    std::array<SignalLightSet, kStateCount> m_lightTable;
    int32_t m_hasLightTable = 0;
    std::vector<std::string> m_lightCoronas;
    int32_t m_isDistant = 0;
    int32_t m_isHome = 0;
    int32_t m_isRepeater = 0;
};
