#pragma once

#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class HolvarAssetAccessor;

namespace NIMLib {

// What a loader logged while it worked, as (level, text) pairs; the checks
// import them as findings of the mesh's container.
using LoaderLog = std::vector<std::pair<int32_t, CXTextBuilder>>;

// What the mesh checks read of a mesh's first level of detail.
struct MeshLodInfo
{
    uint32_t polygonCount = 0;
    // Some chunk holds more than 3000 indices or 3000 vertices, counting data
    // not yet handed to the renderer.
    bool hasLargeChunk = false;
    std::vector<Zel::PString> attachmentPoints;
};

// One mesh resource opened from an asset, as the resources layer above
// provides it.
class MeshResource
{
public:
    virtual ~MeshResource() = default;
    // Refuses an empty path or one ending in "/" ("null filename") and an
    // absolute one ("absolute subpath"), with a level-3 line in the log.
    virtual bool Open(HolvarAssetAccessor* accessor, const CXString& path, uint32_t option, LoaderLog& log);
    virtual bool LoadResource(LoaderLog& log);
    virtual uint32_t GetLodCount() const { return 0; }
    virtual bool GetFirstLod(MeshLodInfo& out) const;
    // The polygons of one level of detail (sub-mesh) with all its chunks;
    // by default the first level's count and nothing for the others.
    virtual uint32_t GetLodPolygonCount(uint32_t lod) const;
    virtual bool HasInstanceNode() const { return false; }
    // Opens the animation on the instance node: true when it has loaded data.
    virtual bool OpenAnimation(HolvarAssetAccessor* accessor, const CXString& path, LoaderLog& log);
};

// The validation's seam to the mesh and animation readers and the mesh
// cache, which live in a later layer; the composition root installs them.
// Until then no format is read: a mesh file that exists counts as loaded and
// its format checks are skipped.
class MeshServices
{
public:
    virtual ~MeshServices() = default;
    virtual bool HasReader() const { return false; }
    virtual std::unique_ptr<MeshResource> CreateMeshResource();
    // Drops the cached resources no object uses any more.
    virtual void PurgeUnusedResources() {}

    static MeshServices& Get();
    // Not owned; null puts the defaults back.
    static void Install(MeshServices* services);
};

} // namespace NIMLib
