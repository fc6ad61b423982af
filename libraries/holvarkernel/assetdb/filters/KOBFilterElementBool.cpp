/*
 * Answers one yes/no question about an asset index record, picked by the kind number, in the three
 * values of KOBFilterMatch. Match first gives Unknown for questions that must wait for the full
 * pass, then takes the single case for the kind and answers from the record's bits, a record
 * method or KOBFilterServices. The archive and fault tests may have a missing state worked out for
 * the record before they read it, so Match takes a record it can change. The kind is the whole
 * state of the element, and so the whole of what Write and Read exchange.
 */
#include "filters/KOBFilterElementBool.h"

#include "filters/KOBFilterServices.h"
#include "filters/KOBFilterStreams.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "math/CXBuildHundredths.h"
#include "streams/CXStream.h"

namespace {

// An inclusive limit: a build of 420 hundredths is still compatible, one of 421 is not.
constexpr int32_t kMostCompatibleBuildHundredths = 420;

bool HasLocalCopy(const AssetIndexRec& record)
{
    return record.HasStorage();
}

bool IsListed(const AssetIndexRec& record)
{
    return (record.status0 & AssetIndexRec::kListedNow) != 0;
}

// Both parts are needed: a disabled asset with files fails, and so does an enabled one without
// files. The dependency and fault tests use this as their gate, so a record that fails it gets a
// plain NoMatch from them in the full pass.
bool InstalledAndEnabled(const AssetIndexRec& record)
{
    return record.HasFiles() && (record.status0 & AssetIndexRec::kLocallyEnabled) != 0;
}

bool InArchive(AssetIndexRec& record)
{
    // A clear kInArchive bit means "no" only once the state is known, so the computing has to come
    // before the bit is read.
    if (!(record.status0 & AssetIndexRec::kInArchiveKnown))
        record.ComputeInArchive();
    return (record.status0 & AssetIndexRec::kInArchive) != 0;
}

bool IsFaulty(AssetIndexRec& record)
{
    // Leaving here first spares a validation for an asset that is not installed and enabled; such
    // an asset never counts as faulty.
    if (!InstalledAndEnabled(record))
        return false;
    // Validation runs only while the validated bit is clear. The default service does nothing, so
    // until another one is installed the faulty bit is read as it stands.
    if (!(record.cacheFlags & AssetIndexRec::kValidated))
        KOBFilterServices::Get().ValidateAssetNow(record);
    return (record.status1 & AssetIndexRec::kFaulty) != 0;
}

} // namespace

// The numbers 23 and 25 have no kind and end in the default like any stray value. The results are
// string literals, so callers may keep the pointer.
const char* KOBFilterElementBool::FieldNameOf(int32_t kind)
{
    switch (kind) {
    case kLocal:
        return "local";
    case kTessaryOnly:
        return "tessary-only";
    case kTessary:
        return "tessary";
    case kLocationUnknown:
        return "location-unknown";
    case kLocallyAvailable:
        return "locally-available";
    case kUpToDate:
        return "up-to-date";
    case kObsolete:
        return "obsolete";
    case kLocallyModified:
        return "locally-modified";
    case kValidName:
        return "valid-name";
    case kOpenForEdit:
        return "open-for-edit";
    case kInArchive:
        return "in-archive";
    case kLocallyEnabled:
        return "locally-enabled";
    case kHasMissingDependencies:
        return "has-missing-dependencies";
    case kHasFaultyDependencies:
        return "has-faulty-dependencies";
    case kFaulty:
        return "faulty";
    case kFromHueloft:
        return "from-hueloft";
    case kBuiltin:
        return "builtin";
    case kListingPrivilege:
        return "listing-privilege";
    case kCommitPrivilege:
        return "commit-privilege";
    case kWarnings:
        return "warnings";
    case kHasScriptSource:
        return "has-script-source";
    case kCompatible:
        return "compatible";
    case kInBaseContentSet:
        return "in-base-content-set";
    case kIsPayware:
        return "is-payware";
    case kNewlyInstalled:
        return "newly-installed";
    default:
        return "unknown";
    }
}

// These kinds are put off to the full pass whatever the record holds. kInArchive is absent because
// it depends on the record, and Match checks it separately. A new kind that is too slow for the
// cheap pass belongs in this list.
bool KOBFilterElementBool::NeedsFull(int32_t kind)
{
    return kind == kHasMissingDependencies || kind == kHasFaultyDependencies || kind == kFaulty || kind == kWarnings;
}

Zel::PString KOBFilterElementBool::GetFieldName() const
{
    return Zel::PString(FieldNameOf(m_kind));
}

// The element states only the positive test; its opposite is made by wrapping it in a negated
// group, as KOBFilterElementGroup::AddNot does.
Zel::PString KOBFilterElementBool::GetValueText() const
{
    return Zel::PString("true");
}

bool KOBFilterElementBool::Write(CXStream& stream) const
{
    StreamWriteInt32(stream, m_kind);
    return true;
}

bool KOBFilterElementBool::Read(CXStream& stream)
{
    // The number is taken unchecked. One without a kind is kept, is named "unknown" and matches no
    // record.
    m_kind = KOBFilterReadInt32(stream);
    return true;
}

KOBFilterMatch KOBFilterElementBool::Match(AssetIndexRec& record, bool full) const
{
    // Unknown and not NoMatch: a negated group would turn NoMatch into Match and accept the record
    // untested, while it passes Unknown through unchanged.
    if (!full && NeedsFull(m_kind))
        return KOBFilterMatch::Unknown;
    // Working out the archive state waits for the archive table's lock,
    // which file registration holds: not under the index lock of the cheap
    // pass, so an unknown state goes to the full pass.
    if (!full && m_kind == kInArchive && !(record.status0 & AssetIndexRec::kInArchiveKnown))
        return KOBFilterMatch::Unknown;
    bool holds = false;
    switch (m_kind) {
    case kLocal:
        holds = HasLocalCopy(record);
        break;
    case kTessaryOnly:
        // Together with kLocal and kLocationUnknown this splits the records without overlap: a
        // local copy, listed without one, or neither. kTessary cuts across them, as a listed asset
        // may also have a local copy.
        holds = IsListed(record) && !HasLocalCopy(record);
        break;
    case kTessary:
        holds = IsListed(record);
        break;
    case kLocationUnknown:
        holds = !HasLocalCopy(record) && !IsListed(record);
        break;
    case kLocallyAvailable:
        holds = record.IsLocallyAvailable();
        break;
    case kUpToDate:
        holds = KOBFilterServices::Get().IsUpToDate(record.kuid);
        break;
    case kObsolete:
        holds = record.IsObsolete();
        break;
    case kLocallyModified:
        holds = record.IsLocallyModified();
        break;
    case kValidName:
        holds = !record.DisplayName().IsEmpty();
        break;
    case kOpenForEdit:
        holds = !record.editFolder.IsEmpty();
        break;
    case kInArchive:
        holds = InArchive(record);
        break;
    case kLocallyEnabled:
        holds = (record.status0 & AssetIndexRec::kLocallyEnabled) != 0;
        break;
    case kHasMissingDependencies:
        // The gate comes first because the service leaves the check for an installed, enabled copy
        // to its caller.
        holds = InstalledAndEnabled(record) && KOBFilterServices::Get().HasMissingDependencies(record);
        break;
    case kHasFaultyDependencies:
        holds = InstalledAndEnabled(record) && KOBFilterServices::Get().HasFaultyDependencies(record);
        break;
    case kFaulty:
        holds = IsFaulty(record);
        break;
    case kFromHueloft:
        holds = (record.status0 & AssetIndexRec::kFromReskin) != 0;
        break;
    case kBuiltin:
        holds = (record.status1 & AssetIndexRec::kBuiltIn) != 0;
        break;
    case kListingPrivilege:
        holds = (record.status2 & AssetIndexRec::kListingPrivilege) != 0;
        break;
    case kCommitPrivilege:
        holds = (record.status2 & AssetIndexRec::kCommitPrivilege) != 0;
        break;
    case kWarnings:
        // Reached in the full pass only, since NeedsFull names this kind.
        holds = record.HasWarnings();
        break;
    case kHasScriptSource:
        holds = (record.status3 & AssetIndexRec::kHasScriptSource) != 0;
        break;
    case kCompatible:
        holds = CXBuildHundredths(record.build) <= kMostCompatibleBuildHundredths;
        break;
    case kInBaseContentSet:
        holds = (record.status1 & AssetIndexRec::kInBaseContentSet) != 0;
        break;
    case kIsPayware:
        holds = (record.status2 & AssetIndexRec::kPayware) != 0;
        break;
    case kNewlyInstalled:
        holds = (record.status2 & AssetIndexRec::kNewlyInstalled) != 0;
        break;
    default:
        holds = false;
        break;
    }
    return holds ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
}
