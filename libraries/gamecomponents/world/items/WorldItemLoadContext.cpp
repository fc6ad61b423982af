#include "items/WorldItemLoadContext.h"

#include "kuid/KUID.h"

namespace {

struct Context
{
    W2WorldState* world = nullptr;
    const KUID* kuid = nullptr;
    int32_t dataVersion = 0;
};

thread_local Context t_context;
// The values each open Scope replaced, innermost last.
thread_local Context t_saved[16];
thread_local int t_depth = 0;

} // namespace

void WorldItemLoadContext::Set(W2WorldState* world, const KUID* kuid, int32_t dataVersion)
{
    t_context = Context{world, kuid, dataVersion};
}

void WorldItemLoadContext::Clear()
{
    t_context = Context{};
}

W2WorldState* WorldItemLoadContext::World()
{
    return t_context.world;
}

const KUID* WorldItemLoadContext::AssetKUID()
{
    return t_context.kuid;
}

KUID WorldItemLoadContext::AssetKUIDOrNull()
{
    return t_context.kuid ? *t_context.kuid : KUID::Null();
}

int32_t WorldItemLoadContext::DataVersion()
{
    return t_context.dataVersion;
}

WorldItemLoadContext::Scope::Scope(W2WorldState* world, const KUID* kuid, int32_t dataVersion)
{
    if (t_depth < 16)
        t_saved[t_depth] = t_context;
    ++t_depth;
    Set(world, kuid, dataVersion);
}

WorldItemLoadContext::Scope::~Scope()
{
    --t_depth;
    if (t_depth < 16)
        t_context = t_saved[t_depth];
    else
        Clear();
}
