#pragma once

#include <cstdint>

namespace GSRuntime {

class GSContext;
class GSThread;

// What one OS thread knows of the scripts it runs: nested runs share the budget.
struct GSThreadRecord
{
    uint64_t budget = 0;
    GSContext* currentContext = nullptr;
    int64_t runDepth = 0;
    GSThread* currentThread = nullptr;
    uint64_t totalExecuted = 0;
};

extern thread_local GSThreadRecord g_threadRecord;
bool GSThreadHooked();
bool GSNativeTraceOn();
void GSCallLineHook(GSThread* thread, uint64_t* frame, int32_t line);
void GSCallTraceHook(GSThread* thread, uint64_t* frame, int32_t line, const char* text);

} // namespace GSRuntime
