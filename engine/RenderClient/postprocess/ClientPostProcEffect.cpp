/*
 * Passes the settings of post-processing effects and chains to the render server and keeps, on the
 * client, a record of what each effect was told. The setters that record do so before they look
 * for a server, so a setting made while Server() gives none is still in the record. A chain works
 * the other way round: an effect enters its list only after the server has accepted it.
 */
#include "postprocess/ClientPostProcEffect.h"

#include "renderclient/ClientTexture.h"
#include "buffers/ClientUniformBuffer.h"

#include <algorithm>

ClientPostProcEffect::ClientPostProcEffect(const Zel::PString& name)
    : E2::RefClientObject(E2::KindPostProcEffect, Zel::String(name.TextOrEmpty())), m_name(name)
{
    m_record.name = name;
}

// Replaces the entry of the same input, so the record holds one source per input however often it
// is set. The server gets filter 0 as a separate flag as well as the number.
bool ClientPostProcEffect::SetInputSource(const Zel::PString& input, const Zel::PString& source, int32_t filter)
{
    auto it = std::find_if(m_record.inputs.begin(), m_record.inputs.end(),
                           [&](const ClientPostProcPassRecord::Input& i) { return i.input == input; });
    if (it == m_record.inputs.end())
        m_record.inputs.push_back({input, source, filter});
    else
        *it = {input, source, filter};
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectInput(m_handle, input, source, filter == 0, filter);
    return true;
}

bool ClientPostProcEffect::SetOutputTarget(const Zel::PString& output, const Zel::PString& target)
{
    auto it = std::find_if(m_record.outputs.begin(), m_record.outputs.end(),
                           [&](const auto& o) { return o.first == output; });
    if (it == m_record.outputs.end())
        m_record.outputs.emplace_back(output, target);
    else
        it->second = target;
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectOutput(m_handle, output, target);
    return true;
}

bool ClientPostProcEffect::SetInputTexture(const Zel::PString& source, ClientTexture* texture)
{
    // A texture without texels has none to record: another server reads nothing there.
    return SetInputTexture(source, texture, nullptr);
}

bool ClientPostProcEffect::SetInputTexture(const Zel::PString& source, ClientTexture* texture,
                                           std::shared_ptr<const ClientPostProcPassRecord::Picture> picture)
{
    if (!texture)
        return false;
    auto it = std::find_if(m_record.textures.begin(), m_record.textures.end(),
                           [&](const ClientPostProcPassRecord::Texture& t) { return t.source == source; });
    // The old entry goes even when no picture replaces it; otherwise the record would still offer
    // the texels of a texture that is no longer bound.
    if (it != m_record.textures.end())
        m_record.textures.erase(it);
    if (picture)
        m_record.textures.push_back({source, std::move(picture)});
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectTexture(m_handle, source, texture->GetServerHandle());
    return true;
}

// Sends the binding only. The overload with bytes records them first and then comes here to send.
bool ClientPostProcEffect::SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer)
{
    if (!buffer)
        return false;
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectObject(m_handle, block, buffer->GetServerHandle());
    return true;
}

bool ClientPostProcEffect::SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer,
                                          const std::vector<uint8_t>& bytes)
{
    // Checked before the record is touched, so a call without a buffer changes nothing.
    if (!buffer)
        return false;
    auto it =
        std::find_if(m_record.blocks.begin(), m_record.blocks.end(), [&](const auto& b) { return b.first == block; });
    if (it == m_record.blocks.end())
        m_record.blocks.emplace_back(block, bytes);
    else
        it->second = bytes;
    return SetBlockBuffer(block, buffer);
}

bool ClientPostProcEffect::SetSize(int32_t width, int32_t height)
{
    m_record.width = width;
    m_record.height = height;
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectRenderSize(m_handle, width, height);
    return true;
}

ClientPostProcChain::~ClientPostProcChain()
{
    m_effects.clear();
}

bool ClientPostProcChain::AddEffect(ClientPostProcEffect* effect)
{
    if (!effect)
        return false;
    const E2::ServerUse server = Server();
    // Zero is the server's acceptance. Without a server the list stays empty too, which
    // RebuildChain has to allow for when it looks for the last pass.
    if (!server || server->AddPostProcEffect(m_handle, effect->GetServerHandle()) != 0)
        return false;
    // Share adds the chain's own reference, so a caller may pass an effect held only by a
    // temporary.
    m_effects.push_back(CXAutoReference<ClientPostProcEffect>::Share(effect));
    return true;
}
