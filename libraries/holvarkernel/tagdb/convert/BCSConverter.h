#pragma once

#include "containers/BCSRawDataCore.h"

#include <cstdint>

// One conversion of value bytes from one kind to another. A converter links
// itself into the process-wide registry when constructed (at the head, so the
// last one made is searched first) and unlinks itself when destroyed. The
// registry is built at start-up and only read afterwards.
class BCSConverter
{
public:
    BCSConverter(uint32_t from, uint32_t to);
    virtual ~BCSConverter();
    BCSConverter(const BCSConverter&) = delete;
    BCSConverter& operator=(const BCSConverter&) = delete;

    // Replaces out by the converted value, or by null.
    virtual void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const;

    uint32_t GetFrom() const { return m_from; }
    uint32_t GetTo() const { return m_to; }

    // Registry in search order.
    static const BCSConverter* First();
    const BCSConverter* Next() const { return m_next; }

    // Makes the six standard converters once (int, float and KUID to and
    // from text), in the order that gives the search order TextKUID, TextInt,
    // TextFloat, KUIDText, IntText, FloatText.
    static void EnsureStandardConverters();

private:
    BCSConverter* m_previous = nullptr;
    BCSConverter* m_next = nullptr;
    uint32_t m_from;
    uint32_t m_to;
};
