#pragma once

#include <cstdint>

class UtilCommandContext;

// Runs the command named by argv[1] (matched without regard to case, with
// the argument count its name requires) on the context: 0 for success, -1
// for most failures, a number for the "installed..." queries. An unknown
// command is answered with "Invalid argument specified: ...".
int32_t DispatchUtilCommand(UtilCommandContext& context, int32_t argc, const char* const* argv);
