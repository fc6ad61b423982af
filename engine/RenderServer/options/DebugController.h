#pragma once

#include "server/RenderResource.h"
#include "sync/ZelCriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace E2 {

class RenderServerManager;
class VertexDecl;

// A drawable chunk of the server's own: triangle-list geometry in one vertex
// stream with 16-bit indices. The scene renderer's chunk takes its place
// once it exists; the data and its layout stay.
class PrimitiveChunk : public RenderResource
{
public:
    static constexpr uint8_t kTriangleList = 3;

    std::string name;
    uint8_t primitiveType = 0;
    VertexDecl* decl = nullptr;
    int32_t stride = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

    int32_t VertexCount() const { return stride ? static_cast<int32_t>(vertices.size()) / stride : 0; }
    // Position of vertex i read back through the declaration.
    void Position(int32_t i, float out[3]) const;
    uint32_t Colour(int32_t i) const;
};

// Owns the unit box, cone and sphere that lights and bounding boxes draw
// with; each is built the first time it is asked for, once, under the lock.
// Its existence also tells the render options that the server is up.
class DebugController
{
public:
    static constexpr int32_t kBoxVertices = 8;
    static constexpr int32_t kConeVertices = 22;
    static constexpr int32_t kSphereVertices = 182;

    DebugController();
    ~DebugController();
    DebugController(const DebugController&) = delete;
    DebugController& operator=(const DebugController&) = delete;

    static DebugController* GetGlobal();

    PrimitiveChunk* GetBoxChunk();
    PrimitiveChunk* GetSphereChunk();
    PrimitiveChunk* GetConeChunk();
    // Releases the controller's references (box, sphere, cone); the pointers stay.
    bool ReleaseAll();
    int32_t BuildCount() const { return m_builds; }

private:
    enum Shape
    {
        kBox,
        kSphere,
        kCone
    };
    PrimitiveChunk* Get(Shape shape);

    PrimitiveChunk* m_box = nullptr;
    PrimitiveChunk* m_sphere = nullptr;
    PrimitiveChunk* m_cone = nullptr;
    int32_t m_builds = 0;
    Zel::CriticalSection m_lock{"DebugController"};
};

// Records the feature-5 answer as the render option switch and has the
// manager build the three chunks on its control thread. Always true.
bool InitDebugController(DebugController* controller, RenderServerManager* server);

} // namespace E2
