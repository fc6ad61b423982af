/*
 * Tests an installation or modification time of a record against an interval of 64-bit times.
 * Match picks the time by kind and KOBFilterMatchRange compares it with the bounds. The
 * installation time is not always the record's current one, so it goes through InstallationTimeOf.
 */
#include "filters/KOBFilterElementTimestamp.h"

#include "filters/KOBFilterStreams.h"
#include "index/AssetIndexRec.h"
#include "streams/CXStream.h"

#include <cstdio>

uint64_t KOBFilterElementTimestamp::InstallationTimeOf(const AssetIndexRec& record)
{
    // With install time 900 and previous time 500, a record with storage gives 900 and one without
    // gives 500. A previous time of 0 means none is remembered, and 900 is used again.
    if (record.HasStorage() || record.previousInstallTime == 0)
        return record.installTime;
    return record.previousInstallTime;
}

Zel::PString KOBFilterElementTimestamp::GetFieldName() const
{
    switch (m_kind) {
    case kInstallation:
        return Zel::PString("installation-timestamp");
    case kModification:
        return Zel::PString("modification-timestamp");
    default:
        return Zel::PString("unknown");
    }
}

Zel::PString KOBFilterElementTimestamp::GetValueText() const
{
    // Rows show the bounds as 32-bit numbers.
    char text[48];
    // Only the low 32 bits are shown, as a signed number, so a bound of 2147483648 reads as
    // -2147483648. Matching and storage keep the full 64 bits.
    std::snprintf(text, sizeof text, "%c%d,%d%c", m_lowInclusive ? '[' : '(', int32_t(uint32_t(m_low)),
                  int32_t(uint32_t(m_high)), m_highInclusive ? ']' : ')');
    return Zel::PString(text);
}

bool KOBFilterElementTimestamp::Write(CXStream& stream) const
{
    StreamWriteInt32(stream, m_kind);
    stream.WriteU64(m_low);
    stream.WriteU64(m_high);
    stream.WriteByte(m_lowInclusive ? 1 : 0);
    stream.WriteByte(m_highInclusive ? 1 : 0);
    return true;
}

bool KOBFilterElementTimestamp::Read(CXStream& stream)
{
    // The fields have no tags in the stream, so they must be read in exactly the order and widths
    // that Write uses.
    m_kind = KOBFilterReadInt32(stream);
    m_low = KOBFilterReadU64(stream);
    m_high = KOBFilterReadU64(stream);
    m_lowInclusive = KOBFilterReadByte(stream) ? 1 : 0;
    m_highInclusive = KOBFilterReadByte(stream) ? 1 : 0;
    return true;
}

KOBFilterMatch KOBFilterElementTimestamp::Match(AssetIndexRec& record, bool full) const
{
    (void)full;
    uint64_t value = 0;
    switch (m_kind) {
    case kInstallation:
        value = InstallationTimeOf(record);
        break;
    case kModification:
        value = record.modifyTime;
        break;
    // A kind number read from a stream may be one that has no time; it matches no record.
    default:
        return KOBFilterMatch::NoMatch;
    }
    return KOBFilterMatchRange(value, m_low, m_lowInclusive != 0, m_high, m_highInclusive != 0);
}
