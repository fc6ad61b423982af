/*
 * Runs the roaming view only while m_car is -1; otherwise UpdateView changes nothing.
 */
#include "cameras/oCarCameraRoaming.h"

oCarCameraRoaming::oCarCameraRoaming(ActorList& list, CameraWorld& world, uint32_t* inputBits, uint32_t* buttonBits)
    : oCameraRoaming(list, world, inputBits, buttonBits)
{
    ShowCompass(false);
}

void oCarCameraRoaming::UpdateView(float dt)
{
    if (m_car == -1)
        oCameraRoaming::UpdateView(dt);
}
