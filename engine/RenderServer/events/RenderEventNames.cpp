/*
 * Defines an accessor per event name, each holding a function-local static that is built from its
 * text on the first call and handed out by reference afterwards. A table sets the text and the
 * qualified constant of each name beside a pointer to its accessor. InternRenderEventNames walks
 * those rows, calling each accessor for its side effect, and then builds the camera list. Since
 * every object here is a local static, nothing depends on the order in which source files are
 * initialised.
 */
#include "events/RenderEventNames.h"

namespace E2 {

// Interned on first use, under the language's guard for local statics.
#define E2_EVENT_NAME(function, text)                                                                                  \
    const Zel::PString& function()                                                                                     \
    {                                                                                                                  \
        static const Zel::PString name(text);                                                                          \
        return name;                                                                                                   \
    }

namespace ClientExternalEventNames {
E2_EVENT_NAME(enumerateRenderersComplete, "enumerateRenderersComplete_ClientExtEvt")
E2_EVENT_NAME(loadRendererComplete, "loadRendererComplete_ClientExtEvt")
} // namespace ClientExternalEventNames

namespace ClientEventNames {
// These texts start with a capital and carry no suffix, so they differ from the accessors' own
// spelling: enumerateRenderers() holds "EnumerateRenderers".
E2_EVENT_NAME(enumerateRenderers, "EnumerateRenderers")
E2_EVENT_NAME(loadRenderer, "LoadRenderer")
} // namespace ClientEventNames

namespace RenderIface::RenderServerEventNames {
// loadRendererComplete also exists in ClientExternalEventNames. The suffix in the text is what
// makes them two events, so two accessors must not be given the same text.
E2_EVENT_NAME(loadRendererComplete, "loadRendererComplete_RndrSrvrEvt")
E2_EVENT_NAME(cullFeedbackData, "cullFeedbackData_RndrSrvrEvt")
E2_EVENT_NAME(textureStreamUpSize, "textureStreamUpSize_RndrSrvrEvt")
} // namespace RenderIface::RenderServerEventNames

namespace RenderManagerExternalEventNames {
E2_EVENT_NAME(dependantViewCreated, "dependantViewCreated_RenderManagerExtEvt")
E2_EVENT_NAME(requestDebugView, "requestDebugView_RenderManagerExtEvt")
} // namespace RenderManagerExternalEventNames

namespace RenderManagerInternalEventNames {
E2_EVENT_NAME(renderThreadTerminated, "renderThreadTerminated_RenderManagerIntEvt")
E2_EVENT_NAME(texExtractionComplete, "texExtractionComplete_RenderManagerIntEvt")
} // namespace RenderManagerInternalEventNames

#undef E2_EVENT_NAME

// Each text is written a second time here, and the compiler does not compare it with the one given
// to the macro. A new name needs both a macro line and a row; without the row the start-up pass
// skips it and it is interned only at its first use.
const std::vector<RenderEventName>& RenderEventNameTable()
{
    // Rows store the accessor's address, not its result, so building the table interns nothing by
    // itself.
    static const std::vector<RenderEventName> table = {
        {"enumerateRenderersComplete_ClientExtEvt", "E2::ClientExternalEventNames::enumerateRenderersComplete",
         &ClientExternalEventNames::enumerateRenderersComplete},
        {"loadRendererComplete_ClientExtEvt", "E2::ClientExternalEventNames::loadRendererComplete",
         &ClientExternalEventNames::loadRendererComplete},
        {"EnumerateRenderers", "E2::ClientEventNames::enumerateRenderers", &ClientEventNames::enumerateRenderers},
        {"LoadRenderer", "E2::ClientEventNames::loadRenderer", &ClientEventNames::loadRenderer},
        {"loadRendererComplete_RndrSrvrEvt", "E2::RenderIface::RenderServerEventNames::loadRendererComplete",
         &RenderIface::RenderServerEventNames::loadRendererComplete},
        {"cullFeedbackData_RndrSrvrEvt", "E2::RenderIface::RenderServerEventNames::cullFeedbackData",
         &RenderIface::RenderServerEventNames::cullFeedbackData},
        {"textureStreamUpSize_RndrSrvrEvt", "E2::RenderIface::RenderServerEventNames::textureStreamUpSize",
         &RenderIface::RenderServerEventNames::textureStreamUpSize},
        {"dependantViewCreated_RenderManagerExtEvt", "E2::RenderManagerExternalEventNames::dependantViewCreated",
         &RenderManagerExternalEventNames::dependantViewCreated},
        {"requestDebugView_RenderManagerExtEvt", "E2::RenderManagerExternalEventNames::requestDebugView",
         &RenderManagerExternalEventNames::requestDebugView},
        {"renderThreadTerminated_RenderManagerIntEvt", "E2::RenderManagerInternalEventNames::renderThreadTerminated",
         &RenderManagerInternalEventNames::renderThreadTerminated},
        {"texExtractionComplete_RenderManagerIntEvt", "E2::RenderManagerInternalEventNames::texExtractionComplete",
         &RenderManagerInternalEventNames::texExtractionComplete},
    };
    return table;
}

void InternRenderEventNames()
{
    // The returned reference is dropped on purpose: the call alone constructs the static. Names
    // not used before are interned in row order.
    for (const RenderEventName& row : RenderEventNameTable())
        row.name();
    Zel::CameraEventNames();
}

} // namespace E2

namespace Zel {

const std::vector<PString>& CameraEventNames()
{
    // A braced list is evaluated from left to right, so the order written here is the order of
    // interning; moving an entry changes it.
    static const std::vector<PString> names = {
        PString("OnMinZoom"),        PString("OnMaxZoom"),      PString("OnMinPitch"),
        PString("OnMaxPitch"),       PString("OnMinYaw"),       PString("OnMaxYaw"),
        PString("OnMinRoll"),        PString("OnMaxRoll"),      PString("OnMinTargetPitch"),
        PString("OnMaxTargetPitch"), PString("OnMinTargetYaw"), PString("OnMaxTargetYaw"),
        PString("undefined"),        PString("default"),        PString("MCP"),
        PString("NULL"),             PString("BaseLandscape"),  PString("Sky"),
        PString("Main_void"),        PString("UserInterface"),  PString(""),
    };
    return names;
}

} // namespace Zel
