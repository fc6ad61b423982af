#pragma once

#include <cstdint>
#include <vector>

class CXStream;
class CXString;
class CXTextBuilder;

// Reads characters, words, tokens and lines from a kernel stream with uniform
// line ends: CR, LF, CR LF and LF CR each read as one CR (CR CR and LF LF are
// two line ends). Once the input has shown a two-character line end the reader
// looks ahead for the partner after every line end; before that it swallows a
// partner on the next read, so an interactive stream is never read ahead.
// Not locked: one owner thread at a time. The stream is not owned.
class TextStreamReader
{
public:
    TextStreamReader() = default;
    explicit TextStreamReader(CXStream* stream) { Attach(stream); }
    TextStreamReader(const TextStreamReader&) = delete;
    TextStreamReader& operator=(const TextStreamReader&) = delete;
    virtual ~TextStreamReader() = default;

    // Sets the stream (null: no input) and forgets all line-end and push-back state.
    void Attach(CXStream* stream);
    CXStream* GetStream() const { return m_stream; }

    // False at the end of the stream, with c = 0.
    bool ReadChar(char& c);
    // The builder gets the line without its line end; false at the end of the
    // stream with nothing read.
    bool ReadLine(CXTextBuilder& line);
    // Skips spaces and tabs, then reads up to a space, tab or line end, which
    // is consumed. False at the end of the stream with nothing read.
    bool ReadWord(CXTextBuilder& word);
    // Skips characters of skipped, reads characters of accepted; the first other
    // character is left for the next read. False at the end of the stream with
    // nothing read.
    bool ReadToken(CXTextBuilder& token, const char* accepted, const char* skipped);
    // Digits after spaces and tabs; no sign. False (and 0) when there are none or
    // the value does not fit.
    bool ReadInt(int32_t& value);
    bool ReadUInt(uint32_t& value);

    // The string's bytes without a terminator; true when all were written.
    bool WriteString(const CXString& text);
    // The string followed by CR LF.
    bool WriteLine(const CXString& text);
    // printf-style text; false without a stream or when not all was written.
    bool WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool ReadRawChar(char& c);
    // Returns a character so that the next ReadChar gives it unchanged.
    void Unread(char c) { m_unread.push_back(c); }
    bool WriteBytes(const void* bytes, uint64_t n);

    CXStream* m_stream = nullptr;
    char m_pendingLineEnd = 0; // first character of the last line end, 0 when none
    bool m_pairMode = false;
    std::vector<char> m_pushedBack; // raw characters read ahead, last first
    std::vector<char> m_unread;     // characters already delivered once, last first
};
