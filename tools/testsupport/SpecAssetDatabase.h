#pragma once
// Asset folders of a test program installed into a real asset database (a
// ThreeAssetDatabase without its three assets) with a spec manager whose
// factories the program registers. Made once per test program by the first
// suite that asks (the database, the index and the spec cache are
// process-wide) and closed by the program's test environment at its end.
// The program links holvarkernel_specs.

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include "manager/KOBSpecLookup.h"
#include "manager/SpecsManager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vosktest {

class SpecAssetDatabase
{
public:
    using RegisterFactories = std::function<void(SpecsManager&)>;

    // folders: below source; every call after the first returns the first's database.
    static SpecAssetDatabase& Ensure(const std::string& source, const std::vector<std::string>& folders,
                                     const RegisterFactories& registerFactories)
    {
        static SpecAssetDatabase* made = [&] {
            auto* d = new SpecAssetDatabase(source, folders, registerFactories);
            ::testing::AddGlobalTestEnvironment(new Closer(d));
            return d;
        }();
        return *made;
    }
    bool Ready() const { return m_ready; }

private:
    class Closer : public ::testing::Environment
    {
    public:
        explicit Closer(SpecAssetDatabase* d) : m_d(d) {}
        void TearDown() override { delete m_d; }

    private:
        SpecAssetDatabase* m_d;
    };

    SpecAssetDatabase(const std::string& source, const std::vector<std::string>& folders,
                      const RegisterFactories& registerFactories)
    {
        m_manager = std::make_unique<SpecsManager>();
        registerFactories(*m_manager);
        m_ready = m_database.Ready();
        for (const std::string& folder : folders) {
            const std::string copy = m_database.Source() + "/" + folder;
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
        }
        // Look-ups that failed before the assets were there are tried again.
        KOBInvalidateSpecResolution();
    }
    ~SpecAssetDatabase() { m_manager->Clear(); }

    ThreeAssetDatabase m_database{false};
    std::unique_ptr<SpecsManager> m_manager;
    bool m_ready = false;
};

} // namespace vosktest
