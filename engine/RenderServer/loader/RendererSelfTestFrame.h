#pragma once

#include <cstdint>
#include <string>

namespace E2 {

class RenderServerManager;

// The renderer self-test's frame, drawn by the running server's own
// pipeline through its client interface: a view with a target of its own,
// cleared to a known colour, with a textured quad and a line of text (set by
// the window layer's fonts) as interface components. The view is read back
// and the picture checked: the clear colour in the corners, the texture's
// texels under the quad and lit text pixels on the text's line only.
class RendererSelfTestFrame
{
public:
    static constexpr int32_t kWidth = 256;
    static constexpr int32_t kHeight = 64;
    static constexpr int32_t kQuadSize = 32;
    static constexpr const char* kText = "Vosk renderer self-test";
    static constexpr int32_t kWaitMs = 10000;

    struct Result
    {
        bool drawn = false;
        // What the first failed step was, for the log.
        std::string failure;
        uint8_t corner[4] = {};
        uint8_t quadCentre[4] = {};
        int32_t textPixels = 0;
        int32_t strayPixels = 0;
        uint32_t frame = 0;
        double frameMilliseconds = 0.0;
    };

    explicit RendererSelfTestFrame(RenderServerManager& server) : m_server(server) {}
    // False with the failure named when any step or check fails.
    bool Draw(Result& out);

private:
    RenderServerManager& m_server;
};

} // namespace E2
