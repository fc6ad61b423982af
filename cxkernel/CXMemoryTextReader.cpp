/*
 * Loads m_buffer from a text builder or a string first, then attaches the reader to that member
 * stream.
 */
#include "cxkernel/CXMemoryTextReader.h"

#include "cxkernel/CXString.h"
#include "cxkernel/CXTextBuilder.h"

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
