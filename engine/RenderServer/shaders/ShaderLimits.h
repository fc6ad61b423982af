#pragma once

#include <cstdint>

namespace E2 {

// The two process-wide limits a back end sets when its device starts and
// that the shader preambles ("#define MAX_ANIM_INF_MATRIX %d",
// "#define MAX_UNIFORM_BLOCK_SIZE %d") and the client interface read. Before
// any device starts they read 36 matrices and 4096 bytes. Any thread.
class ShaderLimits
{
public:
    static constexpr uint32_t kDefaultMaxInfluenceMatrices = 36;
    static constexpr uint32_t kDefaultMaxUniformBlockSize = 4096;

    static uint32_t GetMaxInfluenceMatrices();
    static uint32_t GetMaxUniformBlockSize();
    static void SetMaxInfluenceMatrices(uint32_t count);
    static void SetMaxUniformBlockSize(uint32_t bytes);
    // OpenGL: the device's block size, and as many 4x4 float matrices (64
    // bytes) as fit in it.
    static void SetFromUniformBlockSize(uint32_t bytes);
    // Back to the values before any device (tests, device shutdown).
    static void Reset();
};

} // namespace E2
