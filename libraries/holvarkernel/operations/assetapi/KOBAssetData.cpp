#include "assetapi/KOBAssetData.h"

#include "assetapi/KOBAssetHandle.h"
#include "containers/BCSChunk.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"

#include <string>
#include <vector>

namespace {

TagContainer DeepCopy(const TagContainer& source)
{
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(source);
    return copy;
}

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// One value tag, keeping its kind.
void CopyTag(const TagContainer& from, TagContainer& to, const Zel::PString& name)
{
    switch (from.GetTagKind(name)) {
    case BCSKindInt:
        to.SetInt(name, from.GetInt(name, 0));
        break;
    case BCSKindFloat: {
        std::vector<float> floats;
        if (from.GetFloatArray(name, floats) && floats.size() != 1)
            to.SetFloatArray(name, floats);
        else
            to.SetFloat(name, from.GetFloat(name, 0.0f));
        break;
    }
    case BCSKindText:
    case BCSKindChars:
        to.SetString(name, from.GetString(name));
        break;
    case BCSKindKUID:
        to.SetKUID(name, from.GetAsKUID(name, KUID::Null()));
        break;
    case BCSKindNull:
        to.SetNull(name);
        break;
    default:
        to.SetRawData(name, from.GetDataBlock(name));
        break;
    }
}

bool SameTag(const TagContainer& a, const TagContainer& b, const Zel::PString& name)
{
    TagContainer left = TagContainer::MakeNew();
    TagContainer right = TagContainer::MakeNew();
    CopyTag(a, left, name);
    CopyTag(b, right, name);
    return a.GetTagKind(name) == b.GetTagKind(name) && left.Equals(right, false);
}

std::string Text(const Zel::PString& text)
{
    return text.TextOrEmpty();
}

} // namespace

TagContainer KOBGetAssetConfig(const KUID& kuid)
{
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return TagContainer();
    return AssetIndex::Global().GetCachedConfig(record.Record());
}

TagContainer KOBGetHandleConfig(KOBAssetHandle handle)
{
    AssetIndexRec* record = handle.Record();
    if (!record)
        return TagContainer();
    return AssetIndex::Global().GetCachedConfig(record);
}

TagContainer KOBGetCachedAssetSoup(const KUID& kuid, const char* key, bool create)
{
    AssetIndex& index = AssetIndex::Global();
    AssetIndexHold hold(index);
    const TagContainer entry = index.GetCachedAssetData(kuid, key, create);
    if (entry.IsNull() || entry.GetTagCount() == 0)
        return TagContainer();
    return DeepCopy(entry);
}

void KOBMergeCachedAssetSoup(const KUID& kuid, const char* key, const TagContainer& soup)
{
    if (soup.IsNull())
        return;
    AssetIndex& index = AssetIndex::Global();
    AssetIndexHold hold(index);
    TagContainer entry = index.GetCachedAssetData(kuid, key, true);
    if (entry.IsNull() || entry.Equals(soup, false))
        return;
    // Tag by tag, in place: a tag of the soup replaces the stored one of its name.
    const TagContainer incoming = DeepCopy(soup);
    bool changed = false;
    for (uint64_t i = 0; i < incoming.GetTagCount(); ++i) {
        const Zel::PString name = incoming.GetTagName(i);
        const TagContainer child = incoming.GetSoup(name);
        if (!child.IsNull()) {
            if (entry.GetSoup(name).Equals(child, false))
                continue;
            entry.RemoveTag(name);
            TagContainer copy = DeepCopy(child);
            entry.SetSoup(name, copy);
        } else {
            if (entry.HasTag(name) && SameTag(entry, incoming, name))
                continue;
            entry.RemoveTag(name);
            CopyTag(incoming, entry, name);
        }
        changed = true;
    }
    if (changed)
        index.MarkDirty(AssetIndex::kDirtyCachedData);
}

bool KOBHasCachedAssetSoup(const KUID& kuid, const char* key)
{
    return AssetIndex::Global().HasCachedAssetData(kuid, key);
}

bool KOBGetScriptFromConfig(const TagContainer& config, CXString& scriptPath, CXString& className)
{
    scriptPath = CXString();
    className = CXString();
    if (config.IsNull())
        return false;
    std::string path = Text(config.GetString(Name("script")));
    if (path.empty())
        path = Text(config.GetString(Name("scriptlibrary")));
    std::string stem = path;
    if (!path.empty()) {
        const size_t slash = path.find_last_of("/\\");
        const size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            stem = path.substr(0, dot);
            path = stem;
        }
        path += ".gs";
    }
    std::string name = Text(config.GetString(Name("class")));
    if (name.empty())
        name = Text(config.GetString(Name("scriptclass")));
    if (name.empty()) {
        const size_t slash = stem.find_last_of("/\\");
        name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    }
    for (char& c : path)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    scriptPath = CXString(path.data(), path.size());
    className = CXString(name.data(), name.size());
    return !path.empty() && !name.empty();
}

bool KOBGetAssetDependencies(const KUID& kuid, KUIDSet& out)
{
    if (!kuid.IsNull())
        AssetRelationTable::Dependencies().GetForward(kuid, out);
    return true;
}

bool KOBAddDependenciesOfSet(const KUIDSet& kuids, KUIDSet& out)
{
    for (const KUID& kuid : kuids)
        KOBGetAssetDependencies(kuid, out);
    return true;
}

bool KOBGetDependencyClosure(KUIDSet& in, KUIDSet& out)
{
    KOBAddDependenciesOfSet(in, out);
    KOBResolveObsoletionSetPreferInstalled(out);
    for (;;) {
        in = out;
        KOBAddDependenciesOfSet(in, out);
        KOBResolveObsoletionSetPreferInstalled(out);
        if (in.Size() == out.Size())
            break;
    }
    in.Clear();
    return true;
}

bool KOBGetAssetDependants(const KUID& kuid, KUIDSet& out)
{
    if (!kuid.IsNull())
        AssetRelationTable::Dependencies().GetDependants(kuid, out);
    return true;
}

bool KOBGetObsoletionFamily(const KUID& kuid, KUIDSet& out)
{
    if (kuid.IsNull())
        return true;
    AssetIndex& index = AssetIndex::Global();
    out.Insert(kuid);
    const KUID newest = index.ResolveObsoletion(kuid);
    if (!newest.IsNull())
        out.Insert(newest);
    index.GetObsoletedBy(newest.IsNull() ? kuid : newest, out);
    return true;
}

bool KOBAddObsoletionFamilies(const KUIDSet& kuids, KUIDSet& out)
{
    for (const KUID& kuid : kuids)
        KOBGetObsoletionFamily(kuid, out);
    return true;
}

KUID KOBResolveObsoletion(const KUID& kuid)
{
    return AssetIndex::Global().ResolveObsoletion(kuid);
}

KUID KOBResolveLocalObsoletion(const KUID& kuid)
{
    return AssetIndex::Global().ResolveLocalObsoletion(kuid);
}

namespace {

template <typename F>
void ReplaceEach(KUIDSet& set, F resolve)
{
    KUIDSet resolved;
    for (const KUID& kuid : set)
        resolved.Insert(kuid.IsNull() ? kuid : resolve(kuid));
    set = resolved;
}

} // namespace

void KOBResolveObsoletionSet(KUIDSet& set)
{
    ReplaceEach(set, [](const KUID& kuid) { return KOBResolveObsoletion(kuid); });
}

void KOBResolveLocalObsoletionSet(KUIDSet& set)
{
    ReplaceEach(set, [](const KUID& kuid) { return KOBResolveLocalObsoletion(kuid); });
}

void KOBResolveObsoletionSetPreferInstalled(KUIDSet& set)
{
    ReplaceEach(set, [](const KUID& kuid) {
        const KUID installed = KOBResolveLocalObsoletion(kuid);
        if (installed != kuid && AssetIndex::Global().IsKnown(installed))
            return installed;
        return KOBResolveObsoletion(kuid);
    });
}

void KOBRecordObsoletion(const KUID& oldKuid, const KUID& newKuid)
{
    if (oldKuid.IsNull() || newKuid.IsNull() || oldKuid == newKuid)
        return;
    AssetIndex& index = AssetIndex::Global();
    // Moves the obsoletion generation and marks the database itself.
    index.AddObsoletion(oldKuid, newKuid);
}
