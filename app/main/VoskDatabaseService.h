#pragma once

#include "services/AppDatabaseService.h"

#include <memory>

class CXThread;
class SpecsManager;

// The asset database as the shell opens, flushes and closes it, with a
// thread that runs the database's idle step once a second while it is open
// (background writes, change reports) until the shell's housekeeping does.
// The spec manager lives while the database is open.
class VoskDatabaseService final : public AppDatabaseService
{
public:
    VoskDatabaseService();
    ~VoskDatabaseService() override;

    void SetupDatabaseFolders() override;
    bool OpenAssetDatabase(const AppDatabaseOpenParams& parameters) override;
    void FlushAssetDatabase(bool closing) override;
    void CloseAssetDatabase() override;

private:
    std::unique_ptr<CXThread> m_idle;
    std::unique_ptr<SpecsManager> m_specs;
};
