#pragma once

#include "GLDeviceQueue.h"
#include "textures/TextureExtractor.h"

#include <cstdint>

namespace E2 {

// The OpenGL read-back: copies the source texture's levels into memory on the
// device thread, in the byte layout of the texel format it reports.
class TextureExtractorOpenGL : public TextureExtractorMain
{
public:
    static constexpr int32_t kDeviceWaitMs = 5000;
    explicit TextureExtractorOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}

    // The texel format of a device internal format; 0 when none matches.
    static int32_t FormatOfInternal(uint32_t internalFormat);

protected:
    bool DoExtract() override;

private:
    // On the device thread; the failure code through code.
    bool ReadLevels(uint32_t name, uint32_t target, int32_t requested, int32_t& code);
    GLDeviceQueueRef m_queue;
};

} // namespace E2
