/*
 * Supplies the fallback behaviour of the mesh services, used until a real implementation is
 * installed. The default resource checks only the form of a path and reads nothing, so its load,
 * level and animation calls report failure. Callers reach whichever services are current through
 * one atomic pointer.
 */
#include "meshes/NIMMeshServices.h"

#include <atomic>

namespace NIMLib {

namespace {

MeshServices g_defaultServices;
std::atomic<MeshServices*> g_services{nullptr};

} // namespace

// Judges the text of the path alone; the accessor is not consulted, so success does not mean that
// the file exists.
bool MeshResource::Open(HolvarAssetAccessor*, const CXString& path, uint32_t, LoaderLog& log)
{
    const std::string_view text = path.View();
    const char* refusal = nullptr;
    // This test comes first because front() below needs a non-empty text.
    if (text.empty() || text.back() == '/' || text.back() == '\\')
        refusal = "MeshResource::Open> null filename";
    else if (text.front() == '/' || text.front() == '\\' ||
             (text.size() >= 3 && text[1] == ':' && (text[2] == '/' || text[2] == '\\')))
        refusal = "MeshResource::Open> absolute subpath";
    if (refusal) {
        log.emplace_back(3, CXTextBuilder::InitFromText(refusal));
        return false;
    }
    return true;
}

bool MeshResource::LoadResource(LoaderLog&)
{
    return false;
}

// Relies on GetFirstLod, so a subclass that overrides only that one gets a matching count for
// level 0.
uint32_t MeshResource::GetLodPolygonCount(uint32_t lod) const
{
    MeshLodInfo first;
    return lod == 0 && GetFirstLod(first) ? first.polygonCount : 0;
}

bool MeshResource::GetFirstLod(MeshLodInfo&) const
{
    return false;
}

bool MeshResource::OpenAnimation(HolvarAssetAccessor*, const CXString&, LoaderLog&)
{
    return false;
}

std::unique_ptr<MeshResource> MeshServices::CreateMeshResource()
{
    return std::make_unique<MeshResource>();
}

MeshServices& MeshServices::Get()
{
    // The acquire load pairs with the release store in Install, so a thread that sees the new
    // pointer also sees the object set up behind it.
    MeshServices* services = g_services.load(std::memory_order_acquire);
    return services ? *services : g_defaultServices;
}

void MeshServices::Install(MeshServices* services)
{
    g_services.store(services, std::memory_order_release);
}

} // namespace NIMLib
