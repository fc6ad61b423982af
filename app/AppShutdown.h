#pragma once

// Shuts the services down in order after the windows were force-closed, each
// step's progress line going to the engine log at progress level: the command
// endpoint, the content manager, the final database write, the application
// object, online access, the content service, the menu image cache, the game
// font cache, a second database write, the listings, network connections,
// the cross-thread callback worker, the worker pool, the asset database,
// queued callbacks, the download manager, the validation definitions and last
// the interface texts, the worker pool itself, the profiler, the script
// natives and the crash filter. Runs once; a step whose service does not
// exist does nothing.
void AppShutdown();
