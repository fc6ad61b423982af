#pragma once

#include "kuid/KUID.h"

#include <memory>

// The scripts a test track's scripted drive-to order runs on, kept apart
// from the test track's tests: the script compiler's fixture names the tag
// database's folder accessor, which their window fixtures name otherwise.
namespace gametest {

// The installed driver classes and the stand-ins of what they name compiled
// (the trackside kind's class the course's marks run among them), the
// world's scripts switched on, and a driver command asset installed whose
// order finds the course's first mark by its name ("Trackmark 1") and sends
// the driver to it. Once a process: the worlds' scripts stay on.
class DriveToMarkScripts
{
public:
    virtual ~DriveToMarkScripts() = default;
};
inline constexpr KUID kDriveToMarkCommand{570470, 100431, 0};
// Null, with a test failure, when the scripts or the asset did not install.
std::unique_ptr<DriveToMarkScripts> StartDriveToMarkScripts();

// The exit code of the running test run alone by the test program, in a
// process of its own (classestest::RunInAProcessOfItsOwn); -1 when it could
// not be run.
int RunAlone();

} // namespace gametest
