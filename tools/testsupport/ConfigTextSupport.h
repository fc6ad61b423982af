#pragma once

#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vosktest {

// A configuration read from its text form, as an asset's config.txt is
// (a text that does not read fails the test that gave it).
inline TagContainer ConfigFromText(const std::string& text)
{
    TagContainer config = TagContainer::MakeNew();
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

} // namespace vosktest
