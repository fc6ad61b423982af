/*
 * Builds a database file of made-up asset records and hands out its path. The first call to
 * DatabaseBenchPath fills an AssetIndex with records put together from the word lists and writes
 * it out; later calls just return the path. That function is inline, so all source files of one
 * program share the same file. Call it before timing starts, since the first call does all the
 * work.
 */
#pragma once

// The 100,000-record "assets.hdx" the database benchmarks open, made once per
// process in a temporary folder that goes at exit.

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

#include "TestSupport.h"

#include <iterator>
#include <random>
#include <string>

namespace dbbench {

// Texts vary from record to record as installed content does: most
// keyword lists, names, descriptions and paths are each their own, drawn from
// a fixed seed so every run opens the same file.
inline const char* const kWords[] = {"steam",    "diesel",  "electric",  "red",     "green",   "blue",     "heavy",
                                     "light",    "freight", "passenger", "express", "branch",  "mainline", "coal",
                                     "tank",     "tender",  "shunter",   "station", "bridge",  "tunnel",   "signal",
                                     "platform", "yard",    "depot",     "rural",   "urban",   "winter",   "summer",
                                     "era1930",  "era1960", "era1990",   "modern",  "vintage", "narrow",   "standard",
                                     "hopper",   "boxcar",  "flatcar",   "caboose", "brake",   "coach",    "sleeper"};
// Semicolons separate several codes within one entry, as in the region and era lists below and the
// keywords built later.
inline const char* const kKinds[] = {"TR;TV;LOCO", "TR;TV", "SC", "TK", "SC;BLD", "SP", "EN", "MC"};
inline const char* const kRegions[] = {"", "UK", "US;CA", "DE;AT;CH", "AU", "FR;BE", "JP"};
inline const char* const kEras[] = {"", "1930s", "1950s;1960s", "1970s;1980s;1990s", "2000s"};
inline const char* const kFolders[] = {"locomotives", "rolling stock", "scenery", "track", "buildings", "splines"};

inline const std::string& DatabaseBenchPath()
{
    // Removed at exit with the file in it.
    static vosktest::TempFolder temp("vosk-hdx-bench");
    static const std::string path = [] {
        const std::string file = temp / "assets.hdx";
        AssetIndex index;
        index.StartEmptySettings();
        std::mt19937 random(0x4dc);
        // Gives 0 to n - 1, so n must not be 0. Every call advances the one generator: adding,
        // removing or moving a pick changes the texts drawn after it, and so the file being
        // measured.
        auto pick = [&random](uint32_t n) { return uint32_t(random() % n); };
        constexpr uint32_t wordCount = uint32_t(std::size(kWords));
        for (int32_t i = 0; i < 100000; ++i) {
            // The content id alone makes each KUID unique. For i = 100 the user id is 1003, and
            // the local path below ends in the same pair, "kuid 1003 100".
            AssetIndexRec record(KUID(1000 + i % 97, i, 0));
            std::string keywords;
            // One to six words, each drawn independently, so a keyword may occur twice in a list.
            const uint32_t words = 1 + pick(6);
            for (uint32_t w = 0; w < words; ++w) {
                if (w)
                    keywords += ';';
                keywords += kWords[pick(wordCount)];
            }
            record.name = CXString::Format("%s %s %d", kWords[pick(wordCount)], kWords[pick(wordCount)], i);
            record.description =
                Zel::String(CXString::Format("A %s %s for %s service, built %d.", kWords[pick(wordCount)],
                                             kWords[pick(wordCount)], kWords[pick(wordCount)], 1900 + int(pick(120)))
                                .Text());
            record.kindCodes = CXString(kKinds[pick(uint32_t(std::size(kKinds)))]);
            record.keywords = CXString(keywords.c_str());
            record.regionList = CXString(kRegions[pick(uint32_t(std::size(kRegions)))]);
            record.eraList = CXString(kEras[pick(uint32_t(std::size(kEras)))]);
            record.localPath = Zel::String(
                CXString::Format("local/%s/kuid %d %d", kFolders[pick(uint32_t(std::size(kFolders)))], 1000 + i % 97, i)
                    .Text());
            record.installTime = 1700000000u + uint64_t(i);
            index.AddOrMergeRecord(record, nullptr);
        }
        // Written once all records are in; the index itself goes when this lambda returns, leaving
        // just the file and its path.
        index.WriteDatabaseFile(CXString(file.c_str()));
        return file;
    }();
    return path;
}

} // namespace dbbench
