// The buffer load operations of the server interface. They act on the
// caller's thread: the buffer's own lock and the load queue carry the rest.
#include "buffers/RenderBuffer.h"
#include "server/ServerInterfaceMain.h"

namespace E2 {

bool ServerInterfaceMain::LoadBufferData(uint64_t buffer, const uint8_t* data, uint32_t count, uint32_t elementSize,
                                         bool staticFlag, bool owned,
                                         std::function<void(RenderResource*, bool)> completion)
{
    auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer));
    if (!target) {
        // Nothing will ever complete it otherwise.
        if (owned)
            delete[] data;
        if (completion)
            completion(nullptr, false);
        return false;
    }
    return target->Load(data, count, elementSize, staticFlag, 1, owned, false, nullptr, std::move(completion));
}

int32_t ServerInterfaceMain::GetBufferLoadState(uint64_t buffer) const
{
    auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer));
    return target ? target->GetLoadStatus() : 0;
}

void ServerInterfaceMain::BufferCallbackImmed(uint64_t buffer, std::function<void(RenderResource*, bool)> completion)
{
    if (auto* target = dynamic_cast<RenderBuffer*>(GetServerObject(&buffer)))
        target->CallbackImmed(std::move(completion));
    else if (completion)
        completion(nullptr, false);
}

} // namespace E2
