#include "frame/DrawInterface.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<DrawInterface*> g_drawInterface{nullptr};
} // namespace

DrawInterface::DrawInterface()
{
    DrawInterface* none = nullptr;
    g_drawInterface.compare_exchange_strong(none, this);
}

DrawInterface::~DrawInterface()
{
    DrawInterface* self = this;
    g_drawInterface.compare_exchange_strong(self, nullptr);
}

DrawInterface* DrawInterface::GetGlobal()
{
    return g_drawInterface.load();
}

bool DrawInterface::DrawArrays(int32_t, RenderContext*, int32_t, int32_t, int32_t)
{
    return false;
}

bool DrawInterface::DrawIndexed(int32_t, RenderContext*, int32_t, int32_t, int32_t)
{
    return false;
}

bool DrawInterface::DrawQuad(int32_t, RenderContext*, RenderTextureBuffer*, bool, const float*, const float*,
                             const float*, int32_t)
{
    return false;
}

int32_t DrawInterface::QuadVariant(const float colour[4], bool masked, bool multisampled, bool layered)
{
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    return (multisampled ? 8 : 0) | (white ? 0 : 4) | (masked ? 2 : 0) | (layered ? 1 : 0);
}

} // namespace E2
