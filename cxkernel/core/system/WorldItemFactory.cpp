#include "system/WorldItemFactory.h"

#include "memory/PtrBlockList.h"

namespace {

PtrBlockList* g_factories = nullptr;

} // namespace

WorldItemFactory::WorldItemFactory(uint32_t classId, Zel::PString kindName)
    : m_classId(classId), m_kindName(static_cast<Zel::PString&&>(kindName))
{
    if (m_kindName.Length() > 0)
        m_kindName.ToLower();
    if (!g_factories)
        g_factories = new PtrBlockList;
    g_factories->Append(this);
}

WorldItemFactory::~WorldItemFactory()
{
    if (!g_factories)
        return;
    g_factories->Remove(this);
    if (g_factories->IsEmpty()) {
        delete g_factories;
        g_factories = nullptr;
    }
}

WorldFactoryItem* WorldItemFactory::Create(W2WorldState*, CXStream*)
{
    return nullptr;
}

WorldItemFactory* WorldItemFactory::FindByClassId(uint32_t classId)
{
    if (!g_factories)
        return nullptr;
    WorldItemFactory* found = nullptr;
    g_factories->ForEach([&](void* pointer) {
        auto* factory = static_cast<WorldItemFactory*>(pointer);
        if (!found && factory->m_classId == classId)
            found = factory;
    });
    return found;
}

WorldFactoryItem* WorldItemFactory::CreateByClassId(W2WorldState* world, uint32_t classId, CXStream* stream)
{
    WorldItemFactory* factory = FindByClassId(classId);
    return factory ? factory->Create(world, stream) : nullptr;
}

const PtrBlockList* WorldItemFactory::Registry()
{
    return g_factories;
}
