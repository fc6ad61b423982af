#pragma once

#include "factories/WorldItemKinds.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <gtest/gtest.h>

// Track items made from files need the track's item services installed.
class TrackServicesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&m_services);
    }
    void TearDown() override { WorldItemKindServices::Install(nullptr); }

private:
    TrackItemServices m_services;
};

// An object that stands on the track with fixed kind bits.
class FakeTrackObject : public TrackObject
{
public:
    explicit FakeTrackObject(uint32_t bits) : m_bits(bits) {}
    uint32_t GetTrackKindBits() const override { return m_bits; }

private:
    uint32_t m_bits;
};

inline WorldCoordinate At(float x, float y, float z = 0.0f)
{
    return WorldCoordinate(0, 0, x, y, z, false);
}
