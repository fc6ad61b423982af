/*
 * Writes packed 32-bit integers as decimal text joined by commas. Missing input is treated like
 * empty input and still goes to CreateText, with length 0.
 */
#include "convert/BCSConverter_IntText.h"

#include "containers/BCSChunk.h"
#include "containers/BCSRawData.h"

#include <cstring>

namespace {

void AppendInt(int32_t value, std::string& text)
{
    char digits[12];
    int n = 0;
    // Negating as unsigned avoids signed overflow: -2147483648 gives the magnitude 2147483648.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // Digits come out lowest first and are appended in reverse; the do loop makes zero print as
    // "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text += '-';
    while (n > 0)
        text += digits[--n];
}

} // namespace

BCSConverter_IntText::BCSConverter_IntText() : BCSConverter(BCSKindInt, BCSKindText) {}

void BCSConverter_IntText::AppendText(const uint8_t* bytes, uint64_t length, std::string& text)
{
    for (uint64_t i = 0; i + 4 <= length; i += 4) {
        int32_t value;
        // Copying avoids assuming that the bytes are aligned for an int32_t.
        std::memcpy(&value, bytes + i, 4);
        if (i > 0)
            text += ',';
        AppendInt(value, text);
    }
}

void BCSConverter_IntText::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    std::string text;
    if (input)
        AppendText(input->GetBytes(), input->GetLength(), text);
    out = BCSRawData::CreateText(text.data(), text.size());
}
