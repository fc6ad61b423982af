#pragma once

namespace GSRuntime {
class GSGameObject;
}
class JunctionBase;

// What the objects that carry a junction (a lever, a scenery object's
// junction) share with their script: their game object is the junction's
// script object. Bound for the junction's life, the "JunctionBase" natives
// called on it reach the junction; a user's toggle runs its script's
// "UserRequestToggle()" when its class derives from "JunctionBase" (true),
// else the junction throws itself (false: no router, no instance or
// another class). A failed run logs one line under who.
//
// World thread; no lock.
void BindJunctionScriptObject(GSRuntime::GSGameObject& object, JunctionBase& junction);
bool RunJunctionToggleScript(GSRuntime::GSGameObject& object, const char* who);
