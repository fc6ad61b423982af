/*
 * Parses text into an array of floats through BCSConvert; one bad piece rejects the whole text
 * with a null result and an error line.
 */
#include "convert/BCSConverter_TextFloat.h"

#include "containers/BCSChunk.h"
#include "convert/BCSConvert.h"
#include "containers/BCSRawData.h"
#include "files/TDBLog.h"

#include <cstring>
#include <string>
#include <vector>

BCSConverter_TextFloat::BCSConverter_TextFloat() : BCSConverter(BCSKindText, BCSKindFloat) {}

void BCSConverter_TextFloat::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    // The bytes may lack a terminator of their own.
    std::string text;
    if (input)
        text.assign(reinterpret_cast<const char*>(input->GetBytes()), size_t(input->GetLength()));
    std::vector<float> floats;
    // This overload measures with strlen, so parsing ends at the first zero byte.
    if (!BCSConvert::ParseFloatList(text.c_str(), floats)) {
        out = nullptr;
        TDBLog::Error("BCSConverter_TextFloat::Convert> Not a number or number array: '%s'", text.c_str());
        return;
    }
    // Missing or empty input parses as an empty list, so it reaches this copy with size 0 and logs
    // no error.
    out = BCSRawData::CreateCopy(floats.data(), floats.size() * sizeof(float));
}
