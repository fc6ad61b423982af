#include "startup/CXKernelModuleInit.h"

#include "system/CXAtExit.h"
#include "sync/ThreadSlotRegistry.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPStringPool.h"
#include "system/ZelProcessorInfo.h"
#include "threads/ZelThread.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag g_once;
std::atomic<bool> g_done{false};

// Threads that a time-out left running may still log or intern names while
// the process exits: nothing they can reach is freed here, the log's sink is
// only flushed.
void Teardown()
{
    Zel::LogFlushSink();
}

void Init()
{
    // The character-type locale stays "C": kernel text is UTF-8 with ASCII
    // case folding, and the environment's locale would make the C library's
    // conversions differ from machine to machine.
    const Zel::ProcessorInfo& processor = Zel::EnsureProcessorInfo();
    Zel::SetUsePopcount(processor.features[Zel::ProcessorFeaturePOPCNT] == 1);
    CXEngineBaseInit();
    CXAtExit(Teardown);
    g_done.store(true);
}

} // namespace

void CXKernelModuleInit()
{
    std::call_once(g_once, Init);
}

bool CXKernelModuleInitDone()
{
    return g_done.load();
}

void CXEngineBaseInit()
{
    Zel::InitThreadRoles();
    Zel::PStringPool::CreateGlobal();
    ThreadSlotRegistry::Get();
}
