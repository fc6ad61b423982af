#pragma once
// Asset folders of a test program installed into a real asset database (a
// ThreeAssetDatabase without its three assets) with a spec manager whose
// factories the program's suites register. One per test program (the
// database, the index and the spec cache are process-wide): the first suite
// that asks makes it, and a later suite's folders and factories join it, so
// a suite finds what it asked for whichever ran before it in the process.
// Closed as the program's last round of tests ends: with
// --gtest_recreate_environments_when_repeating every round tears the test
// environments down, and the next round's suites would find it freed.
// The program links holvarkernel_specs.

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vosktest {

class SpecAssetDatabase
{
public:
    using RegisterFactories = std::function<void(SpecsManager&)>;

    // folders: below source. A folder (by source and name) is installed once,
    // a registration (by the callable it is) run once; a later one's
    // factories join the earlier ones', each kind looked up first in the
    // factories some registration put ahead of others of that kind.
    static SpecAssetDatabase& Ensure(const std::string& source, const std::vector<std::string>& folders,
                                     const RegisterFactories& registerFactories)
    {
        static SpecAssetDatabase* made = [] {
            auto* d = new SpecAssetDatabase();
            ::testing::UnitTest::GetInstance()->listeners().Append(new Closer(d));
            return d;
        }();
        made->Register(registerFactories);
        made->Install(source, folders);
        return *made;
    }
    // Open, and every folder asked for so far installed.
    bool Ready() const { return m_ready; }

    // The asset as a new process meets it: the next look-up makes a new spec
    // (holders keep theirs) and finds no soup stored for it. A test of what
    // an asset's first load does starts with this, since the database outlives
    // the program's earlier tests and rounds (--gtest_repeat).
    static void ForgetAsset(const KUID& kuid)
    {
        if (SpecsManager* manager = SpecsManager::Get())
            manager->UncacheKUID(kuid);
        AssetIndex::Global().ForgetCachedAssetData(kuid);
    }

private:
    class Closer : public ::testing::EmptyTestEventListener
    {
    public:
        explicit Closer(SpecAssetDatabase* d) : m_d(d) {}
        void OnTestProgramEnd(const ::testing::UnitTest&) override
        {
            delete m_d;
            m_d = nullptr;
        }

    private:
        SpecAssetDatabase* m_d;
    };

    SpecAssetDatabase() : m_manager(std::make_unique<SpecsManager>())
    {
        m_ready = m_database.Ready();
        // An install retries the failed loads, as the program's database notice does.
        FixtureInstalledNotice() = [] {
            if (SpecsManager* manager = SpecsManager::Get())
                manager->OnDatabaseChange(SpecsManager::kRetryFailedLoadsMask);
        };
    }

    // The same registration is the same callable: one lambda, or one function.
    static std::pair<std::type_index, void (*)(SpecsManager&)> Identity(const RegisterFactories& registration)
    {
        using Function = void (*)(SpecsManager&);
        const Function* function = registration.target<Function>();
        return {std::type_index(registration.target_type()), function ? *function : nullptr};
    }

    void Register(const RegisterFactories& registration)
    {
        if (!registration || !m_registered.insert(Identity(registration)).second)
            return;
        const std::vector<MWSpecFactory*> before = m_manager->GetFactories();
        registration(*m_manager);
        const std::vector<MWSpecFactory*> after = m_manager->GetFactories();
        std::vector<MWSpecFactory*> order = before;
        // Registration appends: the new ones are after the earlier ones.
        for (size_t i = before.size(); i < after.size(); ++i)
            Place(order, after, before.size(), i);
        if (!m_manager->OrderFactories(order)) {
            ADD_FAILURE() << "the spec factories could not be merged";
            m_ready = false;
        }
    }
    // A new factory goes just after its registration's previous one of its
    // kind; the first of a kind that its registration puts ahead of another
    // goes ahead of every placed factory of that kind; a registration's only
    // one of a kind goes behind them, as the manager's own order has it. One
    // of the same class already placed from there on stays in front, the
    // newcomer just behind it, unused.
    static void Place(std::vector<MWSpecFactory*>& order, const std::vector<MWSpecFactory*>& after,
                      size_t firstNew, size_t i)
    {
        MWSpecFactory* factory = after[i];
        const auto sameKind = [&](const MWSpecFactory* other) { return other->GetKindName() == factory->GetKindName(); };
        const auto sameClass = [&](const MWSpecFactory* other) {
            return sameKind(other) && typeid(*other) == typeid(*factory);
        };
        auto at = order.end();
        bool previous = false;
        for (size_t j = i; j-- > firstNew;)
            if (sameKind(after[j])) {
                at = std::find(order.begin(), order.end(), after[j]) + 1;
                previous = true;
                break;
            }
        if (!previous && std::any_of(after.begin() + long(i) + 1, after.end(), sameKind))
            at = std::find_if(order.begin(), order.end(), sameKind);
        const auto twin = std::find_if(at, order.end(), sameClass);
        if (twin != order.end())
            at = twin + 1;
        order.insert(at, factory);
    }

    void Install(const std::string& source, const std::vector<std::string>& folders)
    {
        bool added = false;
        for (const std::string& folder : folders) {
            if (!m_installed.insert(source + "/" + folder).second)
                continue;
            // An asset another source installed already is there: the first stays.
            const KUID kuid = ReadFixtureKUID(source + "/" + folder);
            if (!kuid.IsNull() && AssetIndex::Global().LockRecord(kuid, false))
                continue;
            // Two sources may hold a folder of one name: each copy its own.
            const std::string copy = m_database.Source() + "/" + std::to_string(m_installed.size()) + "/" + folder;
            std::error_code error;
            std::filesystem::create_directories(copy, error);
            std::filesystem::copy(source + "/" + folder, copy,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing,
                                  error);
            if (error || InstallFixtureFolder(copy).IsNull()) {
                ADD_FAILURE() << "could not install " << folder;
                m_ready = false;
            }
            added = true;
        }
        // Look-ups that failed before the assets were there are tried again.
        if (added)
            KOBInvalidateSpecResolution();
    }

    ~SpecAssetDatabase()
    {
        FixtureInstalledNotice() = nullptr;
        m_manager->Clear();
    }

    ThreeAssetDatabase m_database{false};
    std::unique_ptr<SpecsManager> m_manager;
    std::set<std::pair<std::type_index, void (*)(SpecsManager&)>> m_registered;
    std::set<std::string> m_installed;
    bool m_ready = false;
};

} // namespace vosktest
