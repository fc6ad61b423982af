#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "persistence/W2EditedAsset.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

// An asset kept in a folder of its own, outside the asset database: what a
// tool that makes content saves a route or a session into, and loads it back
// from. Its files are written in place, so a commit has nothing left to do
// and a revert cannot take them back. The spec of the committed asset is made
// over the folder as it is then: its "config.txt" names the kind ("map" gives
// a MapSpec, "profile" a ProfileSpec).
//
// A folder asset is used on one thread (the world thread of the world that
// saves into it). The specs it makes live until the program ends, because a
// world keeps the spec of its route and session after the asset is gone.
class W2FolderAsset : public W2EditedAsset
{
public:
    // folder: an absolute path; it is made when missing.
    W2FolderAsset(const KUID& kuid, const CXString& folder);
    ~W2FolderAsset() override;

    bool IsValid() const override;
    bool IsOpenForEdit() const override { return IsValid(); }
    KUID GetKUID() const override { return m_kuid; }
    CXAutoReference<HolvarAssetAccessor> GetAccessor() const override;
    bool Commit(ResultsLog& log) override;
    void Revert(ResultsLog&) override {}
    SpecReference GetCommittedSpec(SpecTypeTest test) override;

    // A spec of the folder's asset as its files are now; the empty reference
    // when the folder has no readable "config.txt" or the test refuses it.
    static SpecReference MakeSpec(const KUID& kuid, const CXString& folder, SpecTypeTest test = nullptr);

private:
    KUID m_kuid;
    CXString m_folder;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};
