#pragma once

#include <cstdint>

namespace GSRuntime {
class GSContext;
class GSGameObject;
} // namespace GSRuntime

// The pause registry of a world's script context: the world is paused while
// any live game object that asked for a pause is registered. Objects are
// kept by router node id, so an object that goes away stops pausing the
// world. Used on the context's script thread.
namespace GSGamePause {

void Set(GSRuntime::GSContext* context, GSRuntime::GSGameObject* object, bool paused);
bool IsPaused(GSRuntime::GSContext* context);
// The world's own switch that lets it run while paused objects are registered.
void SetIgnorePause(GSRuntime::GSContext* context, bool ignore);
// Context teardown.
void Forget(GSRuntime::GSContext* context);

} // namespace GSGamePause
