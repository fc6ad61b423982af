/*
 * Keeps a table of the 22 draw methods and serves it by program index or by name. The table is
 * built on the first lookup with a valid index and pairs each method with its light type, shadow
 * roles and debug flag. The two configure calls change the shared method in place and return that
 * same pointer, so a caller must be done with one configuration before it asks for the next on
 * that index. GetEntry maps indices outside the table, negative ones too, to an empty entry
 * without a method.
 */
#include "methods/DrawMethodRegistry.h"

#include "methods/AlphaDrawMethod.h"
#include "methods/DepthDrawMethod.h"
#include "methods/StdDrawMethod.h"

#include <strings.h>

namespace E2 {

namespace {

// Whether an index may be drawn by a debug program; known before the
// registry exists, since building it sets indices.
constexpr bool kDrawMethodDebugReplaceable[DrawMethodRegistry::kCount] = {
    true, true, true,  true,  true,  true,  true,  true,  true,  true,  true,
    true, true, false, false, false, false, false, false, false, false, false};

// The objects belong to `owned`; `entries` holds plain pointers to the same ones, so users of an
// entry must not delete its method.
struct DrawMethodTable
{
    DrawMethodRegistry::Entry entries[DrawMethodRegistry::kCount];
    std::unique_ptr<DrawMethod> owned[DrawMethodRegistry::kCount];

    DrawMethodTable()
    {
        using M = DrawMethod;
        // The position of an add call is its program index, so the order is fixed:
        // StdDrawMethod::IndexFor returns 1 to 7 as literal numbers, and the debug flags are
        // matched by position as well. A line inserted in the middle would shift every later
        // index. The sixth call, for example, gives index 5, which IndexFor returns for the main
        // light with PSSM shadow.
        int32_t i = 0;
        auto add = [&](const char* name, DrawMethod* method, int32_t light, DrawMethodRegistry::ShadowRoles roles) {
            owned[i].reset(method);
            entries[i] = {name, method, light, roles, kDrawMethodDebugReplaceable[i]};
            ++i;
        };
        // Filled by position in the order of the ShadowRoles fields, so {0, 1, 0, 0} marks a main
        // receiver. The struct has no point-light field, so the point shadow entries pass none.
        const DrawMethodRegistry::ShadowRoles none{}, mainGen{1, 0, 0, 0}, mainRecv{0, 1, 0, 0}, spotGen{0, 0, 1, 0},
            spotRecv{0, 0, 0, 1};
        add("DepthDrawMethodIndex", new DepthDrawMethod(M::kNoShadow, M::kLightMain, 0, 0), M::kLightMain, none);
        add("StdMainDrawMethodIndex", new StdDrawMethod(M::kNoShadow, M::kLightMain, 0), M::kLightMain, none);
        add("StdPointDrawMethodIndex", new StdDrawMethod(M::kNoShadow, M::kLightPoint, 0), M::kLightPoint, none);
        add("StdSpotDrawMethodIndex", new StdDrawMethod(M::kNoShadow, M::kLightSpot, 0), M::kLightSpot, none);
        add("ShadowMainDrawMethodIndex", new StdDrawMethod(M::kStandardShadow, M::kLightMain, 0), M::kLightMain,
            mainRecv);
        add("ShadowMainDrawMethodPSSMIndex", new StdDrawMethod(M::kPSSMShadow, M::kLightMain, 0), M::kLightMain,
            mainRecv);
        add("ShadowPointDrawMethodIndex", new StdDrawMethod(M::kStandardShadow, M::kLightPoint, 0), M::kLightPoint,
            none);
        add("ShadowSpotDrawMethodIndex", new StdDrawMethod(M::kStandardShadow, M::kLightSpot, 0), M::kLightSpot,
            spotRecv);
        add("AlphaMainDrawMethodIndex", new AlphaDrawMethod(M::kNoShadow, M::kLightMain), M::kLightMain, none);
        add("AlphaMainShadowDrawMethodIndex", new AlphaDrawMethod(M::kStandardShadow, M::kLightMain), M::kLightMain,
            mainRecv);
        add("AlphaMainPSSMShadowDrawMethodIndex", new AlphaDrawMethod(M::kPSSMShadow, M::kLightMain), M::kLightMain,
            mainRecv);
        add("AlphaSpotDrawMethodIndex", new AlphaDrawMethod(M::kNoShadow, M::kLightSpot), M::kLightSpot, none);
        add("AlphaSpotShadowDrawMethodIndex", new AlphaDrawMethod(M::kStandardShadow, M::kLightSpot), M::kLightSpot,
            spotRecv);
        add("ShadowGenMainIndex", new DepthDrawMethod(M::kStandardShadow, M::kLightMain, 0, 0), M::kLightMain, mainGen);
        add("ShadowGenMainPSSMStdIndex", new DepthDrawMethod(M::kPSSMShadow, M::kLightMain, M::kPSSMStandard, 0),
            M::kLightMain, mainGen);
        add("ShadowGenMainPSSMInstIndex", new DepthDrawMethod(M::kPSSMShadow, M::kLightMain, M::kPSSMInstanced, 0),
            M::kLightMain, mainGen);
        add("ShadowGenMainPSSMGSInstIndex", new DepthDrawMethod(M::kPSSMShadow, M::kLightMain, M::kPSSMGSInstanced, 0),
            M::kLightMain, mainGen);
        add("ShadowGenMainPSSMMultiViewIndex",
            new DepthDrawMethod(M::kPSSMShadow, M::kLightMain, M::kPSSMMultiViewport, 0), M::kLightMain, mainGen);
        add("ShadowGenSpotIndex", new DepthDrawMethod(M::kStandardShadow, M::kLightSpot, 0, 0), M::kLightSpot, spotGen);
        add("ShadowGenPointIndex", new DepthDrawMethod(M::kStandardShadow, M::kLightPoint, 0, 0), M::kLightPoint, none);
        // The debug entries name their program index themselves, since no light and shadow pair in
        // IndexFor leads to 20 or 21; the number must match the position in this list.
        add("DebugRenderFlatIndex", new StdDrawMethod(20), M::kLightMain, none);
        add("DebugRenderUnlitIndex", new StdDrawMethod(21), M::kLightMain, none);
    }
};

DrawMethodTable& DrawMethodTableInstance()
{
    // Kept for the process: draw methods are read until its end.
    static DrawMethodTable* table = new DrawMethodTable();
    return *table;
}

} // namespace

const DrawMethodRegistry::Entry& DrawMethodRegistry::GetEntry(int32_t index)
{
    static const Entry empty{};
    // The table is touched only for a valid index, so a bad one does not start the build.
    return index >= 0 && index < kCount ? DrawMethodTableInstance().entries[index] : empty;
}

int32_t DrawMethodRegistry::IndexOf(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < kCount; ++i)
        if (strcasecmp(GetEntry(i).name, name) == 0)
            return i;
    return -1;
}

const char* DrawMethodRegistry::NameOf(int32_t index)
{
    return GetEntry(index).name;
}

DrawMethodRegistry::ShadowRoles DrawMethodRegistry::RolesOf(int32_t index)
{
    return GetEntry(index >= 0 && index < kCount ? index : 0).roles;
}

bool DrawMethodRegistry::IsEnabled(int32_t index)
{
    return index >= 0 && index < kCount;
}

bool DrawMethodRegistry::IsDebugReplaceable(int32_t index)
{
    // Reads the constant array and not the entry, so it can be asked while the table is under
    // construction; going through GetEntry then would re-enter the initialisation of the static.
    return index >= 0 && index < kCount && kDrawMethodDebugReplaceable[index];
}

DrawMethod* DrawMethodRegistry::ConfigureRegistryMethod(int32_t index, const DrawMethodOptions& options,
                                                        int32_t materialMask)
{
    const Entry& entry = GetEntry(index);
    if (!entry.method)
        return nullptr;
    // The light type comes from the entry and the options from the caller, while depth kind and
    // shadow type are passed back in as the method reports them now.
    entry.method->Init(entry.lightType, entry.method->GetDepthKind(), entry.method->GetShadowType(), options);
    entry.method->SetMaterialMask(materialMask);
    return entry.method;
}

DrawMethod* DrawMethodRegistry::ConfigureRegistryMethodFromDescription(int32_t index,
                                                                       const ProgramDescription& description)
{
    const Entry& entry = GetEntry(index);
    if (!entry.method)
        return nullptr;
    entry.method->ConfigureFromDescription(description);
    // A description carries no material mask, so one left by an earlier ConfigureRegistryMethod is
    // cleared.
    entry.method->SetMaterialMask(0);
    return entry.method;
}

} // namespace E2
