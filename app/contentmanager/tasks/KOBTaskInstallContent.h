#pragma once

#include "tasks/KOBTask.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

class ContentInstallServices;

// Installs content given as paths: asset folders (a folder holding
// "config.txt" or "config.chump"), content packages (".cdp", ".cdp2"),
// asset archives (".cmpa") and folders that hold any of these at any depth.
// Asset folders install on the worker pool, at most eight at a time;
// packages and archives one after another on the task's thread. The batch is
// one entry of the operation log. Unsupported files are warnings (files
// whose names begin with "." are skipped silently); low disk space, tested
// only once an error was logged, stops the batch.
class KOBTaskInstallContent : public KOBTaskThread
{
public:
    struct PathLess
    {
        bool operator()(const CXString& a, const CXString& b) const { return a.View() < b.View(); }
    };
    using PathSet = std::set<CXString, PathLess>;

    static constexpr int32_t kInstallOption = 2;

    KOBTaskInstallContent(const PathSet& paths, bool install);
    KOBTaskInstallContent(const PathSet& paths, bool install, ContentInstallServices& services);

    void Run() override;
    // The installable items found at the path (recorded in the lists below).
    int32_t ClassifyPath(const CXString& path);

    const std::vector<CXString>& Folders() const { return m_folders; }
    const std::vector<CXString>& Packages() const { return m_packages; }
    const std::vector<CXString>& Archives() const { return m_archives; }
    int32_t SuccessCount() const { return m_successCount.load(); }

private:
    void Log(int32_t level, const char* key, const CXString& path);

    ContentInstallServices& m_services;
    PathSet m_paths;
    std::vector<CXString> m_folders;
    std::vector<CXString> m_packages;
    std::vector<CXString> m_archives;
    std::atomic<int32_t> m_successCount{0};
    bool m_install;
};
