/*
 * Holds the one installed set of blocks in an atomic pointer and writes the empty forms used when
 * no owner has installed its own.
 */
#include "index/AssetDatabaseBlocks.h"

#include "streams/CXStream.h"

#include <atomic>

namespace {

std::atomic<AssetDatabaseBlocks*> g_installed{nullptr};

void WriteU32(CXStream& stream, uint32_t value)
{
    StreamWriteInt32(stream, int32_t(value));
}

} // namespace

void AssetDatabaseBlocks::WriteAuthorCache(CXStream& stream)
{
    WriteU32(stream, 0);
    WriteU32(stream, 0);
}

void AssetDatabaseBlocks::WriteServiceState(CXStream& stream)
{
    WriteU32(stream, 3);
    stream.WriteString("", 0);
    stream.WriteU64(0);
    WriteU32(stream, 0);
}

AssetDatabaseBlocks& AssetDatabaseBlocks::Get()
{
    static AssetDatabaseBlocks defaults;
    // Loaded once, so the test and the return use the same pointer.
    AssetDatabaseBlocks* installed = g_installed.load();
    return installed ? *installed : defaults;
}

AssetDatabaseBlocks* AssetDatabaseBlocks::Install(AssetDatabaseBlocks* blocks)
{
    // Ownership does not move: nothing here deletes either pointer.
    return g_installed.exchange(blocks);
}
