#pragma once

#include "cameras/oCameraRoaming.h"

// The same camera for the driving mode's car camera, with its compass
// hidden; while a car holds it (car index not -1) it leaves its view alone.
class oCarCameraRoaming : public oCameraRoaming
{
public:
    oCarCameraRoaming(ActorList& list, CameraWorld& world, uint32_t* inputBits, uint32_t* buttonBits);

    void UpdateView(float dt) override;
    virtual void ReleaseCar() { m_car = -1; }
    int32_t GetCar() const { return m_car; }

private:
    int32_t m_car = -1;
};
