/*
 * Turns a preview kind into a stage plan: which track to lay, how long it is and where along it
 * the subject stands. Kinds without a case keep the struct's defaults, so they get no track.
 */
#include "persistence/W2PreviewScene.h"

W2PreviewPlan W2PreviewPlan::For(W2PreviewKind kind, const KUID& asset, int32_t vehicles, bool bridge, bool alternative)
{
    W2PreviewPlan plan;
    plan.kind = kind;
    switch (kind) {
    case W2PreviewKind::Consist: {
        const float n = float(vehicles > 0 ? vehicles : 0);
        plan.hasTrack = true;
        plan.track = kDefaultTrack;
        // Three vehicles give a track of 350 with the train at 150; a negative count is treated as
        // 0.
        plan.trackLength = n * 50.0f + 200.0f;
        plan.placeAt = n * 50.0f;
        break;
    }
    case W2PreviewKind::Vehicle:
        plan.hasTrack = true;
        plan.track = alternative ? kAlternativeTrack : kDefaultTrack;
        plan.trackLength = 200.0f;
        plan.placeAt = 100.0f;
        break;
    case W2PreviewKind::Trackside:
        plan.hasTrack = true;
        plan.track = kDefaultTrack;
        plan.trackLength = 50.0f;
        plan.placeAt = 25.0f;
        break;
    case W2PreviewKind::Track:
        plan.hasTrack = true;
        plan.track = asset;
        plan.trackLength = bridge ? 100.0f : 10.0f;
        break;
    default:
        break;
    }
    return plan;
}
