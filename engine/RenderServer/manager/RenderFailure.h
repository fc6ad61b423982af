#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <string>

namespace E2::RenderIface {

// One start-up or run-time failure of the render server, queued on the
// manager and drained by the client. Kinds: 0 device initialisation, 5
// threads and work stages (1 to 4 and 6 belong to other parts of the server).
class RenderFailure : public Zel::ReferenceCount
{
public:
    RenderFailure(int32_t kind, const char* file, int32_t line) : kind(kind), sourceFile(file), sourceLine(line) {}

    int32_t kind;
    std::string summary;
    std::string details;
    const char* sourceFile;
    int32_t sourceLine;
};

} // namespace E2::RenderIface
