#pragma once

#include <cstddef>

namespace GSRuntime {
class GSClass;
}

// The natives of the script class "MapObject", registered once with the
// script machine by their signature texts. They run on the placed object
// whose script calls them (the map-object base its kinds stand on): its
// display name, its position (set at a height kept as an offset above where
// the placement puts it, or moved in its own frame) and its orientation. The
// particle-emitter natives are there to link and do nothing (emitters switch
// through "pfx" messages). Its product queues, the events of its sound script
// and the driver seated in it come from the object's kind and its world. The
// installed class declares every one: they are registered before it links.
class MapObjectNatives
{
public:
    static constexpr size_t kNativeCount = 32;

    static void RegisterNatives();
    static size_t CountRegistered();
    // The script class "WorldCoordinate" new positions are made of (the
    // script start-up's, unless set).
    static void SetWorldCoordinateClass(GSRuntime::GSClass* cls);
};
