/*
 * Parses text as a KUID and stores its packed 8-byte form, with no failure branch of its own.
 */
#include "convert/BCSConverter_TextKUID.h"

#include "containers/BCSChunk.h"
#include "containers/BCSRawData.h"
#include "kuid/KUID.h"

#include <cstring>
#include <string>

BCSConverter_TextKUID::BCSConverter_TextKUID() : BCSConverter(BCSKindText, BCSKindKUID) {}

void BCSConverter_TextKUID::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    std::string text;
    if (input) {
        const char* bytes = reinterpret_cast<const char*>(input->GetBytes());
        // The length bounds the search for a zero byte, so unterminated input is not read past its
        // end.
        text.assign(bytes, strnlen(bytes, size_t(input->GetLength())));
    }
    uint8_t block[8];
    KUID::Parse(text.c_str(), false).Pack(block);
    out = BCSRawData::CreateCopy(block, sizeof block);
}
