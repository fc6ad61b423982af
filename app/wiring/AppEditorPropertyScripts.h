#pragma once

#include "properties/PropertyScriptCalls.h"

#include <memory>

namespace GSRuntime {
class GSGameObject;
}

// The script behind a properties dialog's page for a script game object of
// a world (a placed map object, a script library): the "PropertyObject"
// calls of its script instance in its game script context, and the page
// built through a script browser of that context. Null for an object without
// a script instance or outside a game script context. The object outlives
// the answer; both are used on the world's script thread only.
std::unique_ptr<PropertyScriptCalls> MakeEditorPropertyScript(GSRuntime::GSGameObject& object);
