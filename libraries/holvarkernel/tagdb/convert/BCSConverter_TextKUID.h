#pragma once

#include "convert/BCSConverter.h"

// Text to a packed KUID by the lenient reader; never fails (the null KUID).
class BCSConverter_TextKUID : public BCSConverter
{
public:
    BCSConverter_TextKUID();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;
};
