#include "system/VoskLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<VoskLog::Sink> g_sink{&VoskLog::StandardErrorSink};

} // namespace

void VoskLog::StandardErrorSink(int32_t, const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

void VoskLog::LogToCurrent(int32_t level, const char* text)
{
    if (text == nullptr)
        text = "";
    Sink sink = g_sink.load(std::memory_order_acquire);
    const size_t length = strnlen(text, kMaxTextLength + 1);
    if (length <= kMaxTextLength) {
        sink(level, text);
        return;
    }
    std::string cut(text, kMaxTextLength);
    sink(level, cut.c_str());
}

VoskLog::Sink VoskLog::SetSink(Sink sink)
{
    if (sink == nullptr)
        sink = &VoskLog::StandardErrorSink;
    return g_sink.exchange(sink, std::memory_order_acq_rel);
}
