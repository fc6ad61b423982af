#pragma once

// The program's global clock as the trains read it: seconds (f64) since the main
// thread's service step first ran. Bail-off times are stamped and compared with it.
// Until the main loop installs its own, it counts from the first reading on the
// kernel clock, so a test clock drives it too.
namespace TrainsClock {

using Source = double (*)();

double Now();
// Returns the previous source; null restores the kernel-clock default.
Source Install(Source source);

} // namespace TrainsClock
