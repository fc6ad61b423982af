/*
 * Hands an exception text first to the observer, if one is set, and then to the current script
 * thread; the formatting variant joins the same path.
 */
#include "frame/GSORaise.h"

#include "interp/GSThread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<GSORaiseObserver> g_observer{nullptr};
}

void GSORaise(const char* text)
{
    if (GSORaiseObserver observer = g_observer.load())
        observer(text);
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

void GSORaisef(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GSORaise(text);
}

void GSOSetRaiseObserver(GSORaiseObserver observer)
{
    g_observer.store(observer);
}
