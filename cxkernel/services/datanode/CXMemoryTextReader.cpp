/*
 * Points the reader's own memory stream at a builder's or string's text, then attaches the reader
 * to it.
 */
#include "datanode/CXMemoryTextReader.h"

#include "text/CXString.h"
#include "text/CXTextBuilder.h"

void CXMemoryTextReader::InitFromTextBuilder(CXTextBuilder& builder)
{
    m_buffer.AttachTextBuilder(builder);
    Attach(&m_buffer);
}

void CXMemoryTextReader::InitFromString(const CXString& string)
{
    m_buffer.AttachString(string);
    Attach(&m_buffer);
}
