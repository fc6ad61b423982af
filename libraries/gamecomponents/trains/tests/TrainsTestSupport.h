/*
 * Builds the configurations and engine specs the tests need from short strings. The text is split
 * into tokens, written out one tag a line, read back through a stream into a TagContainer, and
 * handed to the spec cache under a test id. A configuration that cannot be read fails the running
 * test and shows the expanded text.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/TagContainer.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace trains_test {

// The compact form the tests write ("motor { maxspeed 30 axle-count 6 }") in the
// line form of "config.txt": one tag a line, braces on lines of their own.
inline std::string ConfigLines(const std::string& compact)
{
    // Tokens are divided by blanks alone, so braces need space around them and a value cannot
    // contain any.
    std::vector<std::string> tokens;
    std::string token;
    for (char c : compact) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // Text that does not end in a blank leaves its last token still to be stored.
    if (!token.empty())
        tokens.push_back(token);
    std::string lines;
    // The example above becomes five lines: "motor", "{", "maxspeed 30", "axle-count 6" and "}". A
    // name followed by a closing brace stands alone, without a value.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "{" || tokens[i] == "}")
            lines += tokens[i] + "\n";
        else if (i + 1 < tokens.size() && tokens[i + 1] == "{")
            lines += tokens[i] + "\n";
        else if (i + 1 < tokens.size() && tokens[i + 1] != "}") {
            lines += tokens[i] + " " + tokens[i + 1] + "\n";
            // The value is already written, so it must not be taken as the next name.
            ++i;
        } else
            lines += tokens[i] + "\n";
    }
    return lines;
}

// A configuration in the text form of "config.txt".
inline TagContainer Config(const std::string& compact)
{
    const std::string text = ConfigLines(compact);
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end, and loading must begin at the start.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// Pass a different content number for each spec that needs an id of its own.
inline std::shared_ptr<EngineSpec> Spec(const std::string& text, int32_t content = 1, float build = 3.5f)
{
    return EngineSpecCache::Make(KUID(900001, content, 0), Config(text), build);
}

inline std::string FixturePath(const char* name)
{
    // TRAINS_FIXTURES is a string macro that the build must define as the fixtures' directory.
    return std::string(TRAINS_FIXTURES) + "/" + name;
}

// A brake-equipped car spec with one opening size for every valve.
inline std::string BrakeConfig(const char* extra = "motor { maxspeed 30 }\n")
{
    // The extra text follows the last closing brace, so it must hold whole top-level tags, and
    // passing any replaces the default motor block.
    return std::string(R"(
flowsize { trainbrakepipe 1 auxreservoirvent 0.1 auxreservoir_no3 0.1 auxreservoir_trainbrakepipe 0.1
  autobrakecylindervent 0.1 auxreservoir_autobrakecylinder 0.1 equaliser_mainreservoir 0.3 equaliservent 0.001
  equaliserventhandleoff 0.1 equaliserventemergency 0.5 no3pipevent 0.01 no3pipe_mainreservoir 0.01 compressor 0.2
  trainbrakepipe_reservoir 0.1 trainbrakepipevent 0.1 no3pipe_autobrakecylinder 0.3 }
volume { trainbrakepipe 0.06 auxreservoir 0.04 autobrakecylinder 0.012 mainreservoir 0.8 equaliser 0.01
  no3pipe 0.01 no4pipe 0.5 independantbrakecylinder 0.01 }
pressure { compressor 0.011578 brakepipe 0.0073604 brakeinitial 0.004 brakefull 0.006 indbrakefull 0.0045483
  trainbrakepipe_start 0.0073604 auxreservoir_start 0.0073604 autobrakecylinder_start 0.00103341
  mainreservoir_start 0.0094695 equaliser_start 0.0073604 no3pipe_start 0.00103341
  independantbrakecylinder_start 0.00103341 no4pipe_start 0.00103341 }
)") + extra;
}

} // namespace trains_test
