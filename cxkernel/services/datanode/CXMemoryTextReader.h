#pragma once

#include "streams/CXStreamStaticBuffer.h"
#include "config/TextStreamReader.h"

class CXString;
class CXTextBuilder;

// A text reader over a text in memory, reading from a memory stream of its own.
class CXMemoryTextReader : public TextStreamReader
{
public:
    CXMemoryTextReader() = default;

    // Reads the builder's text in place; the builder must outlive the reader's use of it.
    void InitFromTextBuilder(CXTextBuilder& builder);
    // Reads the string's text; the reader keeps a reference to it.
    void InitFromString(const CXString& string);

    CXStreamStaticBuffer& GetBuffer() { return m_buffer; }

private:
    CXStreamStaticBuffer m_buffer;
};
