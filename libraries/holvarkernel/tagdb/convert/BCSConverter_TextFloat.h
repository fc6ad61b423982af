#pragma once

#include "convert/BCSConverter.h"

// Text holding a number or a comma-separated list of numbers to floats.
class BCSConverter_TextFloat : public BCSConverter
{
public:
    BCSConverter_TextFloat();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;
};
