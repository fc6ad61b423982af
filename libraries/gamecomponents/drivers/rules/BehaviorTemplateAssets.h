#pragma once

#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "kuid/KUID.h"

class ResultsLog;

// A template save's edits of its asset in the asset database: the asset
// opened for editing (the null KUID: a new asset is created and its KUID
// given back), its "config.txt" read from and written to the editing copy in
// text form, and the edits committed. A program's BehaviorHost forwards its
// template-asset calls here. The database reports its failures into the log.
//
// An asset whose configuration could not be written is left open in its
// editing copy, uncommitted: the copy may hold part of the new file.
//
// One save at a time, on the thread that opened the asset (the handle's rule).
class BehaviorTemplateAssets
{
public:
    explicit BehaviorTemplateAssets(ResultsLog* log = nullptr) : m_log(log) {}

    bool Open(KUID& asset, TagContainer& config);
    bool SaveConfig(const KUID& asset, const TagContainer& config);
    bool Commit(const KUID& asset);

private:
    bool Holds(const KUID& asset) const;

    ResultsLog* m_log;
    KOBAssetHandle m_handle;
};
