// Frames of a test scene, 1,000 indexed chunks in 10 materials drawn into a
// 1280 x 720 target on Mesa's software renderer: once through the back end's
// chunk draw (each chunk's vertex array, its material's program, the node's
// TransformBuffer, the state commit) and once as a minimal hand-written GL
// loop drawing the same geometry with the same programs in the same run.
// Compare the two frames-per-second figures.
#include <benchmark/benchmark.h>

#include "ChunkProxyOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "GLSLProgramOpenGL.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderShaderManagerOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "buffers/RenderBuffer.h"
#include "events/ZelEventThreadManager.h"
#include "frame/NodeInstanceRecord.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "system/ZelParamList.h"
#include "views/RenderViewManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace chunkbench {

using namespace E2;

// With 10 materials, each one draws 100 chunks per frame.
constexpr int32_t kChunks = 1000;
constexpr int32_t kMaterials = 10;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// The CPU time of the whole process (the control thread and the renderer's
// own threads), which a loaded machine disturbs less than the wall clock.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void ReportFrames(benchmark::State& state, double cpuStartMs)
{
    // A rate counter is divided by the measured time, which is wall-clock time here because both
    // benchmarks use UseRealTime.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (state.iterations() > 0)
        state.counters["cpu_ms_per_frame"] = (ProcessCpuMs() - cpuStartMs) / double(state.iterations());
}

// The layout is 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 in all. The
// hand-written loop hard-codes the colour offset of 12, so a change to the order of fields must be
// made there too.
struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};

// Locations 0 and 1 match what GetAttributeLocation gives for Position and Color0, so the same
// programs work with both ways of drawing. StdUniformBlock and mul are not part of GLSL, so the
// source compiles only behind the preamble that Start builds.
constexpr const char* kVertex = "layout(location = 0) in vec3 position;\n"
                                "layout(location = 1) in vec4 colour;\n"
                                "StdUniformBlock(TransformBuffer) { mat4 objectToClip; };\n"
                                "out vec4 shade;\n"
                                "void main() { shade = colour; gl_Position = mul(objectToClip, vec4(position, 1.0)); }\n";
constexpr const char* kFragment = "in vec4 shade;\nout vec4 result;\nuniform vec4 tint;\n"
                                  "void main() { result = shade * tint; }\n";

class BenchMethod : public DrawMethod
{
public:
    BenchMethod() : DrawMethod(0, 0, false, false, 7) {}
};

class BenchMaterial : public MaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    GLSLProgramOpenGL* program = nullptr;
    // The answer ignores the layout and the method, because the scene has one layout and each
    // material one program. The tint is set once in Start, which leaves BindForDraw nothing to do.
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl*, const DrawMethod&) override { return program; }
    void BindForDraw(RenderContextOpenGL*, GLSLProgramOpenGL*, NodeInstanceRecord*) override {}
};

// A headless server with the scene's buffers, programs and chunks.
struct Scene
{
    Zel::ParamList settings;
    std::unique_ptr<RenderServerManagerOpenGLWin32> server = std::make_unique<RenderServerManagerOpenGLWin32>();
    // Declared after the server, whose raw pointer it is given, so it is destroyed before the
    // server.
    std::unique_ptr<RenderContextOpenGL> context;
    VertexDecl* decl = nullptr;
    std::vector<RenderVertexBuffer*> vertices;
    std::vector<RenderIndexBuffer*> indices;
    std::vector<ChunkProxyOpenGL*> chunks;
    std::vector<NodeInstanceRecord> nodes;
    BenchMaterial materials[kMaterials];
    GLSLProgramOpenGL* programs[kMaterials] = {};
    RenderTargetFrame* frame = nullptr;
    bool up = false;

    // Gives true only when the buffers, chunks, programs and target were all made. The caller runs
    // Stop after a failure too.
    bool Start()
    {
        ::unsetenv("DISPLAY");
        settings.Set("RenderWindowWidth", "64");
        settings.Set("RenderWindowHeight", "64");
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        if (!server->Initialize(&settings, load) || !server->WaitForLoad(20000) ||
            server->GetLoadState() != RenderServerManager::kLoadReady)
            return false;
        // Stop does nothing until this is set. From here on, a failure still releases what has
        // been stored in the scene and shuts the server down.
        up = true;
        context = std::make_unique<RenderContextOpenGL>(2, server.get());
        decl = GetVertexDeclP3fC01CT02f();
        // A grid of small quads, each a chunk of its own buffers.
        for (int32_t i = 0; i < kChunks; ++i) {
            // Forty columns 0.05 apart and 25 rows 0.08 apart fill clip space from -1 upwards.
            // Chunk 41 is in column 1 of row 1, at x = -0.95 and y = -0.92. The quads measure
            // 0.045 by 0.07, less than the spacing, so they do not overlap.
            const float x = float(i % 40) / 20.0f - 1.0f;
            const float y = float(i / 40) / 12.5f - 1.0f;
            // Stays within 40 to 239, so it fits the byte. Chunk 41 gets 40 + 287 % 200 = 127.
            const uint8_t c = uint8_t(40 + (i * 7) % 200);
            const Vertex quad[4] = {{x, y, 0, {c, 255, 0, 255}, 0, 0},
                                    {x + 0.045f, y, 0, {c, 255, 0, 255}, 0, 0},
                                    {x + 0.045f, y + 0.07f, 0, {c, 255, 0, 255}, 0, 0},
                                    {x, y + 0.07f, 0, {c, 255, 0, 255}, 0, 0}};
            // Two triangles sharing the diagonal from corner 0 to corner 2, as 16-bit indices,
            // which is why the load below gives an element size of 2.
            const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
            auto* vb = new RenderVertexBuffer();
            vb->SetVertexDecl(decl);
            auto* ib = new RenderIndexBuffer();
            if (!vb->Load(reinterpret_cast<const uint8_t*>(quad), 4, sizeof(Vertex), true, 1, false, true, nullptr,
                          nullptr) ||
                !ib->Load(reinterpret_cast<const uint8_t*>(order), 6, 2, true, 1, false, true, nullptr, nullptr))
                return false;
            vertices.push_back(vb);
            indices.push_back(ib);
            auto* chunk = new ChunkProxyOpenGL(server->GetDeviceQueue());
            chunk->SetVertexBuffer(vb);
            chunk->SetIndexBuffer(ib);
            chunk->SetVertexDecl(decl);
            chunks.push_back(chunk);
        }
        nodes.resize(kChunks);
        bool made = false;
        // GL calls need the thread that has the context. The lambda writes made by reference and
        // it is read straight afterwards, so this relies on RunOnDeviceThread returning only when
        // the work is done. Each early return leaves made false.
        server->RunOnDeviceThread([&] {
            if (!context->Initialize(nullptr, 0))
                return;
            RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(*server));
            std::string preamble;
            shaders.BuildPreamble(preamble, {}, {}, decl, nullptr);
            for (int32_t m = 0; m < kMaterials; ++m) {
                auto* program = new GLSLProgramOpenGL(("bench" + std::to_string(m)).c_str(), server.get());
                auto* vs = new GLSLShaderOpenGL(kStageVertex, server.get());
                auto* fs = new GLSLShaderOpenGL(kStageFragment, server.get());
                const bool ok = vs->Compile(kVertex, "bench.vsh", preamble.c_str()) &&
                                fs->Compile(kFragment, "bench.fsh", preamble.c_str());
                program->AttachShader(vs);
                program->AttachShader(fs);
                vs->Release();
                fs->Release();
                // A compile failure is acted on only here, after both shaders were attached and
                // released, so one release of the program is the only clean-up left.
                if (!ok || !program->Link()) {
                    program->Release();
                    return;
                }
                const GLuint name = program->GetProgramName();
                // Binding point 3 is the one the hand-written loop passes to glBindBufferRange;
                // the two must agree or its draws would read no transform.
                glUniformBlockBinding(name, glGetUniformBlockIndex(name, "TransformBuffer"), 3);
                // The green factor runs from 0.1 for m = 0 to 1.0 for m = 9. The cast applies to m
                // + 1 before the division, which would otherwise be done on integers and give 0
                // for all but the last.
                glUniform4f(glGetUniformLocation(name, "tint"), 1.0f, float(m + 1) / kMaterials, 1.0f, 1.0f);
                programs[m] = program;
                materials[m].program = program;
            }
            frame = RenderViewManager::CreateTargetFrame(
                server.get(), RenderViewManager::GetPresetDescription(4, kWidth, kHeight, false, 1));
            made = frame != nullptr;
        });
        return made;
    }

    void Stop()
    {
        if (!up)
            return;
        // Objects holding GL names are released on the device thread while the server still runs.
        // The chunks go before the vertex and index buffers they were given.
        server->RunOnDeviceThread([&] {
            for (ChunkProxyOpenGL* chunk : chunks)
                chunk->Release();
            for (GLSLProgramOpenGL*& program : programs)
                if (program)
                    program->Release();
            if (frame)
                frame->Release();
            context->Release();
        });
        for (RenderVertexBuffer* vb : vertices)
            vb->Release();
        for (RenderIndexBuffer* ib : indices)
            ib->Release();
        server->Shutdown();
        Zel::EventThreadManager::DeleteExisting();
    }

    // Both benchmarks start their frames here, so clearing and state set-up cost them the same. It
    // must run on the device thread.
    void BeginFrame()
    {
        auto* frames = dynamic_cast<FrameBufferManagerOpenGL*>(server->GetFrameBufferManager());
        frames->BindAttachments(context.get(), frame);
        const float clear[4] = {0, 0, 0, 1};
        FrameBufferManagerOpenGL::ClearTargets(context.get(), frame, 1, clear);
        // This only describes the wanted state, which reaches GL at a Commit. Setting every dirty
        // bit marks all three groups as changed, even where the values equal those of the last
        // frame.
        RenderContextState::Block& state = context->GetStateOpenGL()->Desired();
        state.depthTest = 0;
        state.scissorTest = 0;
        state.cullMode = 0;
        state.blendEnable0 = 0;
        state.depthDirty = state.blendDirty = state.rasterDirty = ~0u;
        // Set directly to the size of the target, since the window was asked for at only 64 x 64.
        glViewport(0, 0, kWidth, kHeight);
    }
};

void BM_ChunkDrawBackEnd(benchmark::State& state)
{
    Scene scene;
    if (!scene.Start()) {
        state.SkipWithError("the scene could not be made");
        scene.Stop();
        return;
    }
    SetChunkViewCamera(ChunkViewCamera{});
    BenchMethod method;
    // Taken after the scene is built, so server start, buffer loading and shader compiling stay
    // out of the CPU figure.
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        scene.server->RunOnDeviceThread([&] {
            scene.BeginFrame();
            SetChunkViewCamera(ChunkViewCamera{});
            // Chunks sorted by material, as the draw lists file them.
            for (int32_t m = 0; m < kMaterials; ++m)
                for (int32_t i = m; i < kChunks; i += kMaterials)
                    scene.chunks[size_t(i)]->DrawChunk(scene.context.get(), method, &scene.materials[m],
                                                       &scene.nodes[size_t(i)], 1);
            // Waits until the drawing is finished. Without it an iteration could end with commands
            // still queued, and the figure would measure submission only.
            glFinish();
        });
    }
    ReportFrames(state, cpuStart);
    scene.Stop();
}
// The drawing runs on the device thread, so the default timing by the calling thread's CPU time
// would miss it; wall-clock time covers it.
BENCHMARK(BM_ChunkDrawBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChunkDrawHandWritten(benchmark::State& state)
{
    Scene scene;
    if (!scene.Start()) {
        state.SkipWithError("the scene could not be made");
        scene.Stop();
        return;
    }
    std::vector<GLuint> arrays(kChunks, 0);
    GLuint transform = 0;
    // 60 floats are the 240 bytes that each draw binds. Only the first 16, the matrix, are set and
    // copied.
    const float identity[60] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    scene.server->RunOnDeviceThread([&] {
        glGenVertexArrays(kChunks, arrays.data());
        for (int32_t i = 0; i < kChunks; ++i) {
            auto* vb = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(scene.vertices[size_t(i)]->GetDeviceBuffer());
            auto* ib = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(scene.indices[size_t(i)]->GetDeviceBuffer());
            // Each array records its own index buffer and attribute pointers, so a draw later
            // needs one array bind and no buffer binds. Texture coordinates are left out because
            // the shader does not read them; the stride still steps over them.
            glBindVertexArray(arrays[size_t(i)]);
            glBindBuffer(GL_ARRAY_BUFFER, vb->GetName());
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->GetName());
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
        }
        // Unbound first so that later element buffer binds cannot change the last chunk's array.
        glBindVertexArray(0);
        glGenBuffers(1, &transform);
        glBindBuffer(GL_UNIFORM_BUFFER, transform);
        glBufferData(GL_UNIFORM_BUFFER, kChunks * 256, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    });
    // Every node's block, 256 bytes apart (the usual offset alignment).
    std::vector<float> blocks(size_t(kChunks) * 64, 0.0f);
    for (int32_t i = 0; i < kChunks; ++i)
        std::copy(identity, identity + 16, blocks.begin() + ptrdiff_t(i) * 64);
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        scene.server->RunOnDeviceThread([&] {
            scene.BeginFrame();
            // Sends the state described by BeginFrame to GL. The raw draws below do not go through
            // the back end, so nothing else here would do it.
            scene.context->GetStateOpenGL()->Commit();
            // The frame's node blocks in one upload, each draw binding its range.
            glBindBuffer(GL_UNIFORM_BUFFER, transform);
            // Respecifying the whole store lets the driver hand out fresh memory instead of
            // waiting for draws that still read the old contents.
            glBufferData(GL_UNIFORM_BUFFER, kChunks * 256, blocks.data(), GL_STREAM_DRAW);
            for (int32_t m = 0; m < kMaterials; ++m) {
                glUseProgram(scene.programs[m]->GetProgramName());
                for (int32_t i = m; i < kChunks; i += kMaterials) {
                    glBindBufferRange(GL_UNIFORM_BUFFER, 3, transform, GLintptr(i) * 256, 240);
                    glBindVertexArray(arrays[size_t(i)]);
                    // The null pointer is offset 0 in the index buffer recorded in the bound
                    // array, not client memory.
                    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
                }
            }
            glBindVertexArray(0);
            glFinish();
        });
    }
    ReportFrames(state, cpuStart);
    // These objects belong to this benchmark and not to the scene, so they are deleted here, while
    // the device thread still exists.
    scene.server->RunOnDeviceThread([&] {
        glDeleteVertexArrays(kChunks, arrays.data());
        glDeleteBuffers(1, &transform);
    });
    scene.Stop();
}
BENCHMARK(BM_ChunkDrawHandWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace chunkbench
