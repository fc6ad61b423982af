#include "startup/CXStartupObjects.h"

#include "startup/CXKernelModuleInit.h"
#include "system/CXRandomGenerator.h"
#include "time/CXTimingScope.h"
#include "time/CXTimingStats.h"
#include "text/ZelPString.h"
#include "sync/ZelSpinLock.h"

namespace {

// Runs before the objects below are built, in this unit's initialiser pass.
struct StartupFirst
{
    StartupFirst()
    {
        CXKernelModuleInit();
        CXRandomSeed();
        // Constructed first, destroyed after the last scope.
        CXTimingStats::ProcessTable();
    }
};

const StartupFirst g_startupFirst;

CXTimingScope g_appTextureStreaming("AppTextureStreaming");
const Zel::PString g_quotationMark("\"");
Zel::SpinLock g_sourceTagLock;
CXTimingScope g_renderBufferWait("E2 | RenderBufferWait");
Zel::PString g_materialsText;
CXTimingScope g_renderDepth("E2 | Render | Depth");
CXTimingScope g_renderMain("E2 | Render | Main");
CXTimingScope g_renderLights("E2 | Render | Lights");
CXTimingScope g_renderAlpha("E2 | Render | Alpha");

} // namespace

CXTimingScope& CXStartupObjects::AppTextureStreaming()
{
    return g_appTextureStreaming;
}
const Zel::PString& CXStartupObjects::QuotationMark()
{
    return g_quotationMark;
}
Zel::SpinLock& CXStartupObjects::SourceTagLock()
{
    return g_sourceTagLock;
}
CXTimingScope& CXStartupObjects::RenderBufferWait()
{
    return g_renderBufferWait;
}
Zel::PString& CXStartupObjects::MaterialsText()
{
    return g_materialsText;
}
CXTimingScope& CXStartupObjects::RenderDepth()
{
    return g_renderDepth;
}
CXTimingScope& CXStartupObjects::RenderMain()
{
    return g_renderMain;
}
CXTimingScope& CXStartupObjects::RenderLights()
{
    return g_renderLights;
}
CXTimingScope& CXStartupObjects::RenderAlpha()
{
    return g_renderAlpha;
}

// Named by the kernel library's link options so that every program takes this
// unit, and with it the start-up table, although nothing calls into it yet.
extern "C" const int CXStartupObjectsLinked = 1;
