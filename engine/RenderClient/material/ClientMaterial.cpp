/*
 * Keeps the client's side of a material and passes each change on to the render server. Textures
 * live in named slots, searched in order, that hold references and are mirrored to the server by
 * handle. Colour changes are filtered against the stored values before they are sent, while other
 * parameters go straight through and are not stored here. A clone copies the server's state by
 * handle and the local fields one by one.
 */
#include "material/ClientMaterial.h"

#include "buffers/ClientBuffer.h"
#include "buffers/ClientUniformBuffer.h"

#include <cstring>

ClientMaterial::~ClientMaterial()
{
    // The server object refers to the textures by handle, so it is released while the slots still
    // keep them alive.
    ReleaseServerObject();
    m_slots.clear();
}

CXAutoReference<ClientMaterial> ClientMaterial::MakeServerless()
{
    return CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial(Serverless{}));
}

const Zel::PString& ClientMaterial::DiffuseName()
{
    static const Zel::PString name("matDiffuse");
    return name;
}

void ClientMaterial::SetDescriptor(const E2::RenderIface::RenderMaterialDescriptor& descriptor)
{
    m_descriptorSet = true;
    m_descriptor = descriptor;
    if (const E2::ServerUse server = Server())
        server->SetMaterialDescriptor(m_handle, m_descriptor);
}

void ClientMaterial::SendTexture(const Zel::PString& name, ClientTexture* texture)
{
    // Handle 0 tells the server that the slot is empty.
    if (const E2::ServerUse server = Server())
        server->SetMaterialTexture(m_handle, name, texture ? texture->GetServerHandle() : 0);
}

bool ClientMaterial::SetTexture(const Zel::PString& name, ClientTexture* texture)
{
    for (auto& slot : m_slots) {
        if (slot->name != name)
            continue;
        slot->texture = CXAutoReference<ClientTexture>::Share(texture);
        // The name is stored beside the texture, so it stays readable by index and is left as it
        // is when ReplaceTexture swaps the texture.
        slot->textureName = texture ? texture->GetName() : Zel::PString();
        SendTexture(name, texture);
        return true;
    }
    auto slot = std::make_unique<Slot>();
    slot->name = name;
    slot->texture = CXAutoReference<ClientTexture>::Share(texture);
    slot->textureName = texture ? texture->GetName() : Zel::PString();
    m_slots.push_back(std::move(slot));
    SendTexture(name, texture);
    // False means that a new slot was added, not that the call failed.
    return false;
}

bool ClientMaterial::ReplaceTexture(const Zel::PString& name, ClientTexture* texture)
{
    if (!texture)
        return false;
    for (auto& slot : m_slots) {
        // A slot emptied by a null texture is passed over, so this call cannot fill it again;
        // SetTexture can.
        if (slot->name != name || !slot->texture)
            continue;
        slot->texture = CXAutoReference<ClientTexture>::Share(texture);
        SendTexture(name, texture);
        return true;
    }
    return false;
}

void ClientMaterial::SendDiffuse()
{
    MaterialParameter value;
    value.type = 7;
    value.flag = 0;
    value.count = 1;
    // All four components go out together, even when only the alpha has changed.
    value.value = m_diffuse;
    if (const E2::ServerUse server = Server())
        server->SetMaterialParameter(m_handle, DiffuseName(), value);
}

void ClientMaterial::SetDiffuseColour(float r, float g, float b, float a)
{
    // A new material holds 0, 0, 0, 1, so setting exactly that colour sends nothing.
    if (r == m_diffuse[0] && g == m_diffuse[1] && b == m_diffuse[2] && a == m_diffuse[3])
        return;
    m_diffuse[0] = r;
    m_diffuse[1] = g;
    m_diffuse[2] = b;
    m_diffuse[3] = a;
    SendDiffuse();
}

void ClientMaterial::SetAlpha(float alpha)
{
    if (alpha == m_diffuse[3])
        return;
    m_diffuse[3] = alpha;
    SendDiffuse();
    // With blend mode 1, an alpha of 0.5 sends the override and sets the mode to 3, so a following
    // 0.25 sends only the colour. Going back to 1.0 does not undo the switch, and a material whose
    // mode was left at 0 is not switched.
    if (alpha != 1.0f && m_blendMode == kBlendOpaque) {
        auto* blendOverride = new E2::RenderIface::BlendOverride();
        blendOverride->blendGroup = 3;
        // The new override's single reference is handed over here, so it must not be used or
        // released afterwards.
        SetOverride(blendOverride);
        m_blendMode = kBlendBlended;
    }
}

void ClientMaterial::SetParameter(const Zel::PString& name, const MaterialParameter& value)
{
    const E2::ServerUse server = Server();
    if (!server)
        return;
    if (ParameterPayloadSize(value) == 0 && (value.type == 0 || value.type == 1)) {
        // The server takes a float or an int in the payload itself.
        if (!value.value)
            return;
        MaterialParameter inPlace = value;
        // The pointer field itself carries the number: for an int 5 its first four bytes hold 5.
        // Clearing it first leaves no stray bytes behind the copied four where pointers are eight
        // bytes wide.
        inPlace.value = nullptr;
        std::memcpy(&inPlace.value, value.value, sizeof(int32_t));
        server->SetMaterialParameter(m_handle, name, inPlace);
        return;
    }
    server->SetMaterialParameter(m_handle, name, value);
}

void ClientMaterial::SetObject(const Zel::PString& block, ClientUniformBuffer* buffer)
{
    // A buffer gets its handle with its first load, so it has to be loaded before it is bound
    // here.
    if (!buffer || buffer->GetServerHandle() == 0)
        return;
    if (const E2::ServerUse server = Server())
        server->SetMaterialObject(m_handle, block, buffer->GetServerHandle());
}

void ClientMaterial::SetOverride(E2::RenderIface::BlendOverride* blendOverride)
{
    if (const E2::ServerUse server = Server())
        server->SetMaterialOverride(m_handle, blendOverride);
    else if (blendOverride)
        blendOverride->Release();
}

// The reference points into the slot or at a shared empty one. Slots are allocated singly, so
// adding more does not move it, but a later change of that slot's texture shows through it.
const CXAutoReference<ClientTexture>& ClientMaterial::GetTexture(const Zel::PString& name) const
{
    static const CXAutoReference<ClientTexture> none;
    for (const auto& slot : m_slots)
        if (slot->name == name)
            return slot->texture;
    return none;
}

const Zel::PString& ClientMaterial::GetTextureName(uint32_t index) const
{
    static const Zel::PString none;
    return index < m_slots.size() ? m_slots[index]->textureName : none;
}

Zel::PString ClientMaterial::GetSlotName(uint32_t index) const
{
    return index < m_slots.size() ? m_slots[index]->name : Zel::PString();
}

// A failure is only remembered while the search goes on, because a pending texture outranks it:
// failed, loaded, pending gives 2, but failed, loaded gives 0. A texture without a buffer counts
// as failed.
int32_t ClientMaterial::GetTextureState() const
{
    bool failed = false;
    for (const auto& slot : m_slots) {
        if (!slot->texture)
            continue;
        CXAutoReference<ClientTextureBuffer> buffer = slot->texture->GetBuffer();
        const int32_t state = buffer ? buffer->GetLoadState() : ClientBuffer::kFailed;
        if (state == ClientBuffer::kPending)
            return ClientBuffer::kPending;
        failed = failed || state == ClientBuffer::kFailed;
    }
    return failed ? ClientBuffer::kFailed : ClientBuffer::kLoaded;
}

void ClientMaterial::WaitForTextures()
{
    for (auto& slot : m_slots) {
        if (!slot->texture)
            continue;
        // The local reference keeps the buffer alive during the wait. Buffers are waited for one
        // after another, so the times add up.
        if (CXAutoReference<ClientTextureBuffer> buffer = slot->texture->GetBuffer())
            buffer->WaitForLoad();
    }
}

CXAutoReference<ClientMaterial> ClientMaterial::Clone() const
{
    auto copy = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    // The server copies its own state from one handle to the other, which brings along parameters
    // that this class does not store.
    if (const E2::ServerUse server = Server())
        (void)server->EnsureMaterialProxy(copy->m_handle, m_handle);
    copy->m_descriptor = m_descriptor;
    copy->m_descriptorSet = true;
    copy->m_blendMode = m_blendMode;
    copy->m_drawGroup = m_drawGroup;
    // The fields are written directly and not through the setters, which would send them to the
    // server again.
    for (int i = 0; i < 4; ++i)
        copy->m_diffuse[i] = m_diffuse[i];
    for (const auto& slot : m_slots) {
        auto twin = std::make_unique<Slot>();
        twin->name = slot->name;
        // The texture itself is shared, but the slot is separate, so replacing a texture in the
        // clone leaves this material unchanged.
        twin->texture = slot->texture;
        twin->textureName = slot->textureName;
        copy->m_slots.push_back(std::move(twin));
    }
    return copy;
}
