#pragma once

#include <memory>
#include <mutex>

#include "sync/ZelSyncObject.h"

namespace Zel {

// A re-entrant in-process lock without a waitable handle. Lock(-1) enters and
// blocks; any other time-out only tries to enter.
class CriticalSection : public SyncObject
{
public:
    // The name is for readers of the code and the debugger; it changes nothing.
    explicit CriticalSection(const char* name = nullptr);
    ~CriticalSection() override;

    bool Lock(int32_t timeoutMs) override;
    bool Unlock() override;

private:
    std::unique_ptr<std::recursive_mutex> m_section;
};

} // namespace Zel
