#pragma once

#include "convert/BCSConverter.h"

// A packed 8-byte KUID to its text form; any other length gives no value.
class BCSConverter_KUIDText : public BCSConverter
{
public:
    BCSConverter_KUIDText();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;
};
