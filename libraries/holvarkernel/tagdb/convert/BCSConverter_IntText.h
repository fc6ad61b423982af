#pragma once

#include "convert/BCSConverter.h"

#include <string>

// Whole 32-bit integers to text, "%d" each, joined by ",".
class BCSConverter_IntText : public BCSConverter
{
public:
    BCSConverter_IntText();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;

    // Bytes past the last whole integer are ignored.
    static void AppendText(const uint8_t* bytes, uint64_t length, std::string& text);
};
