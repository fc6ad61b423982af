#pragma once

#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ClientTexture;
class ClientUniformBuffer;

// What an effect instance was told, in a form another server can be given
// again: its definition's name, input sources, output targets, parameter
// blocks (their bytes), the textures bound with their texels, and render
// size. A texture bound without its texels stays on its server.
struct ClientPostProcPassRecord
{
    struct Input
    {
        Zel::PString input, source;
        int32_t filter = 0;
    };
    // One level of B8G8R8A8 texels, rows top down; shared, never changed.
    struct Picture
    {
        std::vector<uint8_t> texels;
        uint32_t width = 0, height = 0;
    };
    struct Texture
    {
        Zel::PString source;
        std::shared_ptr<const Picture> picture;
    };
    Zel::PString name;
    std::vector<Input> inputs;                                  // the latest per input
    std::vector<std::pair<Zel::PString, Zel::PString>> outputs; // output, target
    std::vector<std::pair<Zel::PString, std::vector<uint8_t>>> blocks;
    std::vector<Texture> textures; // the latest per source
    int32_t width = 0, height = 0;
};

// The client side of one post-processing effect instance (kind 22), made by
// the server from the definition of its name. Every operation is one
// command on the server's effect; bindings last as long as the instance.
// The instance also keeps the record of what it was told (GetRecord); its
// owner changes and reads it under one lock (the post-processing
// controller's).
class ClientPostProcEffect : public E2::RefClientObject
{
public:
    explicit ClientPostProcEffect(const Zel::PString& name);

    const Zel::PString& GetName() const { return m_name; }
    const ClientPostProcPassRecord& GetRecord() const { return m_record; }

    // Filter 0 keeps the definition's filter of that input.
    bool SetInputSource(const Zel::PString& input, const Zel::PString& source, int32_t filter);
    bool SetOutputTarget(const Zel::PString& output, const Zel::PString& target);
    // False, nothing sent, for no texture or buffer.
    bool SetInputTexture(const Zel::PString& source, ClientTexture* texture);
    // The same, with the texture's texels for the record.
    bool SetInputTexture(const Zel::PString& source, ClientTexture* texture,
                         std::shared_ptr<const ClientPostProcPassRecord::Picture> picture);
    bool SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer);
    // The same, with the block's bytes for the record.
    bool SetBlockBuffer(const Zel::PString& block, ClientUniformBuffer* buffer, const std::vector<uint8_t>& bytes);
    // {0, 0}: the chain's size.
    bool SetSize(int32_t width, int32_t height);

private:
    Zel::PString m_name;
    ClientPostProcPassRecord m_record;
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
