/*
 * Draws a string off-screen into a texture and shows it on a quad in the world. Rebuild measures
 * the text, records it into a batch for a view of its own and posts a Completion to the world's
 * queue; Complete posts itself again until the pixels have been read back, then puts texture and
 * vertices into the quad's mesh. Text and job share reference-counted objects and counters, so a
 * job can outlive its text. Until a build succeeds the quad keeps its former picture. The glyph
 * atlas must be on the running server before a view draws with it.
 */
#include "FXText.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"
#include "geometry/Bounds.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderables/W2Renderable.h"
#include "server/ServerInterfaceMain.h"
#include "text/TTFontPath.h"
#include "textures/TextureExtractor.h"
#include "time/CXClock.h"
#include "ui/UIDrawBatch.h"
#include "view/ClientCamera.h"
#include "view/ClientView.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <iterator>

namespace fxtext {

const Zel::PString& TextureSlot()
{
    static const Zel::PString name("texture0");
    return name;
}

// Stores the pointer and not the values, so the array has to stay alive as long as the parameter
// is read; Rebuild passes static arrays. It uses type 4 for four floats and type 0 for a single
// one.
MaterialParameter Floats(const float* values, int32_t type)
{
    MaterialParameter value;
    value.type = type;
    value.count = 1;
    value.value = values;
    return value;
}

// The extractor's read-back (2 pending, 1 complete, 0 failed).
class ServerReadBack final : public FXTextReadBack
{
public:
    // Takes over the caller's reference to the extractor; the destructor gives it back.
    explicit ServerReadBack(E2::TextureExtractorMain* extractor) : m_extractor(extractor) {}
    ~ServerReadBack() override { m_extractor->Release(); }
    int32_t GetState() const override { return m_extractor->GetStatus(); }
    bool CopyPixels(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, int32_t& pitch) const override
    {
        const std::vector<uint8_t>* level = m_extractor->GetLevelData(0);
        uint32_t w = 0, h = 0;
        m_extractor->GetSize(w, h);
        // The product is formed in size_t, as width times height times 4 could overflow 32 bits. A
        // level shorter than its size claims is refused, so the copy holds complete rows.
        if (!level || w == 0 || h == 0 || level->size() < size_t(w) * h * 4)
            return false;
        pixels = *level;
        width = int32_t(w);
        height = int32_t(h);
        pitch = int32_t(w * 4);
        return true;
    }

private:
    E2::TextureExtractorMain* m_extractor;
};

// Centres a flat box on the origin, measured in texels: a texture of 64 by 32 gives -32 to 32
// across and -16 to 16 up.
void SetQuadBounds(ClientMesh& mesh, int32_t tw, int32_t th)
{
    BoxBounds box;
    box.min = Zel::Vector3{-tw / 2.0f, -th / 2.0f, 0.0f};
    box.max = Zel::Vector3{tw / 2.0f, th / 2.0f, 0.0f};
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, box);
    mesh.SetBounds(bounds);
}

} // namespace fxtext

// Made on first use and kept: an upload swaps the buffer inside this texture, so whoever holds the
// texture sees the new glyphs without fetching it again.
ClientTexture* FXTextWorld::GetGlyphAtlas()
{
    if (!m_atlas)
        m_atlas = ClientTexture::Create();
    return m_atlas.Get();
}

// Brings the server's atlas up to date with the glyph table. Rebuild calls it before and after
// drawing, so the usual case has to be the cheap early return.
void FXTextWorld::UploadGlyphAtlas()
{
    TTFontTexture& glyphs = TTFontTexture::Get();
    // Held to the end of the method, because the pixels are a reference into the shared table and
    // must not change while they are copied.
    std::lock_guard<TTFontTexture> hold(glyphs);
    const std::vector<uint32_t>& pixels = glyphs.GetPixels();
    const bool changed = glyphs.TakeChanged();
    const uint32_t cells = glyphs.GetCellCount();
    E2::ServerInterface* server = E2::ServerInterface::Get();
    // Unchanged glyphs are not enough to skip the upload: a server started since the last one has
    // no atlas yet, so the server has to be the same as well.
    if (pixels.empty() || (m_atlasLoaded && !changed && cells == m_atlasCells && server == m_atlasServer))
        return;
    const uint64_t bytes = uint64_t(pixels.size()) * 4;
    // The buffer takes ownership of its memory, while the table keeps its own pixels for later
    // glyphs, so it is given a copy.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    std::memcpy(copy.get(), pixels.data(), bytes);
    E2::TextureDesc desc;
    E2::InitTextureDesc(desc);
    desc.width = desc.height = TTFontTexture::kSize;
    desc.pixelFormat = texformat::kB8G8R8A8;
    ResourceSamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = ResourceSamplerDesc::kLinear;
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    if (!buffer->LoadFromMemory(std::move(copy), bytes, desc, sampler)) {
        Zel::LogWarning("FXTextWorld::UploadGlyphAtlas> the glyph atlas could not be loaded");
        return;
    }
    GetGlyphAtlas()->SetBuffer(buffer.Get(), false);
    // The text's view draws with the atlas right after.
    buffer->WaitForLoad();
    // Noted after the load was accepted, so a first upload that fails is tried again on the next
    // call.
    m_atlasCells = cells;
    m_atlasLoaded = true;
    m_atlasServer = server;
}

// Asks for a read-back of the view's picture. Null means that no suitable server is running or
// that the request was refused; Complete counts a missing read-back as failed.
std::unique_ptr<FXTextReadBack> FXTextWorld::ExtractView(ClientView& view)
{
    auto* server = dynamic_cast<E2::ServerInterfaceMain*>(E2::ServerInterface::Get());
    E2::TextureExtractorMain* extractor = server ? server->CreateTextureExtractor() : nullptr;
    if (!extractor)
        return nullptr;
    // No ServerReadBack owns the extractor yet, so a refused request has to release it here.
    if (!extractor->Request(1, {})) {
        extractor->Release();
        return nullptr;
    }
    view.ExtractTexture(extractor);
    return std::make_unique<fxtext::ServerReadBack>(extractor);
}

// What one build's read-back needs when it completes.
struct FXText::Completion
{
    CXAutoReference<ClientTexture> texture;
    CXAutoReference<ClientMaterial> material;
    CXAutoReference<ClientMesh> mesh;
    std::unique_ptr<FXTextReadBack> readBack;
    int32_t width = 0, height = 0;
    float size = 0;
    Zel::Vector3 position;
    std::unique_ptr<UIDrawBatch> batch;
    std::unique_ptr<ClientView> view;
    std::unique_ptr<ClientScene> scene;
    std::unique_ptr<ClientCamera> camera;
    uint64_t target = 0;
    // A point on the monotonic clock in milliseconds, fixed when the build starts, so retries do
    // not extend it.
    int64_t deadline = 0;
    // The text draws some ink: a picture without a visible texel is no
    // picture of it.
    bool inked = false;
    // Read-backs that came back blank.
    int32_t blanks = 0;
    // The text's count of builds not yet completed (this one among them).
    std::shared_ptr<std::atomic<int32_t>> building;
    // The text's count of builds that gave no picture.
    std::shared_ptr<std::atomic<int32_t>> failed;
    // Where the text keeps the picture its quad shows.
    std::shared_ptr<std::shared_ptr<const FXTextPicture>> picture;

    // A completion dropped unrun (its queue closed) ends its build too, and
    // its view's server side goes.
    ~Completion() { Finish(); }

    // Whatever the outcome: the drawing goes, and the view's server side.
    void Finish()
    {
        // Resetting the pointer below makes sure that this build is subtracted from the count just
        // once.
        if (building)
            building->fetch_sub(1);
        building.reset();
        batch.reset();
        readBack.reset();
        // The view holds plain pointers to the scene and the camera, so it goes before them.
        if (view) {
            view->ReleaseResources();
            view.reset();
        }
        scene.reset();
        camera.reset();
        // Released after the view that draws into it. Without a running server there is nobody to
        // give the handle back to, and it is just forgotten.
        if (target)
            if (E2::ServerInterface* server = E2::ServerInterface::Get())
                server->ReleaseServerObject(&target);
        target = 0;
    }
};

FXText::FXText(FXTextWorld& world) : m_world(&world), m_font(FontManager::Get().GetFont(Zel::PString(kDefaultFont))) {}

FXText::~FXText()
{
    // Besides dropping the quad, this takes the text's bytes off the world's texture total.
    Clear();
}

// Rounds up to a multiple of 4 and leaves 4 to 7 spare texels: 100 becomes 107 & ~3 = 104, and 101
// becomes 108.
void FXText::TextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight)
{
    textureWidth = (width + 7) & ~3;
    textureHeight = (height + 7) & ~3;
}

// At size 1, 40 texels make one unit: a texture 104 wide has a half extent of 104 / 80 = 1.3 and
// so a width of 2.6.
void FXText::QuadHalfExtents(int32_t textureWidth, int32_t textureHeight, float size, float& hx, float& hy)
{
    hx = float(textureWidth) * size / 80.0f;
    hy = float(textureHeight) * size / 80.0f;
}

// Corners run bottom left, bottom right, top left, top right, the order the index list in Complete
// relies on. v is 0 at the bottom, which is why the texels are stored bottom row first. The quad
// sits 0.01 in front of the position along z.
void FXText::QuadVertices(int32_t textureWidth, int32_t textureHeight, float size, const Zel::Vector3& p,
                          VertexP3fC01CT02f out[4])
{
    float hx = 0, hy = 0;
    QuadHalfExtents(textureWidth, textureHeight, size, hx, hy);
    const float z = p.z + 0.01f;
    out[0] = VertexP3fC01CT02f(p.x - hx, p.y - hy, z, 0xFFFFFFFFu, 0, 0);
    out[1] = VertexP3fC01CT02f(p.x + hx, p.y - hy, z, 0xFFFFFFFFu, 1, 0);
    out[2] = VertexP3fC01CT02f(p.x - hx, p.y + hy, z, 0xFFFFFFFFu, 0, 1);
    out[3] = VertexP3fC01CT02f(p.x + hx, p.y + hy, z, 0xFFFFFFFFu, 1, 1);
}

// Unlike SetString it rebuilds even when the string is the same, since the style may differ.
void FXText::SetText(const Zel::PString& text, const Zel::PString& fontLabel, float size, const float colour[4])
{
    m_text = text;
    SetStyle(fontLabel, size, colour);
}

void FXText::SetStyle(const Zel::PString& fontLabel, float size, const float colour[4])
{
    // An empty label selects the default font, and a null colour below means opaque white.
    m_font = FontManager::Get().GetFont(fontLabel.Length() ? fontLabel : Zel::PString(kDefaultFont));
    m_size = size;
    for (int i = 0; i < 4; ++i)
        m_colour[i] = colour ? colour[i] : 1.0f;
    Rebuild();
}

void FXText::SetString(const Zel::PString& text)
{
    // A string set again and again, unchanged, costs no new view or read-back.
    if (text == m_text)
        return;
    m_text = text;
    Rebuild();
}

void FXText::Clear()
{
    // The renderable was made from a plain pointer to the node, so it goes before the node does.
    m_renderable.reset();
    m_material = CXAutoReference<ClientMaterial>();
    m_texture = CXAutoReference<ClientTexture>();
    m_node = CXAutoReference<ClientGeometryNode>();
    m_mesh = CXAutoReference<ClientMesh>();
    // A build still completing keeps the slot it was given, not this one's.
    m_picture = std::make_shared<std::shared_ptr<const FXTextPicture>>();
    m_server = nullptr;
    // Takes back exactly what Rebuild added; setting the count to zero lets Clear run again
    // without subtracting twice.
    if (m_textureBytes)
        m_world->AddTextTextureBytes(-int64_t(m_textureBytes));
    m_textureBytes = 0;
}

// False as long as there is no quad or no server is running: there is then nothing to move, or
// nowhere to move it.
bool FXText::IsOnStoppedServer() const
{
    E2::ServerInterface* running = E2::ServerInterface::Get();
    return m_server && running && running != m_server;
}

// Meant to be called repeatedly: it returns false while a build is under way, and a later call
// does the work once that build has ended.
bool FXText::RebuildOnRunningServer()
{
    // A build still completing finishes (or gives up) first: it holds the
    // quad it was started for.
    if (!IsOnStoppedServer() || IsBuilding())
        return false;
    GiveBackQuad();
    Rebuild();
    return true;
}

void FXText::GiveBackQuad()
{
    // A stopped server's closed interface lets go of its object at once.
    auto giveBack = [this](E2::ClientObject* object) {
        if (!object)
            return;
        // The handle is taken off the object first, so the object no longer refers to the stopped
        // server when it is released or used again.
        uint64_t handle = object->GetServerHandle();
        object->SetServerHandle(0);
        if (handle && m_server)
            m_server->ReleaseServerObject(&handle);
    };
    // Each object goes before the one that contains it: buffers, then their chunk, then the LOD,
    // then the mesh. The material can be met twice, in the LOD and in m_material; the second time
    // its handle is 0 and nothing is released.
    giveBack(m_node.Get());
    if (ClientMesh* mesh = m_mesh.Get()) {
        for (uint32_t i = 0; i < mesh->GetLODCount(); ++i) {
            ClientLOD* lod = mesh->GetLOD(i).lod.Get();
            if (!lod)
                continue;
            for (uint32_t c = 0; c < lod->GetChunkCount(); ++c)
                if (ClientChunk* chunk = lod->GetChunk(c).Get()) {
                    giveBack(chunk->GetVertexBuffer());
                    giveBack(chunk->GetIndexBuffer());
                    giveBack(chunk);
                }
            for (uint32_t c = 0; c < lod->GetMaterialCount(); ++c)
                giveBack(lod->GetMaterial(c).Get());
            giveBack(lod);
        }
        giveBack(mesh);
    }
    giveBack(m_material.Get());
    // Unlike Clear, this leaves m_textureBytes and m_picture alone: the Rebuild that follows
    // charges the difference in bytes, and the last picture stays available until a new one is
    // finished.
    m_renderable.reset();
    m_node = CXAutoReference<ClientGeometryNode>();
    m_mesh = CXAutoReference<ClientMesh>();
    m_material = CXAutoReference<ClientMaterial>();
    m_texture = CXAutoReference<ClientTexture>();
    m_server = nullptr;
}

void FXText::Rebuild()
{
    // Without a font the quad stays as it is, while an empty string or a size of 0 removes it.
    if (!m_font)
        return;
    const char* text = m_text.TextOrEmpty();
    if (!text[0] || m_size == 0.0f) {
        Clear();
        return;
    }
    DisplayInterface display;
    TTFontPath path(&display, m_font, 1, 1, 1, 1);
    const auto width = int32_t(path.MeasureString(text, int32_t(std::strlen(text))) + 0.5);
    // Three font heights leave room above and below the line, which is drawn from the middle of
    // the picture.
    const auto height = int32_t(3.0 * m_font->GetHeight() + 0.5);
    if (width < 1 || height < 1) {
        Clear();
        return;
    }
    int32_t tw = 0, th = 0;
    TextureSize(width, height, tw, th);
    const int32_t bytes = tw * th * 4;
    // Charges the difference to the last build: going from 4000 to 5000 bytes adds 1000.
    m_world->AddTextTextureBytes(int64_t(bytes) - m_textureBytes);
    m_textureBytes = bytes;

    // A new texture for each build: an earlier job may still hold the old one and will fill that
    // instead.
    m_texture = ClientTexture::Create();
    m_texture->SetName(Zel::PString("FXText::m_texture"));
    if (!m_material) {
        m_material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        m_material->SetDescriptor({Zel::PString("StdOneTex"), Zel::PString("FXText")});
        m_material->SetDiffuseColour(1, 1, 1, 1);
        static const float kSpecular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        static const float kPower = 40.0f;
        m_material->SetParameter(Zel::PString("matSpecular"), fxtext::Floats(kSpecular, 4));
        m_material->SetParameter(Zel::PString("specPower"), fxtext::Floats(&kPower, 0));
    }

    // Off-screen: a view of the text's size over an empty scene, drawing
    // into a texture buffer of its own; the interface batch carries the text.
    auto job = std::make_shared<Completion>();
    E2::ServerInterface* server = E2::ServerInterface::Get();
    // Without a server the target stays 0, which Finish takes as nothing to release.
    job->target =
        server ? server->RegisterClientObject(E2::KindTextureBuffer, Zel::String("FXText::renderTexture")) : 0;
    job->scene = std::make_unique<ClientScene>();
    job->camera = std::make_unique<ClientCamera>();
    job->camera->SetNearPlane(0.01f);
    job->camera->SetFarPlane(100.0f);
    job->view = std::make_unique<ClientView>();
    job->view->Init(8, 1, uint32_t(tw), uint32_t(th), job->camera.get());
    job->view->SetScene(job->scene.get());
    job->view->CreateTarget(job->target, 1, uint32_t(tw), uint32_t(th));
    job->batch = std::make_unique<UIDrawBatch>(job->view->GetServerHandle(), tw, th);

    // The atlas goes up before the text is drawn with it when the running
    // server lacks it (one started since): drawn first, the text's view could
    // read an atlas not yet bound there and come back blank.
    m_world->UploadGlyphAtlas();
    job->batch->BeginFrame();
    {
        DrawTarget2DBatch target(*job->batch, m_world->GetGlyphAtlas());
        display.Begin(0, 0, tw, th, &target);
        display.Translate(0.0f, float(height) / 2.0f);
        path.SetColour(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
        path.DrawString(0.0f, 0.0f, text, false);
        display.End();
        // Drawing can add glyphs that the first upload did not have; if it added none, this call
        // returns early.
        m_world->UploadGlyphAtlas();
    }
    job->batch->EndFrame();
    // The view leaves out a component whose geometry is still loading: the
    // read-back is asked once the server has it (the completion waits).
    if (!job->batch->IsLoading())
        job->readBack = m_world->ExtractView(*job->view);
    ++m_builds;

    // The quad is made once and reused by later builds. Its LOD has no chunk yet, so nothing is
    // shown until Complete adds one.
    if (!m_mesh) {
        m_mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
        auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
        m_mesh->SetLODCount(1, false);
        m_mesh->SetLOD(0, lod.Get(), FLT_MAX);
        fxtext::SetQuadBounds(*m_mesh, tw, th);
        m_node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());
        m_node->SetGeometryData(Zel::PString("FXText"), nullptr);
        m_node->SetNodeFlags(0x801);
        m_node->SetMesh(m_mesh.Get());
        m_node->SetPosition(GetWorldPosition());
        m_node->SetOrientation(GetWorldOrientation());
        m_renderable = std::make_unique<W2Renderable>(m_node.Get());
        AddRenderable(m_renderable.get());
        // Noted together with the quad, as its objects belong to this server; IsOnStoppedServer
        // compares against it.
        m_server = server;
    }

    // The job works with the values of this moment, so a change of size or position while it waits
    // does not mix into its quad.
    job->texture = m_texture;
    job->material = m_material;
    job->mesh = m_mesh;
    job->width = tw;
    job->height = th;
    job->size = m_size;
    job->position = GetLocalPosition();
    job->deadline = CXClock::MonotonicMillis() + kReadBackTimeoutMs;
    // Spaces or a fully transparent colour give a blank picture rightly, which must not be taken
    // for a failed read-back. The cast is needed because isspace is undefined for negative char
    // values.
    job->inked = m_colour[3] > 0.0f && std::any_of(text, text + std::strlen(text),
                                                   [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    job->building = m_building;
    job->failed = m_failed;
    job->picture = m_picture;
    // Counted before posting, so the build is in the count when the job runs; if the queue refuses
    // the job, Finish takes it off again.
    m_building->fetch_add(1);
    // The job holds this shared slot and not the world itself; Complete finds null in it once the
    // world has gone.
    std::shared_ptr<FXTextWorld*> world = m_world->Anchor();
    if (!m_world->PostJob([job, world] { Complete(job, world); }))
        job->Finish();
}

// Turns the picture upside down: with 3 rows, row 0 lands in row 2. The source rows may be padded
// up to the pitch, but the output is packed, so out needs width * height * 4 bytes.
void FXText::TexelsBottomRowFirst(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint8_t* out)
{
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(out + size_t(height - 1 - row) * size_t(width) * 4, pixels + size_t(row) * size_t(pitch),
                    size_t(width) * 4);
}

// True from the first successful build on, since Complete is what puts a chunk into the LOD.
bool FXText::IsShown() const
{
    const ClientLOD* lod = m_mesh && m_mesh->GetLODCount() ? m_mesh->GetLOD(0).lod.Get() : nullptr;
    return lod && lod->GetChunkCount() > 0;
}

// Looks at the picture's buffer and the quad's chunks. A build that still waits for its read-back
// has neither pending, so that has to be asked of IsBuilding.
bool FXText::IsLoading() const
{
    if (m_texture)
        if (CXAutoReference<ClientTextureBuffer> buffer = m_texture->GetBuffer())
            if (buffer->GetLoadState() == kTextureLoadPending)
                return true;
    const ClientLOD* lod = m_mesh && m_mesh->GetLODCount() ? m_mesh->GetLOD(0).lod.Get() : nullptr;
    if (lod)
        for (uint32_t c = 0; c < lod->GetChunkCount(); ++c)
            if (const ClientChunk* chunk = lod->GetChunk(c).Get())
                if (chunk->GetLoadState() == ClientBuffer::kPending)
                    return true;
    return false;
}

// Alpha is the fourth byte of a texel; a single one that is not 0 is enough, whatever its colour.
bool FXText::HasVisibleTexel(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
            if (pixels[size_t(row) * size_t(pitch) + size_t(x) * 4 + 3] != 0)
                return true;
    return false;
}

// One step of a build, run from the world's queue. It either posts itself again and returns,
// leaving the job open, or falls through to Finish at the end, with or without a picture.
void FXText::Complete(const std::shared_ptr<Completion>& job, const std::shared_ptr<FXTextWorld*>& world)
{
    FXTextWorld* alive = *world;
    // Again after what the world has queued meanwhile, never by sleeping on
    // its thread; false once past the time-out or with the world gone.
    auto again = [&] {
        return alive && CXClock::MonotonicMillis() < job->deadline &&
               alive->PostJob([job, world] { Complete(job, world); });
    };
    // Rebuild had not asked for the read-back, because the batch was still loading, or got none;
    // it is asked here as soon as the geometry is there.
    if (!job->readBack && job->view && alive) {
        if (!job->batch->IsLoading()) {
            job->readBack = alive->ExtractView(*job->view);
        } else if (again()) {
            return;
        } else {
            Zel::LogWarning("FXText::Complete> the text's geometry did not reach the server in %lld ms",
                            static_cast<long long>(kReadBackTimeoutMs));
        }
    }
    const int32_t state = job->readBack ? job->readBack->GetState() : FXTextReadBack::kFailed;
    if (state == FXTextReadBack::kBusy) {
        // A read-back that never ends is given up, and so is one whose world
        // has gone.
        if (again())
            return;
        if (alive)
            Zel::LogWarning("FXText::Complete> the text's read-back did not finish in %lld ms",
                            static_cast<long long>(kReadBackTimeoutMs));
    }
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, pitch = 0;
    // The sizes are checked before any texel is touched, as HasVisibleTexel and
    // TexelsBottomRowFirst trust pitch and height when they index the pixels.
    bool copied = state == FXTextReadBack::kDone && job->readBack->CopyPixels(pixels, width, height, pitch) &&
                  width > 0 && height > 0 && pitch >= width * 4 && pixels.size() >= size_t(pitch) * size_t(height);
    if (copied && job->inked && !HasVisibleTexel(pixels.data(), width, height, pitch)) {
        // The view was read back without its text on it: read it again (its
        // components are still there), a few times; then the build failed and
        // the quad keeps its last picture.
        copied = false;
        ++job->blanks;
        if (alive && job->blanks <= kBlankReadBackRetries) {
            // Replaces the blank read-back with a new one. If none can be had or the job cannot be
            // posted again, the build ends here as failed.
            job->readBack = alive->ExtractView(*job->view);
            if (job->readBack && again())
                return;
        }
        Zel::LogWarning("FXText::Complete> the text's picture came back blank %d times; the quad keeps its last "
                        "picture",
                        job->blanks);
    }
    if (!copied && job->failed)
        job->failed->fetch_add(1);
    if (copied) {
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
        auto kept = std::make_shared<FXTextPicture>();
        kept->texels.resize(size_t(bytes));
        kept->width = width;
        kept->height = height;
        TexelsBottomRowFirst(pixels.data(), width, height, pitch, kept->texels.data());
        // The texture buffer takes ownership of its memory, so it gets a copy and the kept picture
        // holds its own texels.
        std::unique_ptr<uint8_t[]> texels(new uint8_t[bytes]);
        std::memcpy(texels.get(), kept->texels.data(), size_t(bytes));
        E2::TextureDesc desc;
        E2::InitTextureDesc(desc);
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = texformat::kB8G8R8A8;
        ResourceSamplerDesc sampler;
        sampler.minFilter = sampler.magFilter = sampler.mipFilter = ResourceSamplerDesc::kLinear;
        CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
        // The material changes over once the load has been accepted; before that it still shows
        // the former texture.
        if (buffer->LoadFromMemory(std::move(texels), bytes, desc, sampler)) {
            job->texture->SetBuffer(buffer.Get(), false);
            job->material->SetTexture(fxtext::TextureSlot(), job->texture.Get());
        }

        VertexP3fC01CT02f corners[4] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        QuadVertices(job->width, job->height, job->size, job->position, corners);
        // The kept picture needs its corners before it is moved into the slot. That slot is the
        // one given at the start: after a Clear the text looks at another, and a late job does not
        // bring the old picture back.
        for (size_t i = 0; i < std::size(corners); ++i)
            kept->corners[i] = corners[i];
        *job->picture = std::move(kept);
        std::unique_ptr<uint8_t[]> vertices(new uint8_t[sizeof corners]);
        std::memcpy(vertices.get(), corners, sizeof corners);
        // Two triangles, 0-1-2 and 2-1-3, which share the edge between corners 1 and 2 and run the
        // same way round.
        static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
        std::unique_ptr<uint8_t[]> indices(new uint8_t[sizeof kIndices]);
        std::memcpy(indices.get(), kIndices, sizeof kIndices);
        auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
        chunk->SetVertexData(GetVertexDeclP3fC01CT02f(), 4, std::move(vertices));
        chunk->SetIndexData(6, std::move(indices));
        chunk->SetFlags(22);
        chunk->CommitPendingData();

        ClientLOD* lod = job->mesh->GetLODCount() ? job->mesh->GetLOD(0).lod.Get() : nullptr;
        // The first build adds the chunk and its material, later ones replace both at index 0, so
        // the LOD does not gather a chunk for every change of text.
        if (lod && lod->GetChunkCount() > 0) {
            lod->SetChunk(0, chunk.Get());
            lod->SetMaterial(0, job->material.Get());
        } else if (lod) {
            lod->AddChunk(chunk.Get());
            lod->AddMaterial(job->material.Get());
        }
        fxtext::SetQuadBounds(*job->mesh, job->width, job->height);
    }
    // Reached with or without a picture, and last, so the build counts as under way until the mesh
    // has been updated.
    job->Finish();
}
