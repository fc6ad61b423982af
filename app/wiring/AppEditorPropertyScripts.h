#pragma once

#include "properties/PropertyScriptCalls.h"

#include "kuid/KUID.h"

#include <memory>

namespace GSRuntime {
class GSGameObject;
}
class W2WorldState;

// The script behind a properties dialog's page for a script game object of
// a world (a placed map object, a script library): the "PropertyObject"
// calls of its script instance in its game script context, and the page
// built through a script browser of that context. Null for an object without
// a script instance or outside a game script context. The object outlives
// the answer; both are used on the world's script thread only.
std::unique_ptr<PropertyScriptCalls> MakeEditorPropertyScript(GSRuntime::GSGameObject& object);

// The same for the world's script library of the asset (its library object,
// made and initialised on first use): null when the world has no script
// context, the asset is no library or its script failed. The world's thread.
std::unique_ptr<PropertyScriptCalls> MakeEditorLibraryScript(W2WorldState& world, const KUID& library);
