// Batch files ("@file", --scriptfile) as users and tools hand them over: the
// lines the interpreter is given are exactly the input's lines, split at CR,
// LF, CR LF and LF CR; none holds a line end; a line over the bound is
// dropped whole and one holding a NUL is never given as a command.

#include "FuzzSupport.h"
#include "UtilBatchLines.h"

#include <string>
#include <utility>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

// A small bound, so that inputs the fuzzer makes reach it.
constexpr size_t kBound = 64;

using Lines = std::vector<std::pair<UtilBatchLineReader::Kind, std::string>>;

// The same split, written out plainly.
Lines Expected(const std::string& text)
{
    Lines lines;
    std::string line;
    auto end = [&] {
        UtilBatchLineReader::Kind kind = UtilBatchLineReader::Kind::Command;
        if (line.size() > kBound)
            kind = UtilBatchLineReader::Kind::TooLong;
        else if (line.find('\0') != std::string::npos)
            kind = UtilBatchLineReader::Kind::HasNul;
        lines.emplace_back(kind, kind == UtilBatchLineReader::Kind::TooLong ? std::string() : line);
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line.push_back(c);
            continue;
        }
        end();
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
            ++i;
    }
    if (!line.empty())
        end();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    auto stream = vfuzz::StreamOver(data, size);
    UtilBatchLineReader reader(stream.get(), kBound);
    Lines lines;
    std::string line;
    UtilBatchLineReader::Kind kind = UtilBatchLineReader::Kind::Command;
    while (reader.Next(line, kind, [] { return false; })) {
        VFUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        VFUZZ_CHECK(line.size() <= kBound);
        VFUZZ_CHECK((kind == UtilBatchLineReader::Kind::HasNul) == (line.find('\0') != std::string::npos));
        VFUZZ_CHECK(kind != UtilBatchLineReader::Kind::TooLong || line.empty());
        lines.emplace_back(kind, line);
        VFUZZ_CHECK(lines.size() <= size);
    }
    VFUZZ_CHECK(lines == Expected(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
