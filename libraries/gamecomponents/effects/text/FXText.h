#pragma once

#include "FXTextWorld.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderclient/ClientTexture.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ClientGeometryNode;
class ClientMesh;
class TTFont;
class W2Renderable;
namespace E2 {
class ServerInterface;
}

// A text's picture as its quad shows it, kept on the client: another server
// (one that draws the world's frames apart from the one that drew the text,
// or one started after it) makes its own copy from it.
struct FXTextPicture
{
    // Rows of width 32-bit texels (blue, green, red, alpha), bottom row first.
    std::vector<uint8_t> texels;
    int32_t width = 0;
    int32_t height = 0;
    // The quad's corners in the point's frame, as QuadVertices gives them.
    VertexP3fC01CT02f corners[4] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
};

// A line of text shown as a flat textured quad at an attachment point: a
// running number on a vehicle, a label on scenery. The text is drawn once with
// the interface's fonts into an off-screen view of its own, read back from the
// render server and put on the quad as its texture; the quad's renderable
// hangs from this point, so it follows the point and its visibility.
//
// The quad measures `size` units for every 40 texels of the text texture; the
// texture is the text's measure (in text units, a third of a font pixel) with
// at least 4 texels of margin, in multiples of 4.
//
// Threads: made, changed and destroyed on the world's thread; the read-back
// completes in a job on that thread, which re-posts itself while the text's
// geometry is still loading on the server (a view drawn then leaves it out)
// and while the read-back is busy, and gives up after kReadBackTimeoutMs (the
// effect then keeps its last picture). A blank read-back of a text that draws
// ink is asked again a few times, then counts as a failed build.
class FXText : public W2AttachmentPoint
{
public:
    static constexpr const char* kDefaultFont = "swiss";
    static constexpr int64_t kReadBackTimeoutMs = 5000;
    // A read-back without a visible texel for a text that draws ink is asked
    // again this many times before the build counts as failed.
    static constexpr int32_t kBlankReadBackRetries = 2;

    explicit FXText(FXTextWorld& world);
    ~FXText() override;

    void SetText(const Zel::PString& text, const Zel::PString& fontLabel, float size, const float colour[4]);
    // An empty label is the default font.
    void SetStyle(const Zel::PString& fontLabel, float size, const float colour[4]);
    // Nothing for the same pooled string.
    void SetString(const Zel::PString& text);
    void Rebuild();
    // Removes the quad and frees the texture bytes from the world's total.
    void Clear();

    // The texture for text W x H texels: (W + 7) & ~3 by (H + 7) & ~3.
    static void TextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight);
    // The quad's half extents for a texture and size: texels * size / 80.
    static void QuadHalfExtents(int32_t textureWidth, int32_t textureHeight, float size, float& hx, float& hy);
    // The quad's corners round a point, 0.01 in front of it: lower left,
    // lower right, upper left, upper right, uv from (0, 0) to (1, 1), white.
    static void QuadVertices(int32_t textureWidth, int32_t textureHeight, float size, const Zel::Vector3& point,
                             VertexP3fC01CT02f out[4]);

    // The read-back picture (its top row first, as the text was drawn) as
    // the quad's texels: width x 4 bytes a row, its bottom row first, for
    // the quad's v runs up from its lower edge.
    static void TexelsBottomRowFirst(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint8_t* out);

    const Zel::PString& GetText() const { return m_text; }
    TTFont* GetFont() const { return m_font; }
    float GetSize() const { return m_size; }
    int32_t GetTextureBytes() const { return m_textureBytes; }
    ClientTexture* GetTexture() const { return m_texture.Get(); }
    ClientMaterial* GetMaterial() const { return m_material.Get(); }
    ClientMesh* GetMesh() const { return m_mesh.Get(); }
    W2Renderable* GetRenderable() const { return m_renderable.get(); }
    // Builds whose read-back was started, for tests and diagnostics.
    int32_t GetBuildCount() const { return m_builds; }
    // Builds that gave the quad no picture: the read-back failed, was given
    // up or stayed blank though the text draws ink. The quad keeps its last
    // picture (none before the first good build).
    int32_t GetFailedBuildCount() const { return m_failed->load(); }
    // Some texel of the 32-bit picture (rows of pitch bytes) is not fully transparent.
    static bool HasVisibleTexel(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
    // A build's read-back has not completed yet (nor been given up); a
    // picture drawn meanwhile shows the text's last picture, or none.
    bool IsBuilding() const { return m_building->load() > 0; }
    // The quad shows a picture of its text (a build has completed).
    bool IsShown() const;
    // The quad's texture or buffers are still on their way to the server: a
    // frame drawn now may show the quad without its picture.
    bool IsLoading() const;
    // The picture the quad shows (null before the first build completed); a
    // build that completes makes a new one.
    std::shared_ptr<const FXTextPicture> GetPicture() const { return *m_picture; }
    // The render server the quad's objects were made on (null: none ran): a
    // frame drawn on another draws a copy of the picture instead.
    E2::ServerInterface* GetServer() const { return m_server; }
    // The quad's objects were made on a server that is no longer the running
    // one, and a server runs (the program's server was replaced).
    bool IsOnStoppedServer() const;
    // The text built again on the running server: the quad's objects go back
    // to the server that made them (never to the running one, where their
    // handles mean nothing), and a new quad is made. The last picture stays
    // until the new build completes. False, with nothing done, when the quad
    // is not on a stopped server or a build is still completing.
    bool RebuildOnRunningServer();

private:
    struct Completion;
    static void Complete(const std::shared_ptr<Completion>& job, const std::shared_ptr<FXTextWorld*>& world);
    // Gives the quad's objects back to the server that made them and drops
    // them, keeping the picture.
    void GiveBackQuad();

    FXTextWorld* m_world;
    std::unique_ptr<W2Renderable> m_renderable;
    CXAutoReference<ClientTexture> m_texture;
    CXAutoReference<ClientMaterial> m_material;
    CXAutoReference<ClientGeometryNode> m_node;
    CXAutoReference<ClientMesh> m_mesh;
    TTFont* m_font = nullptr;
    Zel::PString m_text;
    float m_colour[4] = {1, 1, 1, 1};
    float m_size = 12;
    int32_t m_textureBytes = 0;
    int32_t m_builds = 0;
    // The last completed build's picture; shared with the completions.
    std::shared_ptr<std::shared_ptr<const FXTextPicture>> m_picture =
        std::make_shared<std::shared_ptr<const FXTextPicture>>();
    E2::ServerInterface* m_server = nullptr;
    // Builds not yet completed; shared with their completions, which may
    // outlive the text.
    std::shared_ptr<std::atomic<int32_t>> m_building = std::make_shared<std::atomic<int32_t>>(0);
    std::shared_ptr<std::atomic<int32_t>> m_failed = std::make_shared<std::atomic<int32_t>>(0);
};
