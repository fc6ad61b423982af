#include "AppRenderPlugins.h"

#include "library/GSOLibraryRenderPlugin.h"

void InstallRenderPluginLibraries()
{
    // In front of the plain maker; installing twice keeps one.
    GSOLibraryRenderPlugin::InstallMaker();
}
