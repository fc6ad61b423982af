/*
 * Runs drawing on the draw thread and connects the server's chunks and materials to this back
 * end's proxies for as long as the stage lives. On entry the thread's context is made current,
 * since texture binding looks it up per thread. Each frame resets the streaming buffers, lets the
 * base draw, then records the frame number. The swapped frame, the running flag and an event form
 * a separate channel through which other threads report or await presents.
 */
#include "DrawStageDirectX11.h"

#include "ChunkDrawDirectX11.h"
#include "DeviceContextDirectX11.h"
#include "GLSLProgramDirectX11.h"
#include "MaterialProxyDirectX11.h"
#include "TexturesDirectX11.h"

#include "buffers/RenderBufferManager.h"
#include "buffers/RenderChunk.h"
#include "manager/RenderServerManager.h"
#include "frame/ViewDrawState.h"
#include "shaders/RenderShaderManager.h"
#include "threads/RenderThread.h"

namespace E2 {

RenderDrawStageDirectX11::RenderDrawStageDirectX11(RenderServerManager* server) : RenderDrawStage(server)
{
    // The returned id is kept because the destructor needs it to remove this same maker.
    m_chunkMaker = InstallChunkProxyMaker([]() -> ChunkProxy* { return new ChunkProxyDirectX11(); });
    m_materialMakers = std::make_unique<MaterialProxyMakersDirectX11>(server ? server->GetMaterialManager() : nullptr);
    // Per-object records are batched where constant buffers bind by range
    // (the device is made before the stages).
    GetUniformBatch().SetEnabled(server && server->IsFeatureSupported(5));
}

RenderDrawStageDirectX11::~RenderDrawStageDirectX11()
{
    // Reset by hand to undo the constructor in reverse order; left to member destruction, the
    // material makers would go after the chunk maker.
    m_materialMakers.reset();
    RemoveChunkProxyMaker(m_chunkMaker);
}

void RenderDrawStageDirectX11::OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame)
{
    // A null thread or a context of another type makes the cast null, and nothing is made current.
    if (auto* own = dynamic_cast<DeviceContextDirectX11*>(thread ? thread->GetRenderContext() : nullptr))
        if (DeviceContextDirectX11::GetCurrentDeviceContext() != own)
            own->MakeCurrent(nullptr);
    StartStage();
    m_running.store(1);
    RenderDrawStage::OnThreadEnter(thread, ownThread, startFrame);
}

void RenderDrawStageDirectX11::SetRunning(bool running)
{
    // The flag is stored before the event is set, so a woken waiter sees the stop and leaves.
    m_running.store(running ? 1 : 0);
    if (!running)
        m_swappedEvent.Set();
}

void RenderDrawStageDirectX11::SetActive(bool active)
{
    SetRunning(active);
    RenderDrawStage::SetActive(active);
}

void RenderDrawStageDirectX11::BeginViewUniforms(RenderContext* context, ViewDrawState* state)
{
    RenderDrawStage::BeginViewUniforms(context, state);
    ChunkViewDirectX11 view;
    if (state && state->HasCamera()) {
        view.camera = state->GetCamera();
        view.mainPosition = state->GetMainPosition();
        view.ownMainView = state->IsOwnMainView();
    }
    // Set even without a camera: the default view then replaces the one left by the previous view.
    SetChunkViewDirectX11(view);
}

bool RenderDrawStageDirectX11::DoFrame(RenderThread* thread, bool ownThread, int32_t frame)
{
    SwapSync(frame);
    // The streaming rows start over each frame, on the thread that maps them.
    if (RenderBufferManager* buffers = RenderBufferManager::GetPublished())
        buffers->BeginFrame(frame);
    const bool done = RenderDrawStage::DoFrame(thread, ownThread, frame);
    m_lastDrawn.store(frame);
    return done;
}

void RenderDrawStageDirectX11::SignalSwapped(int32_t frame)
{
    m_swapped.store(frame);
    m_swappedEvent.Set();
}

bool RenderDrawStageDirectX11::WaitForSwapped(int32_t frame, int32_t timeoutMs)
{
    // With a timeout of 120 this makes at most three waits of 50 ms; with 0 it only tests. An
    // early wake for an older frame loops and tests again.
    for (int32_t waited = 0;; waited += kWaitSliceMs) {
        // Signed difference: a wrap of the counter keeps the order.
        if (int32_t(uint32_t(m_swapped.load()) - uint32_t(frame)) >= 0)
            return true;
        if (!m_running.load() || waited >= timeoutMs)
            return false;
        m_swappedEvent.Lock(kWaitSliceMs);
    }
}

bool RenderDrawStageDirectX11::ApplyUIProgram(RenderContext*, int32_t textureCount, bool vertexOnlyAlpha)
{
    RenderShaderManager* shaders = RenderShaderManager::Get();
    auto* program =
        dynamic_cast<GLSLProgramDirectX11*>(shaders ? shaders->GetUIShader(2, textureCount, vertexOnlyAlpha) : nullptr);
    return program && program->Use() && program->Validate();
}

void RenderDrawStageDirectX11::BindTexture(RenderContext*, int32_t unit, RenderTextureBuffer* texture)
{
    // A null texture also fails the cast and falls through to clearing the unit.
    if (auto* own = dynamic_cast<RenderTextureBufferDirectX11*>(texture)) {
        own->BindTexture(unit);
        return;
    }
    DeviceContextDirectX11* current = DeviceContextDirectX11::GetCurrentDeviceContext();
    if (current && current->GetDeviceContext() && unit >= 0) {
        ID3D11ShaderResourceView* none[1] = {};
        ID3D11SamplerState* noSampler[1] = {};
        current->GetDeviceContext()->PSSetShaderResources(UINT(unit), 1, none);
        current->GetDeviceContext()->PSSetSamplers(UINT(unit), 1, noSampler);
    }
}

bool RenderDrawStageDirectX11::LoadScaleOffset(RenderContext* context, const float scaleOffset[4])
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    static const Zel::PString kScaleOffset("ScaleOffset");
    // The 16 bytes are the four floats of scaleOffset.
    return buffers && scaleOffset && buffers->UpdateSharedBlock(context, kScaleOffset, scaleOffset, 16, false, true);
}

} // namespace E2
