/*
 * Forwards a light's settings to the render server under its handle. Nothing is stored here, so a
 * value set while no server is available is lost, and the type is sent only at construction.
 */
#include "view/ClientLight.h"

ClientLight::ClientLight(uint32_t lightType) : ClientSubNode(E2::KindLight)
{
    if (const E2::ServerUse server = Server())
        server->SetLightType(m_handle, int32_t(lightType));
}

void ClientLight::SetColour(const float colour[4])
{
    if (const E2::ServerUse server = Server())
        server->SetLightColour(m_handle, colour);
}

void ClientLight::SetIntensity(float intensity)
{
    if (const E2::ServerUse server = Server())
        server->SetLightIntensity(m_handle, intensity);
}

void ClientLight::SetCone(float angle, float value)
{
    if (const E2::ServerUse server = Server())
        server->SetLightCone(m_handle, angle, value);
}
