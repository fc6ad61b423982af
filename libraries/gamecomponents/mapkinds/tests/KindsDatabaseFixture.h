/*
 * Gives the kinds' tests one shared asset database and a short way to look specs up in it. Each
 * suite's set-up calls Ensure, and its tests then pass the KUID constants below to Find. The
 * database outlives single tests, so a test that needs a first load or a fresh failure must first
 * forget the asset or invalidate the resolution.
 */
#pragma once

#include "MapKindsTestSupport.h"
#include "SpecAssetDatabase.h"

#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"

#include <iterator>
#include <string>
#include <vector>

namespace kindstest {

// A new fixture asset needs its folder listed here, and a KUID constant below if tests are to name
// it.
inline const char* const kFixtureFolders[] = {"bulkgoods",  "crates", "coal",  "gravel",  "sand",        "parcels",
                                              "nocategory", "region", "route", "session", "lostsession", "bridge", "savegame",
                                              "oldcrossing", "oldturntable", "newcrossing", "brokencrossing",
                                              "tracksidegate", "signalgate", "levergate", "scriptedgate",
                                              "skinnedcrossing"};

// A real asset database with the kinds' fixture assets (tests/data) and a
// spec manager with every factory, once per test program.
class KindsDatabase
{
public:
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    static void Ensure()
    {
        const std::vector<std::string> folders(std::begin(kFixtureFolders), std::end(kFixtureFolders));
        vosktest::SpecAssetDatabase& database =
            vosktest::SpecAssetDatabase::Ensure(VOSK_MAPKINDS_FIXTURES, folders, [](SpecsManager& manager) {
                RegisterMapKindSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }
};

class KindsDatabaseTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { KindsDatabase::Ensure(); }

protected:
    // A null test accepts a spec of any kind. The reference stays empty when nothing suitable is
    // found, so check it before use.
    static SpecReference Find(const KUID& kuid, SpecTypeTest test)
    {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, test, false, false);
        return spec;
    }
    // Every test has a fixture object of its own, so the capture begins before the test's body and
    // is not shared.
    CapturedLog log;
};

inline constexpr KUID kBulkGoods{400, 501, 0};
inline constexpr KUID kCrates{400, 502, 0};
inline constexpr KUID kCoal{400, 511, 0};
inline constexpr KUID kGravel{400, 512, 0};
inline constexpr KUID kSand{400, 513, 0};
inline constexpr KUID kParcels{400, 514, 0};
// Installed, yet Find gives no spec for it: a product must name a category. The lost session below
// fails likewise, for want of its route.
inline constexpr KUID kNoCategory{400, 515, 0};
inline constexpr KUID kRoute{400, 601, 0};
inline constexpr KUID kRegion{400, 602, 0};
inline constexpr KUID kSession{400, 603, 0};
inline constexpr KUID kLostSession{400, 604, 0};
inline constexpr KUID kBridge{400, 605, 0};
inline constexpr KUID kOldCrossing{400, 921, 0};
inline constexpr KUID kOldTurntable{400, 922, 0};
inline constexpr KUID kNewCrossing{400, 923, 0};
inline constexpr KUID kBrokenCrossing{400, 924, 0};
inline constexpr KUID kTracksideGate{400, 925, 0};
inline constexpr KUID kSignalGate{400, 926, 0};
inline constexpr KUID kLeverGate{400, 927, 0};
inline constexpr KUID kScriptedGate{400, 928, 0};
// The sample level crossing's mesh and animation: its arms hang on bones ("b.arm0", "b.arm1").
inline constexpr KUID kSkinnedCrossing{400, 929, 0};

} // namespace kindstest
