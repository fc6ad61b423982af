#pragma once

#include "config/TextStreamReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CXStream;

// The lines of a batch file, bounded and checked as the command endpoint's
// lines are: CR, LF, CR LF and LF CR each end a line once and a last line
// needs no end. A line longer than the bound is read to its end and dropped
// (TooLong, with an empty text), so that no line, however long, grows
// without bound; a line holding a NUL comes as HasNul and is never a
// command. Not locked: one owner thread; the stream is not owned.
class UtilBatchLineReader
{
public:
    enum class Kind
    {
        Command,
        TooLong,
        HasNul,
    };

    UtilBatchLineReader(CXStream* stream, size_t bound) : m_reader(stream), m_bound(bound) {}

    // The next line without its line end. False at the end of the stream
    // with nothing read, or when stopped() says so; it is asked every 64 KiB
    // of a line, so an endless line never holds a stop off.
    bool Next(std::string& line, Kind& kind, const std::function<bool()>& stopped);

private:
    TextStreamReader m_reader;
    size_t m_bound;
};
