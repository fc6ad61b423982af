/*
 * Supplies the marker handlers that DoInput recognises by address, and forwards its error texts to
 * one process-wide hook.
 */
#include "fsm/FSM.h"

#include <atomic>

namespace FSMMarkers {

namespace {
std::atomic<ReportHook> g_hook{nullptr};
} // namespace

bool ReturnTrue(void*, void*)
{
    return true;
}

bool DoNothingReturnFalse(void*, void*)
{
    return false;
}

void SetReportHook(ReportHook hook)
{
    g_hook.store(hook);
}

void Report(const char* text, int32_t state, int32_t input)
{
    // A single load serves test and call, so clearing the hook in between cannot cause a null
    // call.
    if (ReportHook hook = g_hook.load())
        hook(text, state, input);
}

} // namespace FSMMarkers
