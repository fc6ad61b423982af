#pragma once

#include "MapKindsTestSupport.h"
#include "ThreeAssetFixture.h"

#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"

#include <filesystem>
#include <memory>

namespace kindstest {

inline const char* const kFixtureFolders[] = {"bulkgoods",  "crates", "coal",  "gravel",  "sand",        "parcels",
                                              "nocategory", "region", "route", "session", "lostsession", "bridge", "savegame"};

// A real asset database with the kinds' fixture assets (tests/data) and a
// spec manager with every factory. Made by the first suite that needs it and
// kept for the program (the database and the spec cache are process-wide),
// then closed by the program's test environment.
class KindsDatabase
{
public:
    static void Ensure()
    {
        static KindsDatabase* made = [] {
            auto* d = new KindsDatabase;
            ::testing::AddGlobalTestEnvironment(new Closer(d));
            return d;
        }();
        ASSERT_TRUE(made->m_database.Ready());
    }

private:
    class Closer : public ::testing::Environment
    {
    public:
        explicit Closer(KindsDatabase* d) : m_d(d) {}
        void TearDown() override { delete m_d; }

    private:
        KindsDatabase* m_d;
    };

    KindsDatabase()
    {
        m_manager = std::make_unique<SpecsManager>();
        RegisterMapKindSpecFactories(*m_manager);
        RegisterSpecFactories(*m_manager);
        for (const char* folder : kFixtureFolders) {
            const std::string copy = m_database.Source() + "/" + folder;
            std::filesystem::create_directories(copy);
            std::filesystem::copy(std::string(VOSK_MAPKINDS_FIXTURES) + "/" + folder, copy,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            EXPECT_FALSE(vosktest::InstallFixtureFolder(copy).IsNull()) << folder;
        }
        // Look-ups that failed before the assets were there are tried again.
        KOBInvalidateSpecResolution();
    }
    ~KindsDatabase() { m_manager->Clear(); }

    vosktest::ThreeAssetDatabase m_database{false};
    std::unique_ptr<SpecsManager> m_manager;
};

class KindsDatabaseTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { KindsDatabase::Ensure(); }

protected:
    static SpecReference Find(const KUID& kuid, SpecTypeTest test)
    {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, test, false, false);
        return spec;
    }
    CapturedLog log;
};

inline constexpr KUID kBulkGoods{400, 501, 0};
inline constexpr KUID kCrates{400, 502, 0};
inline constexpr KUID kCoal{400, 511, 0};
inline constexpr KUID kGravel{400, 512, 0};
inline constexpr KUID kSand{400, 513, 0};
inline constexpr KUID kParcels{400, 514, 0};
inline constexpr KUID kNoCategory{400, 515, 0};
inline constexpr KUID kRoute{400, 601, 0};
inline constexpr KUID kRegion{400, 602, 0};
inline constexpr KUID kSession{400, 603, 0};
inline constexpr KUID kLostSession{400, 604, 0};
inline constexpr KUID kBridge{400, 605, 0};

} // namespace kindstest
