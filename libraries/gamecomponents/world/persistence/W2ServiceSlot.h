#pragma once

#include <atomic>

// The installation point of one narrow service: Get answers the installed
// implementation, or a default instance of the service itself, whose
// operations do the least a world needs (usually nothing). An implementation
// must outlive every world made while it is installed.
template <typename Service>
class W2ServiceSlot
{
public:
    // Null uninstalls.
    static void Install(Service* service) { Slot().store(service); }
    static Service& Get()
    {
        // Never destroyed: a world's thread may still step while the
        // program's statics go at exit.
        static Service* const defaults = new Service();
        Service* service = Slot().load();
        return service ? *service : *defaults;
    }
    static bool IsInstalled() { return Slot().load() != nullptr; }

private:
    static std::atomic<Service*>& Slot()
    {
        static std::atomic<Service*> slot{nullptr};
        return slot;
    }
};
