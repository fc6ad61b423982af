// The buffer load operations of the server interface. They act on the
// caller's thread: the buffer's own lock and the load queue carry the rest.
#include "buffers/RenderBuffer.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "log/ZelLogChannel.h"
#include "resources/RenderUniformBuffer.h"
#include "scene/RenderNode.h"
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace E2 {

namespace {

using Completion = std::function<void(RenderResource*, bool)>;

// A uniform load; an inline copy's bytes follow the record in its block.
struct UniformLoad : RequestHeader
{
    // With inlineCopy the block must have room for the bytes behind the record, and they must be
    // written there before the request is queued. The pointer in data is not read again in that
    // case.
    UniformLoad(RenderResource* buffer, int32_t line, const uint8_t* bytes, uint32_t count, bool ownsBytes,
                bool inlineCopy, Completion done)
        : RequestHeader(&RunTypedRequest<UniformLoad>, buffer, "engine/RenderServer/ServerInterfaceMainImpl", line),
          data(bytes), size(count), owned(ownsBytes ? 1 : 0), copied(inlineCopy ? 1 : 0), completion(std::move(done))
    {
    }
    const uint8_t* Bytes() const
    {
        return copied ? reinterpret_cast<const uint8_t*>(this) + RequestSize<UniformLoad>() : data;
    }
    void Execute(uint32_t)
    {
        // The target's type is checked when the request runs. If the cast fails, the completion
        // gets a null resource and false.
        auto* uniform = dynamic_cast<RenderUniformBuffer*>(target);
        const bool ok = uniform && uniform->Load(Bytes(), size, nullptr);
        // An inline copy lies in the request's own block, and owned caller bytes were already
        // freed when it was made, so deleting here as well would free them twice.
        if (!copied && owned)
            delete[] data;
        if (completion)
            completion(uniform, ok);
    }
    const uint8_t* data;
    uint32_t size;
    uint8_t owned;
    uint8_t copied;
    Completion completion;
};

// An influence load: count matrices, freed after the load when owned.
struct InfluenceLoad : RequestHeader
{
    InfluenceLoad(RenderResource* buffer, int32_t line, const uint8_t* bytes, uint32_t matrices, bool ownsBytes,
                  Completion done)
        : RequestHeader(&RunTypedRequest<InfluenceLoad>, buffer, "engine/RenderServer/ServerInterfaceMainImpl", line),
          data(bytes), count(matrices), owned(ownsBytes ? 1 : 0), completion(std::move(done))
    {
    }
    void Execute(uint32_t)
    {
        // LoadInfluences is given the completion along with the matrices. Execute answers by
        // itself only when the target is no influence buffer.
        if (auto* influences = dynamic_cast<RenderInfluenceBuffer*>(target))
            influences->LoadInfluences(data, count, completion);
        else if (completion)
            completion(nullptr, false);
        // The bytes go as soon as the call returns, so LoadInfluences must not keep the pointer.
        if (owned)
            delete[] data;
    }
    const uint8_t* data;
    uint32_t count;
    uint8_t owned;
    Completion completion;
};

// A new influence buffer's load and its attachment to a node; the record's
// target is the node, and it holds one reference of its own on the buffer.
struct InfluenceAttach : RequestHeader
{
    InfluenceAttach(RenderResource* node, int32_t line, int32_t attachSlot, const uint8_t* bytes, uint32_t matrices,
                    bool ownsBytes, RenderInfluenceBuffer* created, Completion done)
        : RequestHeader(&RunTypedRequest<InfluenceAttach>, node, "engine/RenderServer/ServerInterfaceMainImpl", line),
          slot(attachSlot), data(bytes), count(matrices), owned(ownsBytes ? 1 : 0), buffer(created),
          completion(std::move(done))
    {
    }
    void Execute(uint32_t)
    {
        auto* influences = static_cast<RenderInfluenceBuffer*>(buffer.Get());
        if (auto* node = dynamic_cast<RenderNodeBase*>(target)) {
            // The load comes before the attachment, so the node is not handed a buffer whose load
            // has yet to be made.
            influences->LoadInfluences(data, count, completion);
            node->SetAttachment(slot, influences);
        } else {
            // Nobody will load it: the caller hears so now and the status
            // says failed rather than pending for ever.
            Zel::LogError("ServerInterfaceMain::LoadAndAttachInfluenceBuffer> the node is gone; %u matrices dropped",
                          count);
            influences->MarkFailed();
            if (completion)
                completion(influences, false);
        }
        if (owned)
            delete[] data;
    }
    int32_t slot;
    const uint8_t* data;
    uint32_t count;
    uint8_t owned;
    RenderResourceHold buffer;
    Completion completion;
};

// The server's own copy of count matrices, or null when they cannot be held.
uint8_t* CopyInfluences(const uint8_t* data, uint32_t count)
{
    // The product is taken in 64 bits so that a large count cannot wrap to a small size. More than
    // INT32_MAX bytes gives null, as a failed allocation does, and the callers turn either into a
    // refusal. The block comes from new[], to match the delete[] in the load records.
    const uint64_t bytes = uint64_t(count) * RenderInfluenceBuffer::kMatrixBytes;
    uint8_t* own = bytes <= uint64_t(INT32_MAX) ? new (std::nothrow) uint8_t[bytes] : nullptr;
    if (own)
        std::memcpy(own, data, bytes);
    return own;
}

} // namespace

// Resolves the handle and passes the load on as a queued one, not an immediate one. True means
// that the load was accepted, not that it has finished; the outcome arrives through the
// completion.
bool ServerInterfaceMain::LoadBufferData(uint64_t buffer, const uint8_t* data, uint32_t count, uint32_t elementSize,
                                         bool staticFlag, bool owned,
                                         std::function<void(RenderResource*, bool)> completion)
{
    const OwnServer bound(*this);
    auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer));
    if (!target) {
        // Nothing will ever complete it otherwise.
        if (owned)
            delete[] data;
        if (completion)
            completion(nullptr, false);
        return false;
    }
    // From here on Load settles the bytes: it keeps them or frees refused owned ones itself. Owned
    // data must not be touched after this call.
    return target->Load(data, count, elementSize, staticFlag, 1, owned, false, nullptr, std::move(completion));
}

// Gives 1 for loaded, 0 for failed and 2 for unloaded or loading. A handle that is no buffer also
// gives 0, so it does not look like a load in progress.
int32_t ServerInterfaceMain::GetBufferLoadState(uint64_t buffer) const
{
    auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer));
    return target ? target->GetLoadStatus() : 0;
}

// This acts at once on the caller's thread, while the vertex count below travels as a request. A
// handle of another type is ignored.
void ServerInterfaceMain::SetVertexBufferDecl(uint64_t buffer, VertexDecl* decl)
{
    if (auto* target = dynamic_cast<RenderVertexBuffer*>(GetServerObject(&buffer)))
        target->SetVertexDecl(decl);
}

namespace {

struct VertexCountRequest : RequestHeader
{
    VertexCountRequest(RenderResource* buffer, uint32_t value)
        : RequestHeader(&RunTypedRequest<VertexCountRequest>, buffer, "engine/RenderServer/ServerInterfaceMainImpl",
                        __LINE__),
          count(value)
    {
    }
    void Execute(uint32_t)
    {
        // SetVertexCount takes the value only when the declaration is named NoVertex. Its result
        // is dropped here, so for other buffers the request changes nothing.
        if (auto* buffer = dynamic_cast<RenderVertexBuffer*>(target))
            buffer->SetVertexCount(count);
    }
    uint32_t count;
};

} // namespace

void ServerInterfaceMain::SetVertexBufferCount(uint64_t buffer, uint32_t count)
{
    Send<VertexCountRequest>(GetServerObject(&buffer), count);
}

// A loaded or failed buffer runs the function before this returns. One that is loading keeps it
// until the load ends, in place of the completion it held.
void ServerInterfaceMain::BufferCallbackImmed(uint64_t buffer, std::function<void(RenderResource*, bool)> completion)
{
    if (auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer)))
        target->CallbackImmed(std::move(completion));
    else if (completion)
        completion(nullptr, false);
}

// The load goes through the request ring, with the bytes inline when a copy is wanted. If the ring
// gives no block, the queue thread loads directly and any other thread is refused. True means
// queued or run, so success has to be taken from the completion.
bool ServerInterfaceMain::LoadUniformBuffer(uint64_t buffer, const uint8_t* data, uint32_t size, bool owned,
                                            bool copy, std::function<void(RenderResource*, bool)> completion)
{
    auto* target = dynamic_cast<RenderUniformBuffer*>(GetServerObject(&buffer));
    // A copy of null or of zero bytes needs no room, so such a load goes on with the plain pointer
    // and size.
    const bool inlineCopy = copy && data != nullptr && size > 0;
    auto refuse = [&](const char* why) {
        Zel::LogError("ServerInterfaceMain::LoadUniformBuffer> %s (%u bytes)", why, size);
        if (owned)
            delete[] data;
        if (completion)
            completion(target, false);
    };
    if (!target) {
        refuse("no uniform buffer");
        return false;
    }
    // The copy is rounded up to a multiple of 8: 20 bytes take (20 + 7) & ~7 = 24, and 24 bytes
    // stay 24. In 32 bits a size near the maximum would wrap to a tiny total and pass the ring
    // check, hence the 64-bit sum.
    const uint64_t total =
        uint64_t(RequestSize<UniformLoad>()) + (inlineCopy ? (uint64_t(size) + 7u) & ~uint64_t{7} : 0u);
    void* at = total <= kRingBytes ? AllocateRequest(static_cast<uint32_t>(total)) : nullptr;
    if (at) {
        auto* request = new (at) UniformLoad(target, __LINE__, data, size, owned, inlineCopy, std::move(completion));
        if (inlineCopy) {
            // The bytes must be in place before QueueRequest, since the record may run at any
            // moment after it.
            std::memcpy(reinterpret_cast<uint8_t*>(at) + RequestSize<UniformLoad>(), data, size);
            if (owned)
                delete[] data; // the request holds its own copy
        }
        QueueRequest(request);
        return true;
    }
    if (total <= kRingBytes && IsQueueThread()) {
        // The queue thread cannot wait for itself: the load runs at once.
        target->Load(data, size, nullptr);
        const bool ok = target->GetLoadState() == RenderUniformBuffer::kLoaded;
        if (owned)
            delete[] data;
        if (completion)
            completion(target, ok);
        return true;
    }
    // Two cases end here: a copy too large for the ring, for which no block was asked, and a ring
    // that gave no block to a thread other than the queue's.
    refuse(total > kRingBytes ? "the copy is larger than the request ring" : "the request ring refused the load");
    return false;
}

uint8_t ServerInterfaceMain::GetUniformBufferState(uint64_t buffer) const
{
    auto* target = dynamic_cast<RenderUniformBuffer*>(GetServerObject(&buffer));
    return target ? target->GetLoadState() : RenderUniformBuffer::kFailed;
}

void ServerInterfaceMain::LoadInfluenceBuffer(uint64_t buffer, const uint8_t* data, uint32_t count, bool owned,
                                              bool copy, std::function<void(RenderResource*, bool)> completion)
{
    auto* target = dynamic_cast<RenderInfluenceBuffer*>(GetServerObject(&buffer));
    // The capture by reference matters. Once the copy below has replaced data and set owned, a
    // refusal frees the server's copy and leaves the caller's bytes alone.
    auto refuse = [&](const char* why) {
        Zel::LogError("ServerInterfaceMain::LoadInfluenceBuffer> %s (%u matrices)", why, count);
        if (owned)
            delete[] data;
        if (completion)
            completion(target, false);
    };
    if (!target) {
        refuse("no influence buffer");
        return;
    }
    if (!data || count == 0) {
        refuse("nothing to load");
        return;
    }
    // Bytes that are already owned are not copied even when copy is set. With neither flag the
    // caller must keep them alive until the request has run.
    if (!owned && copy) {
        uint8_t* own = CopyInfluences(data, count);
        if (!own) {
            refuse("no room for the copy");
            return;
        }
        data = own;
        owned = true;
    }
    // Unlike an inline uniform load, the block holds just the record. The matrices stay outside
    // the ring, so their number does not change the size asked for.
    void* at = AllocateRequest(RequestSize<InfluenceLoad>());
    if (at) {
        QueueRequest(new (at) InfluenceLoad(target, __LINE__, data, count, owned, std::move(completion)));
        return;
    }
    if (IsQueueThread()) {
        // The queue thread cannot wait for itself: the load runs at once.
        target->LoadInfluences(data, count, completion);
        if (owned)
            delete[] data;
        return;
    }
    refuse("the request ring refused the load");
}

// Returns the handle of the new buffer, or 0 when nothing was queued. The handle can come back
// before the load has run, so the state or the completion tells when the matrices are there.
uint64_t ServerInterfaceMain::LoadAndAttachInfluenceBuffer(uint64_t node, int32_t slot, const uint8_t* data,
                                                           uint32_t count, bool owned, bool copy,
                                                           std::function<void(RenderResource*, bool)> completion)
{
    auto refuse = [&](const char* why, RenderResource* buffer) {
        Zel::LogError("ServerInterfaceMain::LoadAndAttachInfluenceBuffer> %s (%u matrices)", why, count);
        if (owned)
            delete[] data;
        if (completion)
            completion(buffer, false);
        return uint64_t{0};
    };
    if (!data || count == 0)
        return refuse("nothing to load", nullptr);
    // The handle is the address of the resource, so it can be cast back. The dynamic_cast turns a
    // null handle or an object of another kind into null.
    auto* buffer = dynamic_cast<RenderInfluenceBuffer*>(
        reinterpret_cast<RenderResource*>(RegisterClientObject(KindInfluenceBuffer, Zel::String())));
    if (!buffer)
        return refuse("the server makes no influence buffer", nullptr);
    if (!owned && copy) {
        uint8_t* own = CopyInfluences(data, count);
        if (!own) {
            // The buffer already exists at this point, so its creation reference has to be given
            // back before the refusal returns 0.
            buffer->Release();
            return refuse("no room for the copy", nullptr);
        }
        data = own;
        owned = true;
    }
    // The creation reference stays the caller's: the handle is valid until
    // it is given back with ReleaseServerObject, however long the node keeps
    // the buffer.
    if (!Send<InfluenceAttach>(GetServerObject(&node), __LINE__, slot, data, count, owned, buffer,
                               std::move(completion))) {
        buffer->Release();
        return refuse("the request ring refused the load", nullptr);
    }
    return reinterpret_cast<uint64_t>(buffer);
}

uint8_t ServerInterfaceMain::GetInfluenceBufferState(uint64_t buffer) const
{
    auto* target = dynamic_cast<RenderInfluenceBuffer*>(GetServerObject(&buffer));
    return target ? target->GetLoadStatus() : RenderInfluenceBuffer::kFailed;
}

} // namespace E2
