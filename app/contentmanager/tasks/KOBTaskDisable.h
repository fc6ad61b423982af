#pragma once

#include "kuid/KUID.h"
#include "tasks/KOBTask.h"

#include <cstdint>
#include <vector>

// Enables or disables a list of assets: each asset installed locally gets
// its enabled bit set or cleared and a line saying its state as read back;
// any other asset is an error and stays as it was. The bar ends at 60 %.
class KOBTaskDisable : public KOBTaskThread
{
public:
    static constexpr int32_t kDisable = 0;
    static constexpr int32_t kEnable = 1;

    KOBTaskDisable(std::vector<KUID> assets, int32_t mode);
    void Run() override;

private:
    std::vector<KUID> m_assets;
    int32_t m_mode;
};

// Runs one command line of the command-line utility against the asset
// database, with the task as the command's log; every engine log line of
// the job's thread is copied there too.
class KOBTaskCommandLine : public KOBTaskThread
{
public:
    explicit KOBTaskCommandLine(const CXString& line);
    void Run() override;

private:
    CXString m_line;
};
