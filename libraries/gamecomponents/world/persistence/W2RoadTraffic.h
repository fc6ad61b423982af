#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class TagContainer;
class W2WorldState;

// The road traffic a region brings.
class W2RoadTraffic : public W2ServiceSlot<W2RoadTraffic>
{
public:
    virtual ~W2RoadTraffic() = default;
    // regionConfig: the region asset's configuration.
    virtual void ApplyRegion(W2WorldState&, const TagContainer&, bool /*reloadCars*/) {}
};
