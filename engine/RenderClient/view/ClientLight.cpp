#include "view/ClientLight.h"

ClientLight::ClientLight(uint32_t lightType) : ClientSubNode(E2::KindLight)
{
    if (E2::ServerInterface* server = Server())
        server->SetLightType(m_handle, int32_t(lightType));
}

void ClientLight::SetColour(const float colour[4])
{
    if (E2::ServerInterface* server = Server())
        server->SetLightColour(m_handle, colour);
}

void ClientLight::SetIntensity(float intensity)
{
    if (E2::ServerInterface* server = Server())
        server->SetLightIntensity(m_handle, intensity);
}

void ClientLight::SetCone(float angle, float value)
{
    if (E2::ServerInterface* server = Server())
        server->SetLightCone(m_handle, angle, value);
}
