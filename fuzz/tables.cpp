// The tables the asset database keeps in its file (the first byte picks one): the
// obsoletion table, the dependency and group relation blocks, the multi-asset
// archive table and the operation log's history. A block that reads writes back to
// bytes that read again and write the same.

#include "FuzzSupport.h"
#include "index/AssetRelationTable.h"
#include "oplog/KOBLog.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tables/KOBArchiveTable.h"
#include "tables/ObsoleteAssetHash.h"

#include <functional>
#include <memory>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

struct Table
{
    std::function<bool(CXStream&)> read;
    std::function<void(CXStream&)> write;
};

std::vector<uint8_t> Written(const Table& table)
{
    CXStreamDynamicBuffer stream;
    table.write(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    // Each read goes into an empty table, as the database's open does.
    std::unique_ptr<ObsoleteAssetHash> obsoletions;
    std::unique_ptr<AssetRelationTable> relations;
    static KOBLog* log = new KOBLog();
    const Table tables[] = {
        {[&](CXStream& s) {
             obsoletions = std::make_unique<ObsoleteAssetHash>();
             return obsoletions->Read(s);
         },
         [&](CXStream& s) { obsoletions->Write(s); }},
        {[&](CXStream& s) {
             relations = std::make_unique<AssetRelationTable>((data[0] & 8) != 0);
             return relations->Read(s);
         },
         [&](CXStream& s) { relations->Write(s); }},
        {[](CXStream& s) {
             KOBArchiveTable::Get().ClearArchives();
             return KOBArchiveTable::Get().ReadTable(s);
         },
         [](CXStream& s) { KOBArchiveTable::Get().WriteTable(s); }},
        {[](CXStream& s) {
             log->ResetHistory();
             return log->Read(s);
         },
         [](CXStream& s) { log->Write(s); }},
    };
    const Table& table = tables[data[0] % (sizeof tables / sizeof tables[0])];
    auto stream = vfuzz::StreamOver(data + 1, size - 1);
    if (!table.read(*stream))
        return 0;
    const std::vector<uint8_t> written = Written(table);
    auto back = vfuzz::StreamOver(written.data(), written.size());
    VFUZZ_CHECK(table.read(*back));
    VFUZZ_CHECK(Written(table) == written);
    return 0;
}
