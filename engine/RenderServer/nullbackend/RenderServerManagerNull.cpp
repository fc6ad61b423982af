/*
 * Answers feature queries and makes contexts from its options alone, so a server can run without a
 * graphics device.
 */
#include "nullbackend/RenderServerManagerNull.h"

#include "context/RenderContextState.h"

namespace E2 {

namespace {

// Creation succeeds and only Initialize fails, so callers take their failed-initialisation path
// instead of meeting a null context.
class FailingContext : public RenderContext
{
public:
    bool Initialize(RenderContext*, int32_t) override { return false; }
};

// Keeps the state the draw code sets, so frames run their whole path.
class NullRenderContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &m_state; }

private:
    RenderContextState m_state{this};
};

} // namespace

bool RenderServerManagerNull::IsFeatureSupported(int32_t feature)
{
    if (feature == 0)
        return m_options.swapThread;
    if (feature == 5)
        return m_options.feature5;
    return false;
}

RenderContext* RenderServerManagerNull::CreateRenderContext(int32_t kind)
{
    // Counted before the kind is looked at, so failing contexts are included.
    m_contexts.fetch_add(1);
    if (kind == 2 && m_options.failContextOfKind2)
        return new FailingContext();
    return new NullRenderContext();
}

} // namespace E2
