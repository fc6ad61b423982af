#pragma once

#include "filters/KOBFilterElement.h"

// One status flag or predicate of the record. The dependency, validation
// and warning tests answer Unknown in the cheap pass, and so does the
// archive test while the record's archive state is not worked out yet.
class KOBFilterElementBool : public KOBFilterElement
{
public:
    enum Kind : int32_t
    {
        kLocal = 0,
        kTessaryOnly = 1,
        kTessary = 2,
        kLocationUnknown = 3,
        kLocallyAvailable = 4,
        kUpToDate = 5,
        kObsolete = 6,
        kLocallyModified = 7,
        kValidName = 8,
        kOpenForEdit = 9,
        kInArchive = 10,
        kLocallyEnabled = 11,
        kHasMissingDependencies = 12,
        kHasFaultyDependencies = 13,
        kFaulty = 14,
        kFromHueloft = 15,
        kBuiltin = 16,
        kListingPrivilege = 17,
        kCommitPrivilege = 18,
        kWarnings = 19,
        kHasScriptSource = 20,
        // The asset's build number, in hundredths, is at most 420.
        kCompatible = 21,
        kInBaseContentSet = 22,
        kIsPayware = 24,
        kNewlyInstalled = 26,
    };

    explicit KOBFilterElementBool(int32_t kind) : m_kind(kind) {}

    int32_t GetKind() const { return m_kind; }
    // The field name of a kind, "unknown" for one without.
    static const char* FieldNameOf(int32_t kind);
    static bool NeedsFull(int32_t kind);

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeBool; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;

private:
    int32_t m_kind;
};
