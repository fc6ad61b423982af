#pragma once

#include <cstdint>

// Small fixed records that travel between the render client, the scene
// objects and the settings window, with their initial values.

// Shadow settings of a render view.
struct ViewShadowSettings
{
    uint8_t enabled = 1;
    float values[7] = {0.3f, 0.3f, 0.3f, 1.0f, 0.001f, 0.0f, 0.0f};
    // Equal flags and all seven reals equal (a NaN never is).
    bool Equals(const ViewShadowSettings& other) const;
};

// The render options block, the tail of the server settings.
struct RenderOptions
{
    uint8_t flags1to3[3] = {1, 1, 1};
    int32_t option1 = 4;
    float option2 = 0.6f;
    uint8_t flags4to5[2] = {0, 0};
    int32_t option3 = 1;
    int32_t option4 = 1024;
    float option5 = 2000.0f;
    uint8_t flags6to8[3] = {1, 0, 1};
};

struct CameraLensState
{
    void* pointers[2] = {nullptr, nullptr};
    int32_t value = 0;
    int32_t size = 256;
    uint8_t flag = 0;
};

struct CameraProjectionParameters
{
    float reals[3] = {0, 0, 0};
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    uint8_t bytes[5] = {0, 0, 0, 0, 0};
    void Set(float a, float b, float c, int32_t width, int32_t height, const uint8_t given[4]);
};

struct FrameVectors
{
    float vectors[4][3] = {};
    void Set(const float a[3], const float b[3], const float c[3], const float d[3]);
};

struct CameraCallbackContext
{
    uintptr_t zeros[6] = {};
    uintptr_t cells[10] = {};
    void Set(const uintptr_t given[10]);
};

struct Block4x4
{
    uint32_t rows[4][4];
    Block4x4() { Clear(); }
    void Clear();
};
