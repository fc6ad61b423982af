#include "system/CXAtExit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct ExitList
{
    std::mutex lock;
    CXAtExitFunction functions[kCXAtExitCapacity];
    uint32_t count = 0;
};

ExitList& List()
{
    // Never destroyed: handlers run from exit processing, after statics may
    // have gone.
    static ExitList* list = new ExitList;
    return *list;
}

struct Registration
{
    Registration() { std::atexit(CXRunExitHandlers); }
};

const Registration g_registration;

} // namespace

void CXAtExit(CXAtExitFunction function)
{
    ExitList& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    if (list.count == kCXAtExitCapacity) {
        std::fputs("CXAtExit> more than 1024 exit handlers\n", stderr);
        std::abort();
    }
    list.functions[list.count++] = function;
}

void CXRunExitHandlers()
{
    ExitList& list = List();
    for (;;) {
        CXAtExitFunction function;
        {
            std::lock_guard<std::mutex> guard(list.lock);
            if (list.count == 0)
                return;
            function = list.functions[--list.count];
        }
        // Outside the lock: a handler may register another.
        if (function)
            function();
    }
}

uint32_t CXAtExitCount()
{
    ExitList& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.count;
}
