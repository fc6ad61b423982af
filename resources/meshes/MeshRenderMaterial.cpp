/*
 * Stores a mesh material's description and keeps the process-wide table through which equal keys
 * share one material. The setters for the description take no lock, so they must be finished
 * before the material is shared. Two separate mutexes cover what changes later: one in each
 * material for its client object, and one for the table.
 */
#include "meshes/MeshRenderMaterial.h"

#include "text/CXString.h"

#include <map>
#include <string>

CXAutoReference<MeshRenderMaterial> MeshRenderMaterial::Create()
{
    return CXAutoReference<MeshRenderMaterial>::Adopt(new MeshRenderMaterial());
}

void MeshRenderMaterial::SetDescriptor(const Zel::PString& type, const Zel::PString& instance)
{
    m_hasDescriptor = true;
    m_type = type;
    m_instance = instance;
}

bool MeshRenderMaterial::SetTexture(const Zel::PString& slot, ClientTexture* texture)
{
    // Replacing a texture keeps the slot's place, so the order is that in which names were first
    // set.
    for (TextureSlot& existing : m_slots)
        if (existing.name == slot) {
            existing.texture = CXAutoReference<ClientTexture>::Share(texture);
            return true;
        }
    m_slots.push_back(TextureSlot{slot, CXAutoReference<ClientTexture>::Share(texture)});
    return false;
}

void MeshRenderMaterial::SetParameter(const Zel::PString& name, int32_t type, const float* values, uint32_t count)
{
    // The values are copied before the search, so the caller's array need not outlive the call. A
    // replacement takes over the type and count as well.
    Parameter parameter{name, type, std::vector<float>(values, values + count)};
    for (Parameter& existing : m_parameters)
        if (existing.name == name) {
            existing = std::move(parameter);
            return;
        }
    m_parameters.push_back(std::move(parameter));
}

void MeshRenderMaterial::SetDiffuseColour(float r, float g, float b, float a)
{
    m_diffuse[0] = r;
    m_diffuse[1] = g;
    m_diffuse[2] = b;
    m_diffuse[3] = a;
}

// Null means either no such slot or a slot bound to nothing.
ClientTexture* MeshRenderMaterial::GetTexture(const Zel::PString& slot) const
{
    for (const TextureSlot& existing : m_slots)
        if (existing.name == slot)
            return existing.texture.Get();
    return nullptr;
}

// The pointer leads into the parameter vector, so adding another parameter can invalidate it.
const MeshRenderMaterial::Parameter* MeshRenderMaterial::FindParameter(const Zel::PString& name) const
{
    for (const Parameter& existing : m_parameters)
        if (existing.name == name)
            return &existing;
    return nullptr;
}

CXAutoReference<DynamicReferenceCount> MeshRenderMaterial::GetClientObject() const
{
    std::lock_guard<std::mutex> hold(m_clientLock);
    // The returned reference is made while the lock is held, so a concurrent SetClientObject can't
    // drop the object in between.
    return m_client;
}

void MeshRenderMaterial::SetClientObject(DynamicReferenceCount* object)
{
    std::lock_guard<std::mutex> hold(m_clientLock);
    m_client = CXAutoReference<DynamicReferenceCount>::Share(object);
}

namespace meshrendermaterial {

struct SharedTable
{
    std::mutex lock;
    std::map<std::string, CXAutoReference<MeshRenderMaterial>> entries;
};

SharedTable& Shared()
{
    // Lives for the process: meshes loaded late in shutdown still find it.
    static SharedTable* table = new SharedTable();
    return *table;
}

} // namespace meshrendermaterial

CXAutoReference<MeshRenderMaterial> ShareMeshMaterial(const CXString& key, MeshRenderMaterial* material)
{
    meshrendermaterial::SharedTable& table = meshrendermaterial::Shared();
    std::lock_guard<std::mutex> hold(table.lock);
    // An existing key is left untouched and the material passed in is ignored, so callers must go
    // on with the returned one.
    auto [at, added] = table.entries.try_emplace(std::string(key.Text()));
    if (added)
        at->second = CXAutoReference<MeshRenderMaterial>::Share(material);
    return at->second;
}

void PurgeSharedMeshMaterials()
{
    meshrendermaterial::SharedTable& table = meshrendermaterial::Shared();
    std::lock_guard<std::mutex> hold(table.lock);
    for (auto at = table.entries.begin(); at != table.entries.end();)
        at = at->second && at->second->ReferenceCount() > 1 ? std::next(at) : table.entries.erase(at);
}

// Includes materials that only the table still holds, until a purge removes them.
uint32_t CountSharedMeshMaterials()
{
    meshrendermaterial::SharedTable& table = meshrendermaterial::Shared();
    std::lock_guard<std::mutex> hold(table.lock);
    return uint32_t(table.entries.size());
}
