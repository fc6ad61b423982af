/*
 * Copies the figures a vehicle needs out of an engine spec, with the cylinder figures added when
 * it is a steam engine.
 */
#include "specs/VehicleEngineFigures.h"

#include "spec/EngineSpec.h"

VehicleEngineFigures VehicleEngineFigures::Of(const EngineSpec& engine)
{
    VehicleEngineFigures figures;
    figures.config = engine.GetConfig();
    figures.standstillPower = engine.throttlePower.Evaluate(0.0f, 8.0f);
    figures.maxSpeed = engine.motor.maxspeed;
    // For another engine the cast gives null, so steam stays false and its figures zero.
    if (const auto* steam = dynamic_cast<const SteamEngineSpec*>(&engine)) {
        figures.steam = true;
        figures.safetyValveLowPressure = steam->steam.safetyValveLowPressure;
        figures.pistonVolumeMin = steam->steam.pistonVolumeMin;
        figures.pistonVolumeMax = steam->steam.pistonVolumeMax;
        figures.pistonCount = steam->pistonOffsets.size();
    }
    return figures;
}
