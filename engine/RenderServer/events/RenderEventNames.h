#pragma once

#include "text/ZelPString.h"

#include <vector>

// The names of the events the render server's parts exchange, each interned
// once (the engine start-up interns them all) and then handed out as the same
// entry, so posts and listeners compare them by pointer. A name nobody listens
// to has no listener record: its posts answer false and make no job.
namespace E2 {

namespace ClientExternalEventNames {
const Zel::PString& enumerateRenderersComplete(); // "enumerateRenderersComplete_ClientExtEvt"
const Zel::PString& loadRendererComplete();       // "loadRendererComplete_ClientExtEvt"
} // namespace ClientExternalEventNames

namespace ClientEventNames {
const Zel::PString& enumerateRenderers(); // "EnumerateRenderers"
const Zel::PString& loadRenderer();       // "LoadRenderer"
} // namespace ClientEventNames

namespace RenderIface::RenderServerEventNames {
const Zel::PString& loadRendererComplete(); // "loadRendererComplete_RndrSrvrEvt"
const Zel::PString& cullFeedbackData();     // "cullFeedbackData_RndrSrvrEvt"
const Zel::PString& textureStreamUpSize();  // "textureStreamUpSize_RndrSrvrEvt"
} // namespace RenderIface::RenderServerEventNames

namespace RenderManagerExternalEventNames {
const Zel::PString& dependantViewCreated(); // "dependantViewCreated_RenderManagerExtEvt"
const Zel::PString& requestDebugView();     // "requestDebugView_RenderManagerExtEvt"
} // namespace RenderManagerExternalEventNames

namespace RenderManagerInternalEventNames {
const Zel::PString& renderThreadTerminated(); // "renderThreadTerminated_RenderManagerIntEvt"
const Zel::PString& texExtractionComplete();  // "texExtractionComplete_RenderManagerIntEvt"
} // namespace RenderManagerInternalEventNames

// One row of the table: the name's text, the constant's qualified name and
// its accessor.
struct RenderEventName
{
    const char* text;
    const char* constant;
    const Zel::PString& (*name)();
};

// Every render server event name, in the table's order.
const std::vector<RenderEventName>& RenderEventNameTable();

// Interns every render server event name and the camera event names; the
// engine start-up calls it, and later calls only hand out what it made.
void InternRenderEventNames();

} // namespace E2

namespace Zel {

// The camera event names, interned in this order at start-up: "OnMinZoom",
// "OnMaxZoom", ... "UserInterface" and the empty name. Nothing in the render
// server posts or listens to them.
const std::vector<PString>& CameraEventNames();

} // namespace Zel
