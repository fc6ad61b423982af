#pragma once

#include "streams/CXResult.h"
#include "datanode/DNData.h"

#include <cstdint>

// A converter of data from one kind to another. Constructing one adds it to
// the process-wide registry, whose order is the search order of DNTranslate;
// destroying it takes it out. Translate writes the destination only when it
// returns 0; -12 means the source bytes have the wrong length for their kind,
// -15 that there is no conversion.
class DNTranslator
{
public:
    DNTranslator();
    virtual ~DNTranslator();
    DNTranslator(const DNTranslator&) = delete;
    DNTranslator& operator=(const DNTranslator&) = delete;

    virtual CXResult Translate(const DNData& source, DNData& destination) = 0;

    int32_t From() const { return m_from; }
    int32_t To() const { return m_to; }
    void SetKinds(int32_t from, int32_t to)
    {
        m_from = from;
        m_to = to;
    }

private:
    // (0, 0) until DNSetTranslatorKinds runs.
    int32_t m_from = 0;
    int32_t m_to = 0;
};

// Converts the source to the kind: identity, one translator, or two in a row
// (registry order decides); -15 and the empty datum when there is no path.
// A -12 or any other result but -15 ends the search.
CXResult DNTranslate(const DNData& source, int32_t kind, DNData& destination);

// Gives the standard translators their kinds (the value kinds' codes come
// from their descriptors). Runs once; DNTranslate calls it before its first
// conversion.
void DNSetTranslatorKinds();
