#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>

// How a world shows one asset for the asset preview: which kind of stage its
// spec asks for, how much preview track it stands on and where it is placed.
// The kinds are tried in this order; the first that matches wins.
enum class W2PreviewKind : uint8_t
{
    None,
    Consist,
    Vehicle,
    Trackside,
    MapObject,
    Track,
    GroundTexture,
    Mesh,
};

struct W2PreviewPlan
{
    static constexpr KUID kDefaultTrack{401543, 3122, 0};
    static constexpr KUID kAlternativeTrack{30501, 1001, 0};
    static constexpr KUID kDefaultGroundTexture{-1, 710, 0};

    W2PreviewKind kind = W2PreviewKind::None;
    // Preview track: its spec (the asset itself for a track), its length,
    // and the distance along it where the train or object stands.
    bool hasTrack = false;
    KUID track;
    float trackLength = 0.0f;
    float placeAt = 0.0f;

    // The preview centre: cell (0, 0) at (360, 360, 0).
    static WorldCoordinate Centre() { return WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true); }

    // vehicles: a consist's vehicle count; bridge: a track asset that is a
    // bridge; alternative: the preview widget asks for the alternative track
    // and that asset is there.
    static W2PreviewPlan For(W2PreviewKind kind, const KUID& asset, int32_t vehicles, bool bridge, bool alternative);
};
