#pragma once

#include "containers/BCSChunk.h"

#include <cstdint>
#include <memory>

class CXStream;
class TDBMappedView;

// A loaded container file: read from a stream or taken over as a mapped view,
// then handing out its root container.
class BCSFile
{
public:
    virtual ~BCSFile() = default;

    virtual bool Read(CXStream& stream) = 0;
    virtual BCSChunkPtr GetRoot() = 0;
    virtual bool Attach(std::unique_ptr<TDBMappedView> view, uint64_t size) = 0;
};
