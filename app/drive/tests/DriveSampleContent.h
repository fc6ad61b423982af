#pragma once
// The sample content installed into the test program's asset database (once
// per program, as SampleContentInstalled does) with the spec factories of
// every kind the sample route places, the precache measuring meshes through
// a mesh object (as the program's, so animations count their frames), and
// the script system marked ready: the sample content has no script to wait
// for.

#include "MapObjectAssetSpec.h"
#include "MeshObjectPrecache.h"
#include "SampleContentDatabase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "persistence/TestTrackCourse.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/ResourceSpecs.h"
#include "specs/TrackMeshSpecs.h"

namespace vosktest {

inline bool SampleDriveContentInstalled()
{
    InstallMeshObjectPrecacheSubject();
    const bool installed = SampleContentInstalled([](SpecsManager& m) {
        // The texture kinds first, as the program registers them.
        RegisterResourceSpecFactories(m);
        RegisterVehicleSpecFactories(m);
        RegisterMapObjectSpecFactories(m);
        RegisterTrackMeshSpecFactories(m);
        // A course asset's spec with its sections, ahead of the table's plain one.
        RegisterTestTrackCourseFactory(m);
        RegisterMapKindSpecFactories(m);
        RegisterSpecFactories(m);
    });
    SignalScriptSystemReady(true);
    return installed;
}

} // namespace vosktest
