#pragma once

// Script libraries of render plug-in assets ("oru-render-plugin") become
// plug-in libraries that start their plug-in on its own thread; every other
// library is what the script start-up's maker makes. Called after the script
// classes have started (their start-up installs the plain library maker).
void InstallRenderPluginLibraries();
