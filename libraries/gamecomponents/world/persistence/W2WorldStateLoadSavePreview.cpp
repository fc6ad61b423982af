// Asset previews: a world used as the stage for one asset. The steps and what
// was placed are kept here; the members that place things are reached
// through W2PreviewServices.

#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"

namespace W2PreviewScene {

// The preview centre moved along y and z, as a normalised coordinate.
WorldCoordinate AlongY(float dy, float dz)
{
    // The offsets can carry y or z out of the normal range, so the flag is cleared before
    // Normalise() brings the coordinate back into form.
    WorldCoordinate at = W2WorldStateLoadSave::PreviewCentre();
    at.y += dy;
    at.z += dz;
    at.normalised = false;
    at.Normalise();
    return at;
}

} // namespace W2PreviewScene

// Returns null when no state exists and create is false. Once made, the state stays in m_preview,
// which owns it, and later previews reuse it.
W2PreviewState* W2WorldStateLoadSave::GetPreviewState(bool create)
{
    if (!m_preview && create)
        m_preview = std::make_unique<W2PreviewState>();
    return m_preview.get();
}

// Clears the last preview, then stages the asset according to its kind. When the spec is not found
// the stage stays empty: ground building is suspended and previewedSpec is left null.
void W2WorldStateLoadSave::LoadObjectPreview(const KUID& asset)
{
    using Kind = W2PreviewServices::Kind;
    W2PreviewServices& services = W2PreviewServices::Get();
    services.EnsureDefaultRouteLayer(m_world);
    // This must come before anything new is placed, because the state has room for one id of each
    // sort and a new id would overwrite the one needed for deletion.
    ClearPreview();
    W2PreviewState& state = *GetPreviewState(true);
    const SpecReference spec = W2AssetServices::Get().GetSpec(asset, nullptr);
    if (spec) {
        m_world.SetFocusCoordinate(PreviewCentre());
        const SpecReference track = services.GetSplineSpec(kPreviewTrack);
        const SpecReference alternative = services.GetSplineSpec(kAlternativePreviewTrack);
        const Kind kind = services.GetKind(spec);
        switch (kind) {
        case Kind::Consist: {
            // The track grows with the train: 4 vehicles give 4 * 50 + 200 = 400 of track, and
            // CreateTrain gets 200 as its last argument.
            const float vehicles = float(services.GetConsistVehicleCount(spec));
            if (BuildPreviewTrack(track, vehicles * 50.0f + 200.0f)) {
                const W2PreviewServices::Train train =
                    services.CreateTrain(m_world, spec, state.trackStretch, vehicles * 50.0f);
                // Both ids are kept, but the object is part of the train, so ClearPreview goes by
                // the train id when there is one.
                state.train = train.train;
                state.placedObject = train.firstVehicle;
            }
            break;
        }
        case Kind::Vehicle:
            // The alternative track is used when the state asks for it and its spec was found;
            // otherwise the standard one serves.
            if (BuildPreviewTrack(state.alternativeTrack && alternative ? alternative : track, 200.0f)) {
                const W2PreviewServices::Train train = services.CreateTrain(m_world, spec, state.trackStretch, 100.0f);
                state.train = train.train;
                state.placedObject = train.firstVehicle;
            }
            break;
        case Kind::Trackside:
            if (BuildPreviewTrack(track, 50.0f))
                state.placedObject = services.CreateTracksideObject(m_world, spec, state.trackStretch, 25.0f);
            break;
        case Kind::MapObject:
            state.placedObject = services.CreateMapObject(m_world, spec, PreviewCentre());
            break;
        case Kind::Spline:
            // The asset is itself the spline to build. The result needs no check here, since
            // trackStretch records it for the test below.
            BuildPreviewTrack(spec, services.IsBridge(spec) ? 100.0f : 10.0f);
            break;
        case Kind::GroundTexture:
            SetAllGroundTexture(spec->GetKUID());
            state.groundTexture = true;
            break;
        case Kind::Mesh:
        case Kind::None:
            break;
        }
        // An id of -1 means nothing was placed. A vehicle whose track could not be built therefore
        // falls back to its mesh, while a built track counts as placed even if no train was
        // created on it.
        const bool placed =
            state.placedObject != -1 || state.train != -1 || state.trackStretch != -1 || state.groundTexture;
        // Anything else with a mesh shows as the mesh alone.
        if (!placed && kind != Kind::None)
            state.renderable = services.CreateMeshRenderable(m_world, spec, PreviewCentre());
    }
    // Only a previewed ground texture makes the ground appear.
    services.SuspendGroundBuilding(m_world, !state.groundTexture);
    services.ResetEnvironment(m_world);
    state.previewedSpec = spec;
}

// Does nothing before the first preview. What stands on the track is removed before the track, and
// the ids return to -1 so that a second call deletes nothing.
void W2WorldStateLoadSave::ClearPreview()
{
    W2PreviewState* state = m_preview.get();
    if (!state)
        return;
    W2PreviewServices& services = W2PreviewServices::Get();
    // A preview train's vehicles are the preview's own: they go with it.
    if (state->train != -1)
        services.DestroyTrain(m_world, state->train);
    else if (state->placedObject != -1)
        services.DeleteObject(m_world, state->placedObject);
    if (state->renderable != -1)
        services.DeleteRenderable(m_world, state->renderable);
    if (state->trackStretch != -1)
        services.DeleteTrack(m_world, state->trackStretch);
    if (state->groundTexture)
        SetAllGroundTexture(kDefaultGroundTexture);
    state->train = state->placedObject = state->renderable = state->trackStretch = -1;
    state->groundTexture = false;
    state->previewedSpec = SpecReference();
}

// Builds a straight stretch centred on the preview centre: a length of 200 runs from -100 to +100
// along y. The id is stored in the state, and false means no track was built.
bool W2WorldStateLoadSave::BuildPreviewTrack(const SpecReference& spline, float length)
{
    W2PreviewServices& services = W2PreviewServices::Get();
    W2PreviewState& state = *GetPreviewState(true);
    // A bridge is lowered by its own height at both ends, so one with height 12 is built at a z
    // offset of -12. Other splines, and a null one, stay at the centre's height.
    const float offset = spline && services.IsBridge(spline) ? -services.GetBridgeHeight(spline) : 0.0f;
    state.trackStretch = services.BuildTrack(m_world, spline, W2PreviewScene::AlongY(-length * 0.5f, offset),
                                             W2PreviewScene::AlongY(length * 0.5f, offset));
    return state.trackStretch != -1;
}

void W2WorldStateLoadSave::SetAllGroundTexture(const KUID& texture)
{
    W2PreviewServices::Get().SetAllGroundTexture(m_world, texture);
}
