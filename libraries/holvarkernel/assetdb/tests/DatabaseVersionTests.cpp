// Files of the older format versions, made by a generator from a table of
// rows: each row with the versions that hold it. The rows' bytes come from a
// file written now (with no records, whose stored form is the record
// reader's own concern), split at the row boundaries the writer reports.

#include "index/AssetDatabaseFile.h"

#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes U32(uint32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

constexpr uint32_t kIndexWord = 0x00C0FFEE;

// The rows of a current file, by name.
std::map<std::string, Bytes> CurrentRows(AssetIndex& index)
{
    std::vector<uint64_t> starts;
    CXStreamDynamicBuffer stream;
    EXPECT_TRUE(index.WriteDatabase(stream, &starts));
    Bytes file(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0, 0);
    stream.ReadBytes(file.data(), file.size());
    starts.push_back(file.size());
    // The writer's row starts, with no records: header, settings, count,
    // installed and known obsoletions, dependencies, groups, the three
    // blocks of the layers above, flag and byte, patch notices, quad, cached
    // data, archive table, index word, service state, words and rate,
    // repair level, names flag, build.
    const char* names[] = {"header",  "settings",  "count",  "installed", "known",  "dependencies", "groups",
                           "foreign", "flag+byte", "patch",  "quad",      "cached", "archive",      "indexword",
                           "service", "counters",  "repair", "stale",     "build"};
    EXPECT_EQ(starts.size(), std::size(names) + 1);
    std::map<std::string, Bytes> rows;
    for (size_t i = 0; i + 1 < starts.size() && i < std::size(names); ++i)
        rows[names[i]] = Bytes(file.begin() + long(starts[i]), file.begin() + long(starts[i + 1]));
    auto split = [&rows](const char* whole, std::vector<std::pair<const char*, size_t>> parts) {
        const Bytes bytes = rows[whole];
        size_t at = 0;
        for (const auto& [name, size] : parts) {
            rows[name] = Bytes(bytes.begin() + long(at), bytes.begin() + long(at + size));
            at += size;
        }
        EXPECT_EQ(at, bytes.size()) << whole;
    };
    split("foreign", {{"author", 8}, {"datastore", 5}, {"log", 10}});
    split("flag+byte", {{"flag", 1}, {"byte", 1}});
    rows["indexword"] = U32(kIndexWord);
    return rows;
}

struct Row
{
    const char* name;
    std::function<bool(uint32_t)> holds;
};

// Which rows a file of each version holds, in file order.
const std::vector<Row>& RowTable()
{
    static const std::vector<Row> table = {
        {"header", [](uint32_t) { return true; }},
        {"settings", [](uint32_t v) { return v >= 55; }},
        {"count", [](uint32_t) { return true; }},
        {"installed", [](uint32_t) { return true; }},
        {"known", [](uint32_t v) { return v >= 26; }},
        {"dependencies", [](uint32_t) { return true; }},
        {"groups", [](uint32_t v) { return v >= 58; }},
        {"author", [](uint32_t) { return true; }},
        {"datastore", [](uint32_t v) { return v == 39 || v >= 43; }},
        {"log", [](uint32_t v) { return v >= 35; }},
        {"flag", [](uint32_t v) { return v >= 36; }},
        {"byte", [](uint32_t v) { return v >= 25; }},
        {"word30to40", [](uint32_t v) { return v >= 30 && v <= 40; }},
        {"patch", [](uint32_t v) { return v >= 41; }},
        {"quad", [](uint32_t v) { return v >= 31; }},
        {"settings", [](uint32_t v) { return v >= 27 && v <= 54; }},
        {"cached", [](uint32_t) { return true; }},
        {"archive", [](uint32_t) { return true; }},
        {"indexword", [](uint32_t) { return true; }}, // ignored up to 31
        {"service", [](uint32_t) { return true; }},
        {"counters", [](uint32_t) { return true; }},
        {"repair", [](uint32_t v) { return v >= 42; }},
        {"repairbyte", [](uint32_t v) { return v <= 41; }},
        {"stale", [](uint32_t v) { return v >= 59; }},
        {"build", [](uint32_t v) { return v >= 47; }},
    };
    return table;
}

Bytes Generate(std::map<std::string, Bytes> rows, uint32_t version)
{
    rows["word30to40"] = U32(0);
    rows["repairbyte"] = Bytes{uint8_t(rows["repair"][0] != 0 ? 1 : 0)};
    Bytes file;
    for (const Row& row : RowTable())
        if (row.holds(version)) {
            const Bytes& bytes = rows.at(row.name);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
    const uint32_t length = uint32_t(file.size());
    std::memcpy(file.data() + 4, &version, 4);
    std::memcpy(file.data() + 8, &length, 4);
    return file;
}

bool Load(AssetIndex& index, const Bytes& file)
{
    CXStreamDynamicBuffer stream;
    stream.Write(file.data(), file.size());
    stream.Seek(0, 0);
    return index.ReadDatabase(stream);
}

TEST(DatabaseVersions, EveryBoundaryVersionReadsItsOwnRows)
{
    std::map<std::string, Bytes> rows;
    {
        AssetIndex source;
        source.StartEmptySettings();
        source.SetSettingInt("developer", "max_backup_folders", 3);
        source.RaiseRepairLevel(100);
        source.SetLocalisedNamesStale(true);
        rows = CurrentRows(source);
    }
    ASSERT_FALSE(rows.empty());
    for (uint32_t version :
         {20u, 25u, 26u, 27u, 30u, 31u, 32u, 35u, 36u, 39u, 40u, 41u, 42u, 43u, 47u, 48u, 54u, 55u, 58u, 59u, 60u}) {
        AssetIndex index;
        index.StartEmptySettings();
        ASSERT_TRUE(Load(index, Generate(rows, version))) << "version " << version;
        EXPECT_EQ(index.GetSettingInt("developer", "max_backup_folders", 7), version >= 27 ? 3 : 7)
            << "version " << version;
        EXPECT_EQ(AssetDatabaseFile::ReservedWord(index), version >= 32 ? kIndexWord : 0u) << "version " << version;
        EXPECT_EQ(index.AreLocalisedNamesStale(), version >= 59) << "version " << version;
        // Every file carries the repair level; files before the build number
        // was stored also count as written by another build (at least 50).
        EXPECT_EQ(index.GetRepairLevel(), 100) << "version " << version;
    }
}

TEST(DatabaseVersions, TheRepairByteOfOldFilesAndTheMissingBuildRaiseTheLevel)
{
    std::map<std::string, Bytes> rows;
    {
        AssetIndex source;
        source.StartEmptySettings();
        rows = CurrentRows(source);
    }
    for (uint32_t version : {41u, 46u, 47u, 60u}) {
        AssetIndex index;
        index.StartEmptySettings();
        ASSERT_TRUE(Load(index, Generate(rows, version))) << version;
        EXPECT_EQ(index.GetRepairLevel(), version >= 47 ? 0 : 50) << version;
    }
}

TEST(DatabaseVersions, Version37AndAFileOfAnotherVersionsRowsAreRefused)
{
    std::map<std::string, Bytes> rows;
    {
        AssetIndex source;
        source.StartEmptySettings();
        rows = CurrentRows(source);
    }
    AssetIndex index;
    index.StartEmptySettings();
    EXPECT_FALSE(Load(index, Generate(rows, 37)));
    // Rows of version 40 labelled as 41: the reader expects a patch-notice
    // container where the reserved word stands.
    Bytes mislabelled = Generate(rows, 40);
    const uint32_t claimed = 41;
    std::memcpy(mislabelled.data() + 4, &claimed, 4);
    EXPECT_FALSE(Load(index, mislabelled));
}

} // namespace
