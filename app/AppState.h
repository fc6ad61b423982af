#pragma once

#include "text/CXString.h"

#include <atomic>
#include <cstdint>

class CXTCPServerDaemon;
struct HINSTANCE__;

// The process-wide values that start-up sets on the main thread before the
// threads that read them start, and the two flags any thread may set.
class AppState
{
public:
    static constexpr const char* kApplicationName = "Holvar/E2";
    static constexpr int32_t kBuildNumber = 76401;
    static constexpr float kVersion = 4.2f;

    static AppState& Get();

    HINSTANCE__* instance = nullptr;
    uint32_t mainThreadIndex = 0;
    uint32_t mainThreadId = 0;
    CXString programFolder;
    CXString resourceFolder;
    CXString userDataFolder;
    CXString settingsFile;
    // The local command endpoint, made last by start-up.
    CXTCPServerDaemon* commandEndpoint = nullptr;

    // Set with WM_QUIT posted; the message loop ends on it. Never cleared.
    bool IsQuitRequested() const { return m_quit.load(std::memory_order_acquire) != 0; }
    void SetQuitFlag() { m_quit.store(1, std::memory_order_release); }
    // Set as shutdown begins.
    bool IsShuttingDown() const { return m_shuttingDown.load(std::memory_order_acquire) != 0; }
    void SetShuttingDown() { m_shuttingDown.store(1, std::memory_order_release); }
    // Set by the start-up commands when their report had an error or could
    // not be written.
    bool IsStartupCommandFailed() const { return m_startupCommandFailed.load(std::memory_order_acquire) != 0; }
    void SetStartupCommandFailed() { m_startupCommandFailed.store(1, std::memory_order_release); }
    // For tests that run several loops in one process.
    void ResetFlags()
    {
        m_quit.store(0);
        m_shuttingDown.store(0);
        m_startupCommandFailed.store(0);
    }

private:
    std::atomic<uint8_t> m_startupCommandFailed{0};
    std::atomic<uint8_t> m_quit{0};
    std::atomic<uint8_t> m_shuttingDown{0};
};
