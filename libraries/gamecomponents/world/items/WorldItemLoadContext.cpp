/*
 * Keeps one thread-local record that Set fills, the getters read and Clear zeroes again.
 */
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

} // namespace

void WorldItemLoadContext::Set(W2WorldState* world, const KUID* kuid, int32_t dataVersion)
{
    // Only the KUID's address is stored, so the KUID must live until Clear; a second Set replaces
    // the first, nothing is stacked.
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
