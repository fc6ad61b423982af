/*
 * Forwards a view's set-up to the render server, naming other client objects by their server
 * handles. Camera and size are also remembered here, and are updated even when no server is
 * available; everything else is only sent, so such a call then has no effect.
 */
#include "view/ClientView.h"

#include "nodes/ClientScene.h"
#include "postprocess/ClientPostProcChain.h"
#include "view/ClientCamera.h"

namespace {
// Null becomes handle 0, so passing a null camera or scene still reaches the server, with 0 in its
// place.
uint64_t HandleOf(const E2::ClientObject* object)
{
    return object ? object->GetServerHandle() : 0;
}
} // namespace

void ClientView::Init(uint32_t kind, uint32_t options, uint32_t width, uint32_t height, ClientCamera* camera)
{
    m_camera = camera;
    m_width = width;
    m_height = height;
    if (const E2::ServerUse server = Server())
        server->InitView(m_handle, int32_t(kind), int32_t(options), int32_t(width), int32_t(height), HandleOf(camera));
}

void ClientView::SetSize(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
    // The origin is fixed at (0, 0); sizes must fit an int32_t.
    if (const E2::ServerUse server = Server())
        server->SetViewSize(m_handle, 0, 0, int32_t(width), int32_t(height));
}

void ClientView::SetCamera(ClientCamera* camera)
{
    m_camera = camera;
    if (const E2::ServerUse server = Server())
        server->SetViewCamera(m_handle, HandleOf(camera));
}

void ClientView::SetScene(ClientScene* scene)
{
    if (const E2::ServerUse server = Server())
        server->SetViewScene(m_handle, HandleOf(scene));
}

// The target's size is separate from the view's: m_width and m_height stay as they are.
void ClientView::CreateTarget(uint64_t texture, int32_t updateMode, uint32_t width, uint32_t height)
{
    if (const E2::ServerUse server = Server())
        server->CreateViewTarget(m_handle, texture, updateMode, int32_t(width), int32_t(height));
}

void ClientView::SetPostProcChain(ClientPostProcChain& chain)
{
    if (const E2::ServerUse server = Server())
        server->SetViewPostProcChain(m_handle, chain.GetServerHandle());
}

void ClientView::SetLayer(uint32_t layer)
{
    if (const E2::ServerUse server = Server())
        server->SetViewLayer(m_handle, int32_t(layer));
}

void ClientView::SetShadowSettings(const E2::ViewParameterRecord& settings)
{
    if (const E2::ServerUse server = Server())
        server->SetViewShadowSettings(m_handle, settings);
}

void ClientView::ExtractTexture(E2::TextureExtractorMain* request)
{
    if (const E2::ServerUse server = Server())
        server->ExtractViewTexture(m_handle, request);
}

// Acts on the server side only; the remembered camera and size are kept.
void ClientView::ReleaseResources()
{
    if (const E2::ServerUse server = Server())
        server->ReleaseViewResources(m_handle);
}
