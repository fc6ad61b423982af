#pragma once

#include "Objects.h"
#include "state/W2WorldMembers.h"

class GlobalCoordinates;
class LayerTable;
class W2WorldState;

// The world's MapObjects part: its object list (`Objects`), made and deleted
// with the world on its thread, its objects removed when the world removes
// everything or clears before deletion. Bound to the ground (the world's
// SetGround call), its objects' "datum" texts follow the world's geographic
// origin (Objects::RefreshOriginDependents as the origin changes), a ground
// section that goes takes the objects of its cell (Objects::BindSections), a
// change of a whole layer kind reaches its objects (Objects::RefreshLayerKind); the
// switch between editing and driving reaches its objects
// (Objects::RefreshEditorOnly).
class AppMapObjectsMember : public W2WorldMember
{
public:
    explicit AppMapObjectsMember(W2WorldState& world);
    ~AppMapObjectsMember() override;

    void Call(W2MemberCall call, float step, int32_t frame) override;
    Objects& GetObjects() { return m_objects; }

private:
    W2WorldState& m_world;
    Objects m_objects;
    // The origin listened to, while the world's ground part has it.
    GlobalCoordinates* m_origin = nullptr;
    uint32_t m_originToken = 0;
    // The world's layer table, told of whole kinds' changes (made before the
    // map objects and gone after them).
    LayerTable* m_layers = nullptr;
    uint32_t m_layersToken = 0;
};

// Member services that make the MapObjects part and leave every other part
// to the services they wrap.
class AppMapObjectMemberServices : public W2ChainedMemberServices
{
public:
    explicit AppMapObjectMemberServices(W2WorldMemberServices* inner = nullptr) : W2ChainedMemberServices(inner) {}

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;
};

// Switches the map objects on for every world made after it, once: the
// MapObjects part (wrapping the member services installed before), the world
// items' services ("mobs" stubs, then the map kinds', then those installed
// before or the track's), the objects files through the world's object list
// and the precache of mesh specs on a temporary mesh object.
void InstallMapObjectServices();

// The natives of the script classes "MeshObject" and "MapObject"; called with
// the other classes' natives, before the system classes link.
void RegisterMapObjectNatives();
