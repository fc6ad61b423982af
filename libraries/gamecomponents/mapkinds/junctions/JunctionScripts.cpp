/*
 * Binds a game object to its junction for the script natives, and runs the script's toggle handler
 * when the object has one to run.
 */
#include "junctions/JunctionScripts.h"

#include "context/GSGameObject.h"
#include "graph/JunctionBase.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "script/TrackScriptNatives.h"

void BindJunctionScriptObject(GSRuntime::GSGameObject& object, JunctionBase& junction)
{
    TrackScriptNatives::Bind(&object, &junction);
}

bool RunJunctionToggleScript(GSRuntime::GSGameObject& object, const char* who)
{
    GSRuntime::GSClass* cls = object.ScriptClass();
    GSRuntime::GSScriptInstance* header = object.Header();
    if (!object.router || !cls || !header || !cls->IsA("JunctionBase"))
        return false;
    if (!GSRuntime::GSCallScriptFunction(cls, header, object.context, "$void@JunctionBase::UserRequestToggle()"))
        Zel::LogWarning("%s> the junction's UserRequestToggle did not run", who);
    // A failed run still returns true, so the caller takes the toggle as handled.
    return true;
}
