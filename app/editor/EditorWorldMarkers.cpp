#include "EditorWorldMarkers.h"

#include "CelMarkerWorld.h"
#include "cameras/CameraWorld.h"
#include "markers/Clickables.h"
#include "markers/Compass.h"
#include "markers/RenderClientMarkers.h"
#include "nodes/ClientScene.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"
#include "renderclient/ClientTexture.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "textures/HolvarTextureResource.h"
#include "ui/ResourceHandle.h"

#include <vector>

// The markers' render world: their scene, no command thread of its own (the
// edited world's jobs make every call), an origin that stays at cell (0, 0).
class EditorWorldMarkers::RenderWorld final : public W2RenderWorld
{
public:
    explicit RenderWorld(ClientScene* scene)
        : m_scene(scene), m_observer(std::make_unique<W2RenderOriginObserver>(nullptr, this))
    {
    }
    ~RenderWorld() override { m_observer.reset(); }

    ClientScene* GetRenderScene() const override { return m_scene; }
    HolvarRenderCommandThread* GetRenderThread() const override { return nullptr; }
    const W2RenderOriginObserver* GetWorldObserver() const override { return m_observer.get(); }

private:
    ClientScene* m_scene;
    std::unique_ptr<W2RenderOriginObserver> m_observer;
};

namespace editorworldmarkers {

// An entry of an installed texture group; empty when the group is not
// installed or has no such entry. The entry is kept, so its texture stays
// loaded while the markers show it.
CXAutoReference<ClientTexture> GroupTexture(const KUID& group, int32_t entry, std::vector<ResourceHandle>& kept)
{
    SpecReference spec;
    GetSpecOfType<TextureGroupSpec>(spec, group, 0);
    ResourceHandle handle = GetSpecTextureEntry(spec, entry, false);
    HolvarTextureResource* resource = handle.GetTextureResource();
    if (!resource)
        return CXAutoReference<ClientTexture>();
    CXAutoReference<ClientTexture> texture = resource->GetTexture(0);
    if (!texture.Get())
        return texture;
    // Frames are drawn when something changes: one drawn while the texels
    // still travel would keep the server's placeholder. A texture kept past
    // a server that stopped is made again on this one first (its texels
    // reloaded into a new buffer), so that is the load waited for.
    texture->GetServerHandle();
    if (CXAutoReference<ClientTextureBuffer> buffer = texture->GetBuffer(); buffer.Get())
        buffer->WaitForLoad();
    kept.push_back(std::move(handle));
    return texture;
}

} // namespace editorworldmarkers

// Declared in the order they are made; they go in the reverse one.
struct EditorWorldMarkers::Parts
{
    std::unique_ptr<ClientScene> scene = std::make_unique<ClientScene>();
    RenderWorld world{scene.get()};
    // The texture-group entries the markers show.
    std::vector<ResourceHandle> textures;
    RenderClientMarkers client{scene.get(), &world, [this](const KUID& group, int32_t entry) {
                                   return editorworldmarkers::GroupTexture(group, entry, textures);
                               }};
    std::unique_ptr<Clickables> clickables;
    std::unique_ptr<Compass> compass;

    ~Parts()
    {
        // Before the client whose objects they name.
        compass.reset();
        clickables.reset();
    }
};

// What the camera holds: the compass here, whichever is made now.
class EditorWorldMarkers::CameraPart final : public CameraCompass
{
public:
    explicit CameraPart(EditorWorldMarkers& markers) : m_markers(markers) {}

    void SetSize(float size) override
    {
        m_markers.m_compassSize = size;
        if (Compass* compass = m_markers.GetCompass())
            compass->SetSize(size);
    }
    void SetPosition(const WorldCoordinate& position) override
    {
        m_markers.m_compassPosition = position;
        m_markers.m_compassPlaced = true;
        if (Compass* compass = m_markers.GetCompass())
            compass->SetPosition(position);
    }
    void SetColour(float r, float g, float b, float a) override
    {
        float* colour = m_markers.m_compassColour;
        colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
        if (Compass* compass = m_markers.GetCompass())
            compass->SetColour(colour);
    }
    void SetVisible(bool visible) override
    {
        if (Compass* compass = m_markers.GetCompass())
            compass->SetVisible(visible);
    }

private:
    EditorWorldMarkers& m_markers;
};

EditorWorldMarkers::EditorWorldMarkers(WorldCel* cel, Ground* ground) : m_cel(cel), m_ground(ground)
{
    if (m_cel)
        m_markerWorld = std::make_unique<CelMarkerWorld>(*m_cel, m_ground);
    Remake();
}

EditorWorldMarkers::~EditorWorldMarkers()
{
    Drop();
}

std::unique_ptr<CameraCompass> EditorWorldMarkers::MakeCameraCompass()
{
    return std::make_unique<CameraPart>(*this);
}

void EditorWorldMarkers::Update(const WorldCoordinate& focus, uint32_t switches, float angle, bool shown)
{
    if (!m_parts)
        return;
    if (m_markerWorld && m_parts->clickables) {
        m_markerWorld->SetFocus(focus);
        m_markerWorld->SetDisplaySwitches(switches);
        m_markerWorld->SetMarkerAngle(angle);
        m_parts->clickables->enabled = shown;
        m_parts->clickables->Update();
    }
    m_parts->compass->SetVisible(shown);
    // The compass's renderable reaches the scene (or moves there) once a frame.
    m_parts->world.ApplyQueuedRenderables();
}

uint64_t EditorWorldMarkers::GetSceneHandle() const
{
    return m_parts ? m_parts->scene->GetServerHandle() : 0;
}

ClientScene* EditorWorldMarkers::GetScene() const
{
    return m_parts ? m_parts->scene.get() : nullptr;
}

Compass* EditorWorldMarkers::GetCompass() const
{
    return m_parts ? m_parts->compass.get() : nullptr;
}

Clickables* EditorWorldMarkers::GetClickables() const
{
    return m_parts ? m_parts->clickables.get() : nullptr;
}

void EditorWorldMarkers::Drop()
{
    m_parts.reset();
}

void EditorWorldMarkers::Remake()
{
    Drop();
    m_parts = std::make_unique<Parts>();
    if (m_markerWorld)
        m_parts->clickables = std::make_unique<Clickables>(*m_markerWorld, m_parts->client, nullptr, &m_parts->world);
    m_parts->compass = std::make_unique<Compass>(m_parts->client, nullptr, &m_parts->world);
    m_parts->compass->Create();
    m_parts->compass->SetSize(m_compassSize);
    m_parts->compass->SetColour(m_compassColour);
    if (m_compassPlaced)
        m_parts->compass->SetPosition(m_compassPosition);
    m_parts->world.ApplyQueuedRenderables();
}
