/*
 * Checks that the text is a single number, then scans it as a decimal integer; refused text gives
 * null and an error line.
 */
#include "convert/BCSConverter_TextInt.h"

#include "containers/BCSChunk.h"
#include "convert/BCSConvert.h"
#include "containers/BCSRawData.h"
#include "files/TDBLog.h"

#include <cstdlib>
#include <cstring>
#include <string>

BCSConverter_TextInt::BCSConverter_TextInt() : BCSConverter(BCSKindText, BCSKindInt) {}

int32_t BCSConverter_TextInt::ScanInt(const char* text)
{
    // The scan reads a long and stores its low 32 bits, as the C library's does.
    return int32_t(std::strtol(text, nullptr, 10));
}

void BCSConverter_TextInt::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    std::string text;
    if (input) {
        const char* bytes = reinterpret_cast<const char*>(input->GetBytes());
        // Stops at the first zero byte or at the stored length, whichever comes first.
        text.assign(bytes, strnlen(bytes, size_t(input->GetLength())));
    }
    // Missing input leaves the text empty and is refused here, as is a list such as "1,2".
    if (!BCSConvert::IsNumberText(text.c_str())) {
        out = nullptr;
        TDBLog::Error("BCSConverter_TextInt> Not a number? '%s'", text.c_str());
        return;
    }
    // The scan stops at the first non-digit after the sign: "12.7" gives 12 and "1e+3" gives 1.
    const int32_t value = ScanInt(text.c_str());
    out = BCSRawData::CreateCopy(&value, sizeof value);
}
