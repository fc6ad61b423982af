#pragma once

#include "services/AppApplicationService.h"

// The application object's renderer side: "testrenderer" starts the render
// platform on the OpenGL back end, waits for the renderer, presents one
// cleared frame and shuts the platform down again.
class VoskApplicationService final : public AppApplicationService
{
public:
    void TestRenderer() override;
};

// The self-test itself: true when the renderer loaded and the frame it
// presented reads back as cleared.
bool RunRendererSelfTest();
