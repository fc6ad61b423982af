/*
 * Unpacks an 8-byte KUID and formats it as text, giving null for missing input or another length.
 */
#include "convert/BCSConverter_KUIDText.h"

#include "containers/BCSChunk.h"
#include "containers/BCSRawData.h"
#include "kuid/KUID.h"

BCSConverter_KUIDText::BCSConverter_KUIDText() : BCSConverter(BCSKindKUID, BCSKindText) {}

void BCSConverter_KUIDText::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    if (!input || input->GetLength() != 8) {
        out = nullptr;
        return;
    }
    char text[48];
    // The returned count, not a terminator, sets the length of the new text.
    const uint32_t n = KUID::UnpackFromBytes(input->GetBytes()).FormatText(text, sizeof text);
    out = BCSRawData::CreateText(text, n);
}
