/*
 * Owns one draw list of each type for a view, along with the node records their entries point to.
 * The constructor acquires the lists from the server and the destructor hands them back to it.
 * Clear empties the lists and records together, ready for refilling.
 */
#include "drawlists/DrawListGroup.h"

#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "manager/RenderServerManager.h"

namespace E2 {

namespace {

template <typename T>
T* TakeDrawList(RenderServerManager* server, int32_t type)
{
    DrawList* list = server ? server->AcquireDrawList(type) : nullptr;
    // The server returns the base type, so the cast checks the real one; a null list stays null
    // and callers must allow for a missing list.
    T* typed = dynamic_cast<T*>(list);
    if (list && !typed)
        delete list; // a back end that made the wrong kind: not drawn
    return typed;
}

} // namespace

DrawListGroup::DrawListGroup(RenderServerManager* server) : m_server(server)
{
    depth = TakeDrawList<DepthDrawList>(server, DrawList::kDepth);
    prePass = TakeDrawList<PrePassDrawList>(server, DrawList::kPrePass);
    opaque = TakeDrawList<OpaqueDrawList>(server, DrawList::kOpaque);
    alpha = TakeDrawList<AlphaDrawList>(server, DrawList::kAlpha);
    client = TakeDrawList<ClientHackDrawList>(server, DrawList::kClient);
    decal = TakeDrawList<DecalDrawList>(server, DrawList::kDecal);
    terrain = TakeDrawList<TerrainDrawList>(server, DrawList::kTerrain);
}

DrawListGroup::~DrawListGroup()
{
    // The lists have different pointer types, so each is cast to the base to share one loop.
    for (DrawList* list :
         {static_cast<DrawList*>(depth), static_cast<DrawList*>(prePass), static_cast<DrawList*>(opaque),
          static_cast<DrawList*>(alpha), static_cast<DrawList*>(client), static_cast<DrawList*>(decal),
          static_cast<DrawList*>(terrain)}) {
        if (!list)
            continue;
        // The stored server pointer is used here, so the server must outlive the group.
        if (m_server)
            m_server->ReleaseDrawList(list);
        else
            delete list;
    }
}

void DrawListGroup::Clear()
{
    for (int32_t type = 0; type < DrawList::kTypeCount; ++type)
        if (DrawList* list = GetList(type))
            list->Clear();
    // Entries hold plain pointers to these records, so the lists are emptied first.
    m_instances.clear();
}

NodeInstanceRecord* DrawListGroup::NewInstance()
{
    return &m_instances.emplace_back();
}

void DrawListGroup::DropNewestInstance()
{
    // Only for a record no bucket entry uses, since such an entry would keep pointing at the
    // removed record.
    if (!m_instances.empty())
        m_instances.pop_back();
}

DrawList* DrawListGroup::GetList(int32_t type) const
{
    switch (type) {
    case DrawList::kPrePass:
        return prePass;
    case DrawList::kDepth:
        return depth;
    case DrawList::kOpaque:
        return opaque;
    case DrawList::kClient:
        return client;
    case DrawList::kAlpha:
        return alpha;
    case DrawList::kTerrain:
        return terrain;
    case DrawList::kDecal:
        return decal;
    default:
        // An unknown type gives null, the same answer as a list that was never acquired.
        return nullptr;
    }
}

} // namespace E2
