/*
 * Tests the class id before the session, so a multiplayer connection refuses trains alone and
 * other kinds still reach the track services.
 */
#include "train/TrainItemServices.h"

#include "train/TrainControls.h"

WorldListItem* TrainItemServices::Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                                            uint32_t cameraMode)
{
    if (kind.classId != TrainControls::kClassId)
        return TrackItemServices::Construct(kind, world, kuid, cameraMode);
    if (m_world.IsMultiplayerConnected())
        return nullptr;
    return new TrainControls(m_world, 0);
}
