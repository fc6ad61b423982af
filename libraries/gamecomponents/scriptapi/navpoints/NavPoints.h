#pragma once

#include "context/GSGameObject.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/Trackpos.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
class TagContainer;
class W2WorldState;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The id of no object: world lists hand out ids from 0.
inline constexpr uint32_t kNavNoTarget = 0xFFFFFFFF;

// A map object a navigation point can aim at, as the world shows it now.
struct NavTarget
{
    uint32_t id = kNavNoTarget;
    std::string name; // its own name, else its default name
    bool isVehicle = false;
    Trackpos trackpos;
    WorldCoordinate position;
};

// What navigation points need of their world. World thread.
class NavPointsHost
{
public:
    virtual ~NavPointsHost() = default;
    // The world's interface module is the driver module (or the test track).
    virtual bool IsDriverModuleRunning() const = 0;
    // The driver module's interface display is switched on.
    virtual bool IsInterfaceDisplayOn() const = 0;
    // The interface sound event on the world's window system.
    virtual void TriggerSoundEvent(const char* event) = 0;
    // Posts (major, minor) from the script node of the driver character the
    // driver module has selected, with no destination; nothing when none is.
    virtual void PostDriverMessage(const char* major, const char* minor) = 0;
    // Every track mark and trigger of the object list, then every vehicle.
    virtual void CollectTargets(std::vector<NavTarget>& out) = 0;
    // The object of that id as it stands now; false once it is gone.
    virtual bool FindTarget(uint32_t id, NavTarget& out) = 0;
    // The localised interface text of a key.
    virtual std::string GetInterfaceText(const char* key) = 0;
};

// The vehicles of a train as a navigation set asks about them.
struct NavTrain
{
    std::vector<std::string> vehicleNames; // own name, else default name
};

struct NavigationPoint
{
    // The target's object id, kNavNoTarget for none: looked up on every use,
    // so a point never reaches a deleted object.
    uint32_t targetId = kNavNoTarget;
    int32_t icon = 0;
    int32_t style = 0;   // 0 on arrival, 1 by script only, 2 on arrival stopped
    std::string caption; // at most kMaxCaption bytes
    bool complete = false;
    // Written by the overlay every frame.
    float markerAlpha = 1.0f;
    float cameraDistance = -1.0f;
    float trackDistance = -1.0f;
    float screenX = 0.0f, screenY = 0.0f, halfSize = 0.0f;
};

struct NavigationPointSet
{
    std::string id;
    int32_t mode = 0;
    bool visible = true;
    std::vector<std::string> vehicleNames; // empty: every train
    std::vector<NavigationPoint> points;

    bool AcceptsTrain(const NavTrain* train) const;
    bool IsComplete() const;
};

// The world's navigation points: the named sets of targets that session
// scripts guide the player with, and the one script object of the class
// "NavPoints" ("NavPoints.gsl"). Points complete when the player's train
// arrives at their target (stopped, when asked) or when a script says so;
// completions post "nav-point-reached" ("<set>-<index>") and
// "nav-set-complete" ("<set>") from the selected driver character.
//
// Sets are owned here; the displayed markers name points by set and index
// and lose a set's entries when the set goes. Everything runs only while
// the driver module is the interface module.
//
// World thread only; the registry of the worlds' points has its own lock,
// taken only by the constructor, the destructor and Find.
class NavPoints : public GSRuntime::GSGameObject
{
public:
    static constexpr size_t kNativeCount = 6;
    static constexpr size_t kMaxCaption = 25;
    static constexpr uint32_t kRecordVersion = 0;

    // world: the world whose navigation points these are (Find answers them
    // until they go), or null for points of no world.
    explicit NavPoints(NavPointsHost& host, const W2WorldState* world = nullptr);
    ~NavPoints() override;

    // The navigation points made with the world, or null. Any thread; the
    // answer is for the world thread to use.
    static NavPoints* Find(const W2WorldState* world);

    static void RegisterNatives();
    static size_t CountRegistered();
    // Finds "NavPoints" in "NavPoints.gsl"; logs and answers false without it.
    static bool LoadScriptClasses();
    // The class found by LoadScriptClasses, else the one the game classes'
    // start-up found; null before either.
    static GSRuntime::GSClass* ScriptClass();
    // Scripts of the context that name the static class "NavPoints" get the
    // world's navigation points (their count raised), looked up when first
    // named; a world without them gives a plain object of the class.
    static void RegisterStaticFactory(GSRuntime::GSContext* context, const W2WorldState& world);
    // The points leave the script context they took their instance in
    // (before it goes, or before they go): its static slot forgets them.
    void LeaveContext();

    // Script operations; each answers the script exception text it raises,
    // or null.
    const char* CreateSet(const std::string& id, int32_t mode, const TagContainer& points,
                          const std::vector<std::string>& vehicleNames);
    const char* SetPointComplete(const std::string& id, int32_t index, bool complete);
    void SetSetVisible(const std::string& id, bool visible);
    void ClearSet(const std::string& id);
    bool IsSetComplete(const std::string& id) const;
    std::string GetIconDisplayName(int32_t icon);

    // A train reached the object (an arrival, or a coupling).
    void NotifyObjectReached(uint32_t objectId, const NavTrain* train, bool stopped);
    // Points aimed at the object lose their target.
    void OnObjectDeleted(uint32_t objectId);
    // The object is the target of a displayed marker (and markers show).
    bool IsNavigationTarget(uint32_t objectId) const;
    void Clear();

    void Save(CXStream& stream) const;
    void Load(CXStream& stream);

    const std::vector<std::unique_ptr<NavigationPointSet>>& GetSets() const { return m_sets; }
    NavigationPointSet* FindSet(const std::string& id) const;
    NavPointsHost& Host() const { return m_host; }

    // The overlay's markers of this frame.
    struct Marker
    {
        NavigationPointSet* set;
        size_t index;
        NavigationPoint& Point() const { return set->points[index]; }
    };
    std::vector<Marker>& DisplayedMarkers() { return m_displayed; }
    const std::vector<Marker>& DisplayedMarkers() const { return m_displayed; }

    // The natives.
    void NativeCreateNavigationPointSetInternal(GSRuntime::GSStack* stack);
    void NativeSetNavigationPointComplete(GSRuntime::GSStack* stack);
    void NativeSetNavigationPointSetVisible(GSRuntime::GSStack* stack);
    void NativeClearNavigationPointSet(GSRuntime::GSStack* stack);
    void NativeIsNavigationPointSetComplete(GSRuntime::GSStack* stack);
    void NativeGetNavigationPointIconDisplayName(GSRuntime::GSStack* stack);

private:
    uint32_t ResolveByName(const std::string& name, const std::vector<NavTarget>& candidates) const;
    void CompletePoint(NavigationPointSet& set, size_t index);

    NavPointsHost& m_host;
    const W2WorldState* m_world;
    std::vector<std::unique_ptr<NavigationPointSet>> m_sets;
    std::vector<Marker> m_displayed;
};
