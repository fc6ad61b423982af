#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "spec/SpecReference.h"

class HolvarAssetAccessor;
class KOBAssetHandle;
class ResultsLog;

// The asset a save writes into: valid and open for editing, its files, and
// the commit or revert that ends the edit. KOBEditedAsset is the database's
// own form over a KOBAssetHandle; tests give a folder of their own.
class W2EditedAsset
{
public:
    virtual ~W2EditedAsset() = default;
    virtual bool IsValid() const = 0;
    virtual bool IsOpenForEdit() const = 0;
    virtual KUID GetKUID() const = 0;
    virtual CXAutoReference<HolvarAssetAccessor> GetAccessor() const = 0;
    // All or nothing; false leaves the edit open.
    virtual bool Commit(ResultsLog& log) = 0;
    virtual void Revert(ResultsLog& log) = 0;
    // The spec of the asset as committed, with one use; the empty reference
    // when there is none or the test refuses it. The database's own asks the
    // spec manager.
    virtual SpecReference GetCommittedSpec(SpecTypeTest test);
};

// An asset of the database held by a handle.
class KOBEditedAsset : public W2EditedAsset
{
public:
    explicit KOBEditedAsset(KOBAssetHandle& handle) : m_handle(handle) {}
    bool IsValid() const override;
    bool IsOpenForEdit() const override;
    KUID GetKUID() const override;
    CXAutoReference<HolvarAssetAccessor> GetAccessor() const override;
    bool Commit(ResultsLog& log) override;
    void Revert(ResultsLog& log) override;

private:
    KOBAssetHandle& m_handle;
};
