#include "postprocess/ClientPostProcEffect.h"

#include "renderclient/ClientTexture.h"
#include "buffers/ClientUniformBuffer.h"

ClientPostProcEffect::ClientPostProcEffect(const Zel::PString& name)
    : E2::RefClientObject(E2::KindPostProcEffect, Zel::String(name.TextOrEmpty())), m_name(name)
{
}

bool ClientPostProcEffect::SetInputSource(const Zel::PString& input, const Zel::PString& source, int32_t filter)
{
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectInput(m_handle, input, source, filter == 0, filter);
    return true;
}

bool ClientPostProcEffect::SetOutputTarget(const Zel::PString& output, const Zel::PString& target)
{
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectOutput(m_handle, output, target);
    return true;
}

bool ClientPostProcEffect::SetInputTexture(const Zel::PString& source, ClientTexture* texture)
{
    if (!texture)
        return false;
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectTexture(m_handle, source, texture->GetServerHandle());
    return true;
}

bool ClientPostProcEffect::SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer)
{
    if (!buffer)
        return false;
    if (const E2::ServerUse server = Server())
        server->SetPostProcEffectObject(m_handle, block, buffer->GetServerHandle());
    return true;
}

bool ClientPostProcEffect::SetSize(int32_t width, int32_t height)
{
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
    if (!server || server->AddPostProcEffect(m_handle, effect->GetServerHandle()) != 0)
        return false;
    m_effects.push_back(CXAutoReference<ClientPostProcEffect>::Share(effect));
    return true;
}
