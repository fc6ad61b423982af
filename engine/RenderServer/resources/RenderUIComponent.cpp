/*
 * Implements a user interface component that keeps its source and three objects alive, and the
 * published factory that creates it. The constructor takes a reference on each object and the
 * destructor returns it, with null allowed throughout. The bind cache is made later, through the
 * published server manager.
 */
#include "resources/RenderUIComponent.h"
#include "manager/ServerBinding.h"

#include "geometry/SimpleGeometry.h"
#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"

#include <atomic>
#include <new>

namespace E2 {

namespace {

RenderResource* HeldComponentObject(RenderResource* object)
{
    if (object)
        object->AddRef();
    return object;
}

void Drop(RenderResource* object)
{
    if (object)
        object->Release();
}

} // namespace

RenderUIComponent::RenderUIComponent(int32_t value, RenderResource* source, RenderResource* a, RenderResource* b,
                                     RenderResource* c, uint8_t flagA, uint8_t flagB)
    : m_value(value), m_source(HeldComponentObject(source)), m_objects{HeldComponentObject(a), HeldComponentObject(b), HeldComponentObject(c)}, m_flagA(flagA), m_flagB(flagB)
{
}

RenderUIComponent::~RenderUIComponent()
{
    Drop(m_bindCache);
    Drop(m_source);
    for (RenderResource* object : m_objects)
        Drop(object);
}

VertexBindCache* RenderUIComponent::EnsureBindCache()
{
    // While no cache exists, each call tries again, so a call made before the server is published
    // does no lasting harm. The destructor releases the cache.
    if (!m_bindCache)
        if (RenderServerManager* server = RenderServerManager::GetPublished())
            m_bindCache = server->CreateVertexBindCache();
    return m_bindCache;
}

RenderTextureBuffer* RenderUIComponent::TextureOf(RenderResource* source)
{
    return dynamic_cast<RenderTextureBuffer*>(source);
}

UIComponentFactory* UIComponentFactory::GetPublished()
{
    return static_cast<UIComponentFactory*>(ServerBinding::Published(ServerBinding::kUIFactory));
}

void UIComponentFactory::Publish(UIComponentFactory* factory)
{
    ServerBinding::Publish(ServerBinding::kUIFactory, factory);
}

RenderUIComponent* UIComponentFactory::CreateUIComponent(int32_t value, RenderResource* source, RenderResource* a,
                                                         RenderResource* b, RenderResource* c, uint8_t flagA,
                                                         uint8_t flagB)
{
    // A failed allocation gives null before the constructor runs, so no references have been taken
    // on the arguments.
    return new (std::nothrow) RenderUIComponent(value, source, a, b, c, flagA, flagB);
}

} // namespace E2
