#pragma once

#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

class ClientTexture;
class ClientUniformBuffer;

// The client side of one post-processing effect instance (kind 22), made by
// the server from the definition of its name. Every operation is one
// command on the server's effect; bindings last as long as the instance.
class ClientPostProcEffect : public E2::RefClientObject
{
public:
    explicit ClientPostProcEffect(const Zel::PString& name);

    const Zel::PString& GetName() const { return m_name; }

    // Filter 0 keeps the definition's filter of that input.
    bool SetInputSource(const Zel::PString& input, const Zel::PString& source, int32_t filter);
    bool SetOutputTarget(const Zel::PString& output, const Zel::PString& target);
    // False, nothing sent, for no texture or buffer.
    bool SetInputTexture(const Zel::PString& source, ClientTexture* texture);
    bool SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer);
    // {0, 0}: the chain's size.
    bool SetSize(int32_t width, int32_t height);

private:
    Zel::PString m_name;
};

// The client side of a post-processing chain (kind 21): the effects it was
// asked to add and the server accepted, in order.
class ClientPostProcChain : public E2::RefClientObject
{
public:
    ClientPostProcChain() : E2::RefClientObject(E2::KindPostProcChain) {}
    ~ClientPostProcChain() override;

    // False for no effect or when the server refused (2: no chain, 13: the
    // chain is a view's); only then does the list stay as it was.
    bool AddEffect(ClientPostProcEffect* effect);
    const std::vector<CXAutoReference<ClientPostProcEffect>>& GetEffects() const { return m_effects; }

private:
    std::vector<CXAutoReference<ClientPostProcEffect>> m_effects;
};
