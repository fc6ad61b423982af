/*
 * Gives the draw interface its process-wide slot in ServerBinding, which GetGlobal reads back, and
 * supplies base draw calls that refuse until a back end overrides them.
 */
#include "frame/DrawInterface.h"
#include "manager/ServerBinding.h"

#include <atomic>

namespace E2 {

DrawInterface::DrawInterface()
{
    ServerBinding::PublishFirst(ServerBinding::kDrawInterface, this);
}

DrawInterface::~DrawInterface()
{
    ServerBinding::Withdraw(ServerBinding::kDrawInterface, this);
}

DrawInterface* DrawInterface::GetGlobal()
{
    return static_cast<DrawInterface*>(ServerBinding::Published(ServerBinding::kDrawInterface));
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

// Opaque white, masked and multisampled gives 8 | 0 | 2 | 0 = 10. The comparison with 1.0f is
// exact, so a component of 0.999 already sets the colour bit.
int32_t DrawInterface::QuadVariant(const float colour[4], bool masked, bool multisampled, bool layered)
{
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    return (multisampled ? 8 : 0) | (white ? 0 : 4) | (masked ? 2 : 0) | (layered ? 1 : 0);
}

} // namespace E2
