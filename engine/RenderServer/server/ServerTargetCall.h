#pragma once

#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"

#include <cstdint>
#include <utility>

namespace E2 {

// What the queued operations of the server interface name as their source.
inline constexpr const char* kServerInterfaceSource = "engine/RenderServer/ServerInterfaceMainImpl";

// One queued operation: on the queue thread it calls fn on its resolved
// target when that is a T, and does nothing when the handle resolved to
// nothing or to another kind of object.
template <typename T, typename F>
struct ServerTargetCall : RequestHeader
{
    ServerTargetCall(RenderResource* target, int32_t line, F&& f)
        : RequestHeader(&RunTypedRequest<ServerTargetCall>, target, kServerInterfaceSource, line), fn(std::move(f))
    {
    }
    void Execute(uint32_t)
    {
        if (T* t = dynamic_cast<T*>(target))
            fn(*t);
    }
    F fn;
};

template <typename T, typename F>
void QueueTargetCall(ServerInterfaceMain& server, uint64_t handle, int32_t line, F f)
{
    server.Send<ServerTargetCall<T, F>>(server.GetServerObject(&handle), line, std::move(f));
}

// The object a held reference keeps, when it is a T.
template <typename T>
T* HeldAs(const RenderResourceHold& held)
{
    return dynamic_cast<T*>(held.Get());
}

} // namespace E2
