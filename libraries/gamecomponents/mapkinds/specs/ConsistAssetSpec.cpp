/*
 * Fills a consist's vehicle list from the children of "consist-list", in their order, entirely in
 * the constructor. A missing list adds nothing, and children that are null or lack a "car-kuid"
 * are dropped, so a vehicle's index may be lower than its child's.
 */
#include "specs/ConsistAssetSpec.h"

#include "containers/TagContainer.h"

ConsistAssetSpec::ConsistAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : ConsistSpec(kuid, accessor, config)
{
    const TagContainer list = config.GetSoup(TagContainer::MakeTagName("consist-list"));
    for (uint64_t i = 0, n = list.IsNull() ? 0 : list.GetTagCount(); i < n; ++i) {
        const TagContainer car = list.GetSoupAt(i);
        if (car.IsNull())
            continue;
        Vehicle v;
        v.vehicle = car.GetAsKUID(TagContainer::MakeTagName("car-kuid"), KUID::Null());
        if (v.vehicle.IsNull())
            continue;
        const int32_t number = car.GetInt(TagContainer::MakeTagName("car-num"), 0);
        // 0 stands for no number, so the running number keeps its default and does not become "0".
        if (number != 0)
            v.runningNumber = std::to_string(number);
        v.reversed = car.GetInt(TagContainer::MakeTagName("car-dir"), 0) != 0;
        m_vehicles.push_back(v);
    }
}
