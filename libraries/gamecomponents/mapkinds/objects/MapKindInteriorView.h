#pragma once

#include <memory>

class CameraTarget;
class MapKindBase;

// The interior camera target of a placed object (a map object naming an
// interior, a junction lever, a signal): the target cameras follow or look
// out of. The cab's camera target is the drivers' (above the map objects),
// so the program installs a maker here that builds one over an object;
// without a maker no object has such a target.
//
// The object's world thread only.
class MapKindInteriorView
{
public:
    virtual ~MapKindInteriorView() = default;
    // A camera follows the target or looks out of it.
    virtual bool IsActive() const = 0;
    // An interior camera uses the interior the target holds.
    virtual bool IsInteriorInUse() const = 0;
    // The interior shows the outside from its cab ("outside-visible-from-cabin").
    virtual bool IsOutsideVisibleFromCabin() const = 0;
    // The object (a rail vehicle) went into train's keeping (null: none): a
    // target that shares its view through its train takes train as its
    // parent target. Known here only by its address.
    virtual void SetTrainTarget(CameraTarget* /*train*/) {}
    // The target itself, for a camera that attaches to it (null: the
    // target is not one cameras follow).
    virtual CameraTarget* GetCameraTarget() { return nullptr; }

    // Null: the object has no interior camera target.
    using Maker = std::unique_ptr<MapKindInteriorView> (*)(MapKindBase& object);
    // Any thread, before the worlds make objects; null removes it.
    static void InstallMaker(Maker maker);
    static Maker GetMaker();
};
