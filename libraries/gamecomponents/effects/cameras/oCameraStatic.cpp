/*
 * Puts the sound listener at the camera's own position.
 */
#include "cameras/oCameraStatic.h"

void oCameraStatic::UpdateListener()
{
    PlaceListener(m_cameraPosition);
}
