#pragma once

#include <cstddef>
#include <cstdint>

namespace GSRuntime {
class GSObjectReference;
}
class JunctionBase;
class JunctionTrain;
class TrackCircuitBlock;
class TrackGraphLine;

// The natives of the script classes "Track", "JunctionBase" and
// "TrackCircuitBlock". The world's script layer makes the script objects and
// binds each to the track object behind it; the natives find that object by
// the binding, and a native called on an unbound object fails as a native
// call. A track object leaving unbinds itself, so a script that still holds
// its object only gets failed calls.
//
// Lock: one mutex over the bindings, held for a lookup or a change only; the
// natives run on the world thread of the object they reach.
class TrackScriptNatives
{
public:
    // Registers every native with the machine, once per process.
    static void RegisterNatives();

    // One object per track object and the reverse; binding again replaces.
    static void Bind(GSRuntime::GSObjectReference* object, TrackGraphLine* line);
    static void Bind(GSRuntime::GSObjectReference* object, JunctionBase* junction);
    static void Bind(GSRuntime::GSObjectReference* object, TrackCircuitBlock* block);
    // A train's script object, for the natives that take a Train; the trains
    // bind theirs and unbind them (UnbindTarget) when they go.
    static void Bind(GSRuntime::GSObjectReference* object, const JunctionTrain* train);
    static void Unbind(GSRuntime::GSObjectReference* object);
    // The track object goes: its script object (if any) is unbound.
    static void UnbindTarget(const void* target);

    static TrackGraphLine* LineOf(GSRuntime::GSObjectReference* object);
    static JunctionBase* JunctionOf(GSRuntime::GSObjectReference* object);
    static TrackCircuitBlock* BlockOf(GSRuntime::GSObjectReference* object);
    static const JunctionTrain* TrainOf(GSRuntime::GSObjectReference* object);
    // The script object bound to a line; null when none.
    static GSRuntime::GSObjectReference* ObjectOf(const TrackGraphLine* line);
    static size_t CountBindings();
};
