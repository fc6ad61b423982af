#pragma once

#include "library/GSOLibraryRenderPlugin.h"

class HolvarScriptContext;

// Script libraries of render plug-in assets ("oru-render-plugin") become
// plug-in libraries that start their plug-in on its own thread; every other
// library is what the script start-up's maker makes. Called after the script
// classes have started (their start-up installs the plain library maker).
// A library made in a bound script context gets that context's world, the
// world's clock and wind; every plug-in thread asks the shell for the user's
// tree detail when its world gives none, and takes the user's shadow quality
// as the library is made ("shadow_quality" 3 in "render"; off while the
// settings are not loaded). A mesh precache in a world measures plug-in
// meshes by the geometry the world's plug-in library builds.
void InstallRenderPluginLibraries();

// Whoever makes a world's script context binds it to the world before its
// scripts run and unbinds it before either goes; libraries made meanwhile
// keep what they were given. Any thread.
void BindRenderPluginWorld(HolvarScriptContext* context, const GSOLibraryRenderPlugin::World& world);
void UnbindRenderPluginWorld(HolvarScriptContext* context);
