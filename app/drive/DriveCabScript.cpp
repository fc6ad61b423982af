/*
 * Builds a cab's script object in one call that tests its inputs before it constructs anything:
 * without a script context, an interior id and a matching spec the caller gets null. The object is
 * finished before its control set is loaded, and its destructor takes that set out before it
 * releases the spec.
 */
#include "DriveCabScript.h"

#include "context/HolvarControlSetRegistry.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "persistence/W2AssetServices.h"

namespace drive {

DriveCabScript::DriveCabScript(HolvarScriptContext* context, SpecReference spec)
    : ScriptableObject(context), m_spec(std::move(spec))
{
}

DriveCabScript::~DriveCabScript()
{
    // GetSpec still answers with the held spec here, so the removal comes before the release.
    if (scriptContext && scriptContext->controlSets)
        scriptContext->controlSets->RemoveControlSet(this);
    m_spec.Release();
}

std::unique_ptr<DriveCabScript> DriveCabScript::Make(W2WorldState& world, const KUID& interior)
{
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    if (!context || interior.IsNull())
        return nullptr;
    SpecReference spec = W2AssetServices::Get().GetSpec(interior, &SpecTypeTestFor<TrainInteriorSpec>);
    if (!spec) {
        Zel::LogWarning("DriveCabScript::Make> %s is no installed interior", interior.ToString().TextOrEmpty());
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<DriveCabScript> cab(new DriveCabScript(context, std::move(spec)));
    // Its script is bound and initialised now; then its keys are the world's.
    context->FinishClient(cab.get());
    if (context->controlSets)
        context->controlSets->LoadControlSet(cab.get());
    return cab;
}

} // namespace drive
