#pragma once

#include "PFXEmitter.h"

#include <cstdint>
#include <vector>

// Rain over a square of half-width r around its position: drops from 20 to
// 50 m above, falling at 70 m/s with the wind, living 2 s and dying at the
// ground. The rate is the environment's rain emission rate.
class PFXEmitterRain : public PFXEmitter
{
public:
    static constexpr KUID kTexture = KUID(-1, 6332, 127);
    PFXEmitterRain(PFXManager* manager, float halfWidth);

    float GetMaxParticleSize() const override { return 8.0f; }
    int32_t GetEmitCount(float dt) override;
    void Emit(float dt, int32_t count, PFXChunk* chunk) override;
    void IntegrateParticle(float dt, float inverseDt, float dtSquared, PFXParticle& particle, bool force) override;

    float halfWidth;
};

// Snow: flakes of 0.15 to 0.25 m falling at 4 to 7 m/s, swaying with the
// environment's snow sway and lit by its light level, living 15 s.
class PFXEmitterSnow : public PFXEmitter
{
public:
    static constexpr KUID kTexture = KUID(-1, 6334, 127);
    PFXEmitterSnow(PFXManager* manager, float halfWidth);

    float GetMaxParticleSize() const override { return 0.3f; }
    int32_t GetEmitCount(float dt) override;
    void Emit(float dt, int32_t count, PFXChunk* chunk) override;
    void IntegrateParticle(float dt, float inverseDt, float dtSquared, PFXParticle& particle, bool force) override;

    float halfWidth;
};

// n x n weather emitters of one kind tiled around the camera. Each keeps its
// slot modulo n, so when the camera crosses a square's edge only the row or
// column left behind moves to the front, carrying its particles.
class PFXWeatherGrid
{
public:
    enum class Kind
    {
        Rain,
        Snow
    };
    PFXWeatherGrid(PFXManager* manager, Kind kind, uint32_t n, float extent);

    // The camera in metres from the render origin's cell.
    void Recentre(WorldCoordinate::CellPair originCell, const float camera[3]);

    const std::vector<CXAutoReference<PFXEmitter>>& Emitters() const { return m_emitters; }
    int32_t CellX() const { return m_cellX; }
    int32_t CellY() const { return m_cellY; }
    float CellSize() const { return m_cellSize; }

private:
    std::vector<CXAutoReference<PFXEmitter>> m_emitters;
    int32_t m_cellX = INT32_MIN;
    int32_t m_cellY = INT32_MIN;
    float m_cellSize = 0;
    uint32_t m_n = 0;
};
