#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace GSRuntime {
class GSObjectReference;
}
class GamePermit;
class JunctionBase;
class JunctionTrain;
class TrackCircuitBlock;
class TrackCircuitDetector;
class TrackGraphLine;
struct Trackpos;

// What the natives need of the world's script layer: what a game object
// argument is, and the script objects of the permits, searches, map objects
// and detectors they hand back. Without a host those natives answer null
// (and a game object argument counts as none).
//
// Called on the world thread, from the natives, without the natives' lock.
class TrackScriptHost
{
public:
    virtual ~TrackScriptHost() = default;
    // The message node of a game object; false when the object is none.
    virtual bool GetGameObjectNode(GSRuntime::GSObjectReference* object, uint32_t& node) const = 0;
    // A new script "Permit" owning the permit from now on (releasing it when
    // it goes); null when none can be made, and the permit goes.
    virtual GSRuntime::GSObjectReference* MakePermitObject(std::unique_ptr<GamePermit> permit) = 0;
    // A new script "GSTrackSearch" walking from the position; origin is the
    // map object it starts from (may be null).
    virtual GSRuntime::GSObjectReference* MakeTrackSearchObject(const Trackpos& position,
                                                                GSRuntime::GSObjectReference* origin) = 0;
    // The junction's map object ("MapObject"); null when it has none.
    virtual GSRuntime::GSObjectReference* GetMapObject(const JunctionBase& junction) const = 0;
    // A detector's "Trackside" object and its display name.
    virtual GSRuntime::GSObjectReference* GetDetectorObject(const TrackCircuitDetector& detector) const = 0;
    virtual std::string GetDisplayName(const TrackCircuitDetector& detector) const = 0;
};

// The natives of the script classes "Track", "JunctionBase" and
// "TrackCircuitBlock": priorities, directions, junction control, permits,
// track searches and the objects behind junctions and blocks. The world's script layer makes the script objects and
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
    // The world's script layer (may be null; it outlives its installation).
    static void SetHost(TrackScriptHost* host);
    static TrackScriptHost* GetHost();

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
    // The script object bound to any track object or train; null when none.
    static GSRuntime::GSObjectReference* ObjectOfTarget(const void* target);
    static size_t CountBindings();
};
