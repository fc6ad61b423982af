#pragma once

#include "interface/RenderInterfaceValues.h"

#include <cstdint>

class ClientCamera;
class ClientPostProcChain;
class ClientScene;

// The client side of a view (kind 3): which camera looks at which scene,
// into which target, through which post-processing chain. It keeps its
// camera pointer (not counted: the view's owner keeps the camera) and its
// size, which the post-processing controller reads each frame.
class ClientView : public E2::RefClientObject
{
public:
    ClientView() : E2::RefClientObject(E2::KindViewport) {}

    void Init(uint32_t kind, uint32_t options, uint32_t width, uint32_t height, ClientCamera* camera);
    void SetSize(uint32_t width, uint32_t height);
    void SetCamera(ClientCamera* camera);
    void SetScene(ClientScene* scene);
    // The target the view renders into: a texture's server object, its
    // update mode and size.
    void CreateTarget(uint64_t texture, int32_t updateMode, uint32_t width, uint32_t height);
    void SetPostProcChain(ClientPostProcChain& chain);
    void SetLayer(uint32_t layer);
    void SetShadowSettings(const E2::ViewParameterRecord& settings);
    void ExtractTexture(E2::TextureExtractorMain* request);
    void ReleaseResources();

    ClientCamera* GetCamera() const { return m_camera; }
    int32_t GetWidth() const { return int32_t(m_width); }
    int32_t GetHeight() const { return int32_t(m_height); }

protected:
    // A view of a picture no render server draws (a window's picture made by
    // other means): it has no server object and makes no server calls.
    struct NoServerObject
    {};
    explicit ClientView(NoServerObject) {}

private:
    ClientCamera* m_camera = nullptr;
    uint32_t m_width = 0, m_height = 0;
};
