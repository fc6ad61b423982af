// Merging a record found by a scan into the record the index already holds
// for the same KUID.

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

#include <cstring>

namespace {

constexpr uint8_t kListedBits = AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce;
constexpr uint8_t kOriginBits = AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet;

bool IsAbsoluteStorage(const Zel::String& text)
{
    return text.Text() && text.Text()[0] == '!';
}

bool SameText(const Zel::String& a, const Zel::String& b)
{
    return std::strcmp(a.Text() ? a.Text() : "", b.Text() ? b.Text() : "") == 0;
}

bool SameRoot(const Zel::PString& a, const Zel::PString& b)
{
    return std::strcmp(a.Text() ? a.Text() : "", b.Text() ? b.Text() : "") == 0;
}

bool IsRoot(const Zel::PString& root, const char* name)
{
    return root.Text() && std::strcmp(root.Text(), name) == 0;
}

bool IsReadOnlyArea(const Zel::PString& root)
{
    return IsRoot(root, "packages") || IsRoot(root, "builtin");
}

// Edit folder and local copy: equal texts stay, an empty side takes the
// other, an absolute text wins over a relative one; two different texts of
// one kind cannot be merged.
bool MergeStorageText(const Zel::String& found, Zel::String& kept)
{
    if (SameText(found, kept) || found.IsEmpty())
        return true;
    if (kept.IsEmpty()) {
        kept = found;
        return true;
    }
    const bool foundAbsolute = IsAbsoluteStorage(found);
    if (foundAbsolute == IsAbsoluteStorage(kept))
        return false;
    if (foundAbsolute)
        kept = found;
    return true;
}

CXString CanonicalLocation(const CXString& location)
{
    return KOBCanonicalPath(location.Text(), true);
}

// Both original copies opened: the same storage when their location strings
// agree, as written or in canonical form.
bool SameOriginalStorage(const AssetIndexRec& a, const AssetIndexRec& b)
{
    const auto first = a.OpenOriginalStorage();
    const auto second = b.OpenOriginalStorage();
    if (!first || !second)
        return false;
    KOBAccessorServices& services = KOBAccessorServices::Get();
    const CXString one = services.LocationString(first.Get());
    const CXString two = services.LocationString(second.Get());
    if (one.IsEmpty() || two.IsEmpty())
        return false;
    return one == two || CanonicalLocation(one) == CanonicalLocation(two);
}

bool MergeOriginal(const AssetIndexRec& found, AssetIndexRec& copy)
{
    if (found.originalPath.IsEmpty())
        return true;
    if (copy.originalPath.IsEmpty()) {
        copy.originalRoot = found.originalRoot;
        copy.originalPath = found.originalPath;
        return true;
    }
    if (SameRoot(found.originalRoot, copy.originalRoot) && SameText(found.originalPath, copy.originalPath))
        return true;
    if (!SameRoot(found.originalRoot, copy.originalRoot) && !IsRoot(found.originalRoot, "!") &&
        !IsRoot(copy.originalRoot, "!"))
        return false;
    if ((copy.status1 & kOriginBits) && !(found.status1 & kOriginBits))
        return false;
    return SameOriginalStorage(found, copy);
}

} // namespace

bool AssetIndexRec::MergeInto(AssetIndexRec& existing, bool& changed) const
{
    changed = false;
    if (kuid != existing.kuid)
        return false;
    AssetIndexRec copy(existing);
    if (!MergeStorageText(editFolder, copy.editFolder) || !MergeStorageText(localPath, copy.localPath))
        return false;
    if (!MergeOriginal(*this, copy)) {
        // A package or built-in copy seen again beside a built-in record is
        // the same installation: keep the record's own original.
        if (!(IsReadOnlyArea(originalRoot) && (existing.status1 & kBuiltIn)))
            return false;
        copy.originalRoot = existing.originalRoot;
        copy.originalPath = existing.originalPath;
    }
    copy.status0 |= uint8_t(status0 & (kListedBits | kPristine));
    copy.status1 |= uint8_t(status1 & kOriginBits);
    copy.status0 &= uint8_t(~kInArchiveKnown);

    if (!copy.localPath.IsEmpty() && !(copy.status2 & kCommitPrivilege))
        return false;
    changed = !SameText(copy.localPath, existing.localPath) || !SameRoot(copy.originalRoot, existing.originalRoot) ||
              !SameText(copy.originalPath, existing.originalPath);
    if (changed && IsReadOnlyArea(copy.originalRoot) && SameRoot(copy.originalRoot, originalRoot) &&
        KOBCanonicalPath(copy.originalPath.Text(), false) == KOBCanonicalPath(originalPath.Text(), false)) {
        // The scan's own reading of a read-only area is the fresher one.
        const uint8_t listed = uint8_t(copy.status0 & kListedBits);
        existing = *this;
        existing.status0.Update(kListedBits, uint8_t(listed));
        return true;
    }
    existing = copy;
    return true;
}
