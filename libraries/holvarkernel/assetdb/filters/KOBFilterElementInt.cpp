/*
 * Tests one number of an asset record against an interval. Match picks the number by kind, turning
 * a build version into whole hundredths first, and leaves the comparison with the two bounds to
 * KOBFilterMatchRange. The bounds for a version must therefore be in hundredths too.
 */
#include "filters/KOBFilterElementInt.h"

#include "filters/KOBFilterStreams.h"
#include "index/AssetIndexRec.h"
#include "streams/CXStream.h"

#include <cmath>
#include <cstdio>

int32_t KOBFilterElementInt::VersionValue(float build)
{
    // The small addition makes up for builds that a float holds slightly low: 4.2 becomes about
    // 419.99997, which would truncate to 419, but with 0.005 added it gives 420.
    const float hundredths = float(double(build) * 100.0) + 0.005f;
    // Converting a float outside the int32 range is undefined, so such values are clamped. The
    // negated test also catches NaN, which fails every comparison and ends as INT32_MIN.
    if (!(hundredths > -2147483648.0f && hundredths < 2147483648.0f))
        return hundredths > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(hundredths);
}

Zel::PString KOBFilterElementInt::GetFieldName() const
{
    switch (m_kind) {
    case kLocalRating:
        return Zel::PString("local-rating");
    case kAuthor:
        return Zel::PString("author");
    case kVersion:
        return Zel::PString("version");
    default:
        return Zel::PString("unknown");
    }
}

Zel::PString KOBFilterElementInt::GetValueText() const
{
    char text[48];
    // Square brackets mark an included bound and round ones an excluded one, as in "[350,420)".
    // Two full-length numbers need 25 characters, so the buffer is large enough.
    std::snprintf(text, sizeof text, "%c%d,%d%c", m_lowInclusive ? '[' : '(', m_low, m_high,
                  m_highInclusive ? ']' : ')');
    return Zel::PString(text);
}

bool KOBFilterElementInt::Write(CXStream& stream) const
{
    StreamWriteInt32(stream, m_kind);
    StreamWriteInt32(stream, m_low);
    StreamWriteInt32(stream, m_high);
    stream.WriteByte(m_lowInclusive ? 1 : 0);
    stream.WriteByte(m_highInclusive ? 1 : 0);
    return true;
}

bool KOBFilterElementInt::Read(CXStream& stream)
{
    m_kind = KOBFilterReadInt32(stream);
    m_low = KOBFilterReadInt32(stream);
    m_high = KOBFilterReadInt32(stream);
    m_lowInclusive = KOBFilterReadByte(stream) ? 1 : 0;
    m_highInclusive = KOBFilterReadByte(stream) ? 1 : 0;
    return true;
}

// The values are at hand in the record, so both passes give the same answer and this never returns
// Unknown itself.
KOBFilterMatch KOBFilterElementInt::Match(AssetIndexRec& record, bool full) const
{
    (void)full;
    int32_t value = 0;
    switch (m_kind) {
    case kLocalRating:
        value = record.localRating;
        break;
    case kAuthor:
        value = record.kuid.userId;
        break;
    case kVersion:
        value = VersionValue(record.build);
        break;
    default:
        return KOBFilterMatch::NoMatch;
    }
    return KOBFilterMatchRange(value, m_low, m_lowInclusive != 0, m_high, m_highInclusive != 0);
}
