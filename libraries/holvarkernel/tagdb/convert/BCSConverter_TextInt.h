#pragma once

#include "convert/BCSConverter.h"

// Number text to one 32-bit integer; a decimal is cut at its point.
class BCSConverter_TextInt : public BCSConverter
{
public:
    BCSConverter_TextInt();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;

    // "%d" of the C library: 0 when no digits are found.
    static int32_t ScanInt(const char* text);
};
