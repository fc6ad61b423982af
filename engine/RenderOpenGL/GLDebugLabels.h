#pragma once

#include <cstdint>
#include <string>

namespace E2 {

// Readable names for GL objects and markers around groups of GL commands,
// for GL debuggers and driver diagnostics. Labels need GL_KHR_debug; the
// markers use the first of GL_KHR_debug, GL_EXT_debug_marker and
// GL_GREMEDY_string_marker the context offers, and do nothing without any.
// Callers label only with "debugOpenGL"; all of it runs on the thread whose
// context is current.

// Object kinds: 0 buffer, 1 shader, 2 program, 3 vertex array, 4 query,
// 5 program pipeline, 6 transform feedback, 7 sampler, 8 texture,
// 9 renderbuffer, 10 framebuffer.
uint32_t GLObjectLabelIdentifier(int32_t kind);
// False when the context has no GL_KHR_debug (nothing is labelled).
bool LabelObject(int32_t kind, uint32_t name, const char* text);
// The text of an object's label, empty without one or without GL_KHR_debug.
std::string GetObjectLabel(int32_t kind, uint32_t name);

// The marker mechanisms, in the order they are preferred.
enum class GLMarkerMechanism : int32_t
{
    None = 0,
    KhrDebug = 1,
    ExtDebugMarker = 2,
    GremedyStringMarker = 3,
};
GLMarkerMechanism ChooseMarkerMechanism(bool khrDebug, bool extDebugMarker, bool gremedy);
// The mechanism the current context offers.
GLMarkerMechanism CurrentMarkerMechanism();
// What a string marker carries for a push ("Push marker: <text>", at most
// 511 characters) and for a pop ("Pop debug marker").
std::string PushMarkerText(const char* text);
const char* PopMarkerText();

void InsertMarker(const char* text);
void PushMarker(const char* text);
void PopMarker();

} // namespace E2
