/*
 * Holds the two limits in separate relaxed atomics, so threads need no lock, but a reader may see
 * one new value beside the other's old one.
 */
#include "shaders/ShaderLimits.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<uint32_t> g_maxInfluenceMatrices{ShaderLimits::kDefaultMaxInfluenceMatrices};
std::atomic<uint32_t> g_maxUniformBlockSize{ShaderLimits::kDefaultMaxUniformBlockSize};
} // namespace

uint32_t ShaderLimits::GetMaxInfluenceMatrices()
{
    return g_maxInfluenceMatrices.load(std::memory_order_relaxed);
}

uint32_t ShaderLimits::GetMaxUniformBlockSize()
{
    return g_maxUniformBlockSize.load(std::memory_order_relaxed);
}

void ShaderLimits::SetMaxInfluenceMatrices(uint32_t count)
{
    g_maxInfluenceMatrices.store(count, std::memory_order_relaxed);
}

void ShaderLimits::SetMaxUniformBlockSize(uint32_t bytes)
{
    g_maxUniformBlockSize.store(bytes, std::memory_order_relaxed);
}

void ShaderLimits::SetFromUniformBlockSize(uint32_t bytes)
{
    SetMaxUniformBlockSize(bytes);
    // Rounds down: 4096 bytes give 64 matrices, 100 give 1, and fewer than 64 give 0.
    SetMaxInfluenceMatrices(bytes / 64);
}

void ShaderLimits::Reset()
{
    // Stored directly, since dividing the default 4096 bytes would give 64, not 36.
    SetMaxInfluenceMatrices(kDefaultMaxInfluenceMatrices);
    SetMaxUniformBlockSize(kDefaultMaxUniformBlockSize);
}

} // namespace E2
