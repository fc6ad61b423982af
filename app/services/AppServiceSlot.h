#pragma once

#include <atomic>

// The slot of one service the shell calls upward: the implementation the
// program's composition root installed, or the interface's own defaults, which
// do the least the shell needs. Each providing subsystem has its own interface
// (derived as `class AppXService : public AppServiceSlot<AppXService>`), so a
// subsystem that lands overrides only its own calls.
template <class Service>
class AppServiceSlot
{
public:
    // The installed implementation, or the defaults when none is.
    static Service& Get()
    {
        Service* installed = Slot().load(std::memory_order_acquire);
        return installed ? *installed : Defaults();
    }
    // Not owned; null puts the defaults back. Main thread, before start-up.
    static void Install(Service* service) { Slot().store(service, std::memory_order_release); }

private:
    static std::atomic<Service*>& Slot()
    {
        static std::atomic<Service*> slot{nullptr};
        return slot;
    }
    static Service& Defaults()
    {
        static Service defaults;
        return defaults;
    }
};
