#pragma once

// The data-node text form as a round trip the fuzz programs of the tree readers share.

#include "FuzzSupport.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "datanode/DNValue.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>

namespace vfuzz {

inline std::string DataNodeText(DNValue* node)
{
    CXStreamDynamicBuffer stream;
    VFUZZ_CHECK(DNTextWriteToStream(node, stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// The tree's text reads back into a fresh folder that writes the same text.
inline void CheckTextRoundTrip(DNValue* tree)
{
    const std::string written = DataNodeText(tree);
    DNValueHandle back = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(back.Get(), written.data(), written.size());
    VFUZZ_CHECK(DataNodeText(back.Get()) == written);
}

} // namespace vfuzz
