/*
 * Runs a script for a mesh object, choosing the spec, checking the script class and passing
 * animation events on as messages. A class is checked against the base rules before the mesh
 * object's own rule. Once stage 3 has run, events can reach the script, provided it is routed and
 * has not failed.
 */
#include "MeshObjectScript.h"

#include "MeshObject.h"
#include "library/GSClass.h"
#include "results/VoskLogContext.h"
#include "router/GSMessage.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"

#include <string>
#include <utility>

MeshObjectScript::MeshObjectScript(MeshObject& object, HolvarScriptContext* context, SpecReference scriptSpec)
    : ScriptableObject(context), m_object(object), m_scriptSpec(std::move(scriptSpec))
{
}

MeshObjectScript::~MeshObjectScript() = default;

SpecReference MeshObjectScript::GetSpec() { return m_scriptSpec ? m_scriptSpec : m_object.GetSpec(); }

bool MeshObjectScript::AcceptScriptClass(GSRuntime::GSClass* cls)
{
    if (!ScriptableObject::AcceptScriptClass(cls))
        return false;
    // The base class's refusal returns earlier without this log line, so the message below means
    // exactly one thing: the class is not derived from kScriptClass.
    if (cls->IsA(kScriptClass))
        return true;
    const SpecReference spec = GetSpec();
    const auto* base = spec.As<HolvarBaseSpec>();
    const CXString asset = base ? base->GetDescription() : CXString("<null-spec>");
    const std::string line = std::string("MeshObject::AcceptScriptClass> ") + (asset.Text() ? asset.Text() : "") +
                             " names a script class that is no MeshObject";
    VoskLogContext::LogToCurrent(2, line.c_str(), GetAssetKUID());
    return false;
}

void MeshObjectScript::DelayedInitStage3()
{
    ScriptableObject::DelayedInitStage3();
    // This tests the mesh object's own spec, not the script spec that GetSpec() may prefer.
    if (m_object.GetSpec())
        m_object.RegisterTimeUpdater();
}

void MeshObjectScript::PostAnimationEvent(const Zel::PString& name)
{
    if (!router || failedFlag)
        return;
    GSRuntime::GSMessage* message = RequestMessageByName("Animation-Event", name.TextOrEmpty(), nodeId, 0);
    if (!message)
        return;
    PostMessage(message);
    // Gives up this method's reference once the message is posted.
    message->Release();
}
