/*
 * Stores a filter element as a four-byte type code followed by the element's own body, and reads
 * it back. Reading passes the code to KOBCreateFilterElement, which makes an element with starting
 * values, and then lets that element's Read replace them. The small readers at the end turn a
 * failed read into 0, so a loop over counted items needs KOBFilterStreamExhausted to notice that
 * the data has run out.
 */
#include "filters/KOBFilterStreams.h"

#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBFilterElementTimestamp.h"
#include "streams/CXStream.h"

#include <memory>

bool KOBWriteFilterElement(const KOBFilterElement* element, CXStream& stream)
{
    const uint32_t code = element ? element->GetType() : 0;
    stream.Write(&code, sizeof code);
    return element ? element->Write(stream) : false;
}

KOBFilterElement* KOBReadFilterElement(CXStream& stream)
{
    uint32_t code = 0;
    // A short read may have filled some of the bytes, so the code goes back to 0, for which the
    // factory gives null.
    if (stream.ReadBytes(&code, sizeof code) != sizeof code)
        code = 0;
    std::unique_ptr<KOBFilterElement> element(KOBCreateFilterElement(code));
    // The unique_ptr frees a half-read element when Read refuses the body.
    if (!element || !element->Read(stream))
        return nullptr;
    return element.release();
}

KOBFilterElement* KOBCreateFilterElement(uint32_t typeCode)
{
    switch (typeCode) {
    case KOBFilterTypeGroup:
        return new KOBFilterElementGroup();
    case KOBFilterTypeBool:
        return new KOBFilterElementBool(KOBFilterElementBool::kLocallyAvailable);
    case KOBFilterTypeInt:
        return new KOBFilterElementInt(KOBFilterElementInt::kAuthor, 0, 0, 0, 0);
    case KOBFilterTypeString:
        return new KOBFilterElementString(KOBFilterElementString::kAssetName, Zel::PString());
    case KOBFilterTypeTimestamp:
        return new KOBFilterElementTimestamp(KOBFilterElementTimestamp::kInstallation, 0, 0, 0, 0);
    case KOBFilterTypeAssetID:
        return new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, KUIDSet());
    default:
        return nullptr;
    }
}

uint8_t KOBFilterReadByte(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value;
}

int32_t KOBFilterReadInt32(CXStream& stream)
{
    int32_t value = 0;
    StreamReadInt32(stream, value);
    return value;
}

uint64_t KOBFilterReadU64(CXStream& stream)
{
    uint64_t value = 0;
    stream.ReadU64(value);
    return value;
}

bool KOBFilterStreamExhausted(CXStream& stream)
{
    if (stream.HasFailed() || !stream.IsReadable())
        return true;
    const uint32_t flags = stream.GetFlags();
    // The bytes left are known only from a size that already means what is left, or from a size
    // together with a position. A stream with neither counts as not exhausted.
    const bool knowsLeft = (flags & CXStreamHasSize) && (flags & (CXStreamSizeIsLeft | CXStreamHasPosition));
    return knowsLeft && stream.GetBytesLeft() == 0;
}
