#include "resources/RenderUIComponent.h"

#include <atomic>
#include <new>

namespace E2 {

namespace {

std::atomic<UIComponentFactory*> g_factory{nullptr};

RenderResource* Hold(RenderResource* object)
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
    : m_value(value), m_source(Hold(source)), m_objects{Hold(a), Hold(b), Hold(c)}, m_flagA(flagA), m_flagB(flagB)
{
}

RenderUIComponent::~RenderUIComponent()
{
    Drop(m_source);
    for (RenderResource* object : m_objects)
        Drop(object);
}

UIComponentFactory* UIComponentFactory::GetPublished()
{
    return g_factory.load();
}

void UIComponentFactory::Publish(UIComponentFactory* factory)
{
    g_factory.store(factory);
}

RenderUIComponent* UIComponentFactory::CreateUIComponent(int32_t value, RenderResource* source, RenderResource* a,
                                                         RenderResource* b, RenderResource* c, uint8_t flagA,
                                                         uint8_t flagB)
{
    return new (std::nothrow) RenderUIComponent(value, source, a, b, c, flagA, flagB);
}

} // namespace E2
