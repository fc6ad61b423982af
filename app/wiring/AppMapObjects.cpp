/*
 * Ties a world's object list to the rest of that world: member calls, layer kind changes and
 * origin changes each end in a call on the one list the member holds. The constructor subscribes
 * to the layer table, the SetGround call subscribes to the ground's origin, and the destructor
 * undoes both.
 */
#include "AppMapObjects.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "MapObjectNatives.h"
#include "MeshObjectNatives.h"
#include "MeshObjectPrecache.h"
#include "Objects.h"
#include "factories/WorldItemKinds.h"
#include "geo/GlobalCoordinates.h"
#include "ground/GroundWorldMember.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackWorldMembers.h"
#include "objects/MapKindItemServices.h"

#include <mutex>

AppMapObjectsMember::AppMapObjectsMember(W2WorldState& world) : m_world(world), m_objects(&world)
{
    m_layers = TrackWorldMembers::GetLayerTable(world);
    if (m_layers)
        m_layersToken = m_layers->AddKindObserver([this](int kind) { m_objects.RefreshLayerKind(kind); });
}

AppMapObjectsMember::~AppMapObjectsMember()
{
    // The table is looked up again and compared, so the observer is taken off only while the world
    // still has the table it was added to.
    if (m_layers && TrackWorldMembers::GetLayerTable(m_world) == m_layers)
        m_layers->RemoveKindObserver(m_layersToken);
    // The ground part goes after the map objects; a world without one has none to leave.
    if (GroundWorldMember* ground = GroundWorldMember::Find(m_world); ground && &ground->WorldOrigin() == m_origin)
        m_origin->Disconnect(m_originToken);
}

void AppMapObjectsMember::Call(W2MemberCall call, float, int32_t frame)
{
    if (call == W2MemberCall::RemoveAll || call == W2MemberCall::Clear) {
        m_objects.DeleteByCategory(0);
    } else if (call == W2MemberCall::EditorModeChanged) {
        // For this call the frame argument is read as a flag: 0 passes false, any other value
        // true.
        m_objects.RefreshEditorOnly(frame != 0);
    } else if (call == W2MemberCall::SetGround && !m_origin) {
        // Without a ground part m_origin stays null and a later SetGround tries again. Once it is
        // set, further SetGround calls do nothing, so the origin is connected once.
        if (GroundWorldMember* ground = GroundWorldMember::Find(m_world)) {
            m_origin = &ground->WorldOrigin();
            m_originToken =
                m_origin->Connect([this](const char*, const GlobalCoordinates&) { m_objects.RefreshOriginDependents(); });
            // A section that goes, by whatever deletes it, takes its cell's objects.
            m_objects.BindSections(&ground->GetGround());
        }
    }
}

W2WorldMember* AppMapObjectMemberServices::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::MapObjects)
        return new AppMapObjectsMember(world);
    return nullptr;
}


void InstallMapObjectServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static AppMapObjectMemberServices members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);

        // Track items are made by the track's services unless others were installed.
        static TrackItemServices track;
        WorldLinkItemFactories();
        WorldItemKindServices* before = WorldItemKindServices::Get();
        // The services in place are read before Install replaces them. MapKindItemServices wraps
        // those, or the track's when there were none, and the stubs wrap that in turn.
        static MapKindItemServices kinds(before ? before : &track);
        static MapObjectItemServices stubs(&kinds);
        WorldItemKindServices::Install(&stubs);

        static MapObjectFiles files;
        W2ObjectFiles::Install(&files);
        InstallMeshObjectPrecacheSubject();
        // Undo steps record and restore map objects.
        Objects::InstallUndoKind();
    });
}

void RegisterMapObjectNatives()
{
    MeshObjectNatives::RegisterNatives();
    MapObjectNatives::RegisterNatives();
}
