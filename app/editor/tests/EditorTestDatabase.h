#pragma once
// The sample content this test program edits and previews, installed once
// into a real asset database with the program's spec factories; its textures
// are compiled on the way in, so previews read their colours.

#include "MapObjectAssetSpec.h"
#include "SpecAssetDatabase.h"
#include "copying/KOBOperationServices.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUID.h"
#include "objects/MapKindSpecFactories.h"
#include "spec/MeshObjectAssetSpec.h"
#include "specs/ResourceSpecs.h"
#include "specs/TrackMeshSpecs.h"
#include "textures/KOBTextureOperationServices.h"

namespace editortest
{

inline constexpr KUID kSampleRoute{-1, 990011, 127};
inline constexpr KUID kGrass{-1, 990008, 127};
inline constexpr KUID kGravel{-1, 990009, 127};
inline constexpr KUID kHut{-1, 990014, 127};
inline constexpr KUID kTrack{-1, 990010, 127};
inline constexpr KUID kTree{-1, 990015, 127};
inline constexpr KUID kRoad{-1, 990019, 127};
inline constexpr KUID kSignal{-1, 990016, 127};
// The sample's track mark (the route's halt by the platform, the test-track courses' marks).
inline constexpr KUID kTrackMark{-1, 6131, 127};
// The sample's soft round ground brush (kind "groundbrush").
inline constexpr KUID kSoftBrush{-1, 990068, 127};
// A second track asset, of no stretch of the sample route.
inline constexpr KUID kDefaultTrack{523, 1124, 0};

inline bool SampleInstalled()
{
    static const bool ready = [] {
        static KOBTextureOperationServices tools; // kept for the program's run, as the database is
        KOBOperationServices::Install(&tools);
        return vosktest::SpecAssetDatabase::Ensure(VOSK_SOURCE_DIR "/data/sample",
                                                   {"sample-route", "sample-session", "ground-grass", "ground-gravel",
                                                    "scenery-hut", "scenery-tree", "track", "road", "road-car", "signal",
                                                    "junction-lever", "default-track", "world-origin", "level-crossing",
                                                    "turntable", "ground-brush-soft", "track-mark",
                                                    // The signals' lamps' built-in corona textures.
                                                    "coronas"},
                                                   [](SpecsManager& m) {
                                                       // As the program registers them: the texture kinds'
                                                       // specs with their resources ahead of the table's own.
                                                       RegisterResourceSpecFactories(m);
                                                       RegisterMapObjectSpecFactories(m);
                                                       // Mesh assets (the render plug-in test's).
                                                       RegisterMeshObjectSpecFactories(m);
                                                       RegisterMapKindSpecFactories(m);
                                                       RegisterSpecFactories(m);
                                                       RegisterTrackMeshSpecFactories(m);
                                                   })
            .Ready();
    }();
    return ready;
}

} // namespace editortest
