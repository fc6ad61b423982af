#include "world/TestTrackCourseMarks.h"

#include "MapObject.h"
#include "Objects.h"
#include "trackside/MOTrackside.h"

#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"

#include <memory>

namespace TestTrackCourseMarks {

TestTrackMarkPlacer For(W2WorldState& world)
{
    // The asset's spec is looked up once a course, at its first mark.
    auto spec = std::make_shared<SpecReference>();
    auto looked = std::make_shared<bool>(false);
    return [&world, spec, looked](const Trackpos& at, const std::string& name) {
        Objects* objects = Objects::Find(&world);
        if (!objects)
            return;
        if (!*looked) {
            *looked = true;
            KUID kuid = MOTrackside::kLegacyTrackMarkSpec;
            KOBGetSpecFromAsset(*spec, nullptr, kuid, nullptr, false, false);
            if (!*spec)
                Zel::LogWarning("TestTrackCourseMarks::For> no track-mark asset %s: the course has no marks",
                                MOTrackside::kLegacyTrackMarkSpec.ToString().TextOrEmpty());
        }
        if (!*spec)
            return;
        MapKindBase* mark = objects->CreateTrackMark(*spec, at, 0, kWorldNoId);
        if (!mark) {
            Zel::LogWarning("TestTrackCourseMarks::For> %s was not placed", name.c_str());
            return;
        }
        mark->SetName(name);
        mark->SetScriptName(name);
        mark->SetFlagBit(kClearedFlagBit, false);
        // Scripts find it by that name now, not at the next script step: it
        // joins the world's script router (a world without scripts leaves it unrouted).
        mark->StartKindScript();
    };
}

void ClearObjects(W2WorldState& world)
{
    if (Objects* objects = Objects::Find(&world))
        objects->DeleteByCategory(0);
}

} // namespace TestTrackCourseMarks
