#pragma once

class FXEnvironmental;
class SoundManager;
class W2WorldState;

// Every world made from now on gets its environment (time of day, date and
// season, time rate, rain and snow, moved on each frame while the world
// simulates) and its sound manager (started by the first sound made in the
// world), and World's time, date, weather and sound natives act on them.
// The environment draws nothing (it is given no render scene or corona
// manager); its ambient loops (rain, under water) play through the world's
// sound manager when the built-in ambient sound asset is installed. Its
// session block (date, wind, snow line) is written with a session or saved
// game and read back with it, its season follows the route's latitude, and
// its sounds pause while a route is committed. Wraps the member and
// environment-file services installed before; called once at start-up,
// later calls do nothing.
void InstallWorldEnvironment();

// The world's environment; null when it has none (not made yet, or by
// other member services). World thread.
FXEnvironmental* FindWorldEnvironment(const W2WorldState& world);
// The world's sound manager, started now if it was not; null without one or
// once the world has stopped it. World thread.
SoundManager* GetWorldSoundManager(const W2WorldState& world);
