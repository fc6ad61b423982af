/*
 * Builds and reads packages: tag containers that hold one entry per asset plus tables derived from
 * those entries. An entry wraps a single container, so its KUID, files, compression and digest are
 * read from tags when asked for. Adding an asset refuses a null or already present KUID, stores
 * the entry's container and then rebuilds the tables. Opening compares the table of contents with
 * the assets, so code that changes the assets directly has to call KOBPackageUpdateTables before
 * saving. Functions returning a string report success with a null string and failure with a
 * message.
 */
#include "packages/KOBPackageFormat.h"

#include "config/KOBCollectConfigDependencies.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUIDSet.h"

#include <cstring>
#include <string>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// The decimal number a child name starts with; -1 when it starts otherwise.
int64_t LeadingNumber(const char* name)
{
    if (!name || *name < '0' || *name > '9')
        return -1;
    int64_t value = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        value = value * 10 + (*name - '0');
        // Testing after each digit keeps the 64-bit value far from overflow however long the name
        // is. "12abc" gives 12, and "99999999999" gives INT32_MAX.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return value;
}

// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The callers pass 5 and 7.
uint32_t RotateLeft(uint32_t value, uint32_t bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// Rolling checksum of the whole little-endian words of a block.
std::pair<uint32_t, uint32_t> BlockDigest(const uint8_t* bytes, uint64_t n)
{
    if (n <= 4)
        return {0, 0};
    // Rounds down to whole words, so the loop can't read past the end. With n = 10 this is 8: two
    // words are summed, the last two bytes don't count, and 8 is the length reported.
    const uint64_t whole = n & ~uint64_t(3);
    uint32_t sum = 0;
    for (uint64_t i = 0; i < whole; i += 4) {
        const uint32_t word = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
               uint32_t(bytes[i + 3]) << 24;
        sum = RotateLeft(sum, 7) ^ (word + 0x9E3779B9u);
    }
    // Zero is kept for blocks too short to be summed.
    if (sum == 0)
        sum = 1;
    return {uint32_t(whole), sum};
}

// The rotation makes the order of the parts matter, and the added 1 makes even a {0, 0} part leave
// a trace: folding two of them into {0, 0} gives a second value of 1, then 32 + 1 = 33. The first
// value is a plain sum that wraps at 32 bits.
void Fold(std::pair<uint32_t, uint32_t>& total, const std::pair<uint32_t, uint32_t>& part)
{
    total.first += part.first;
    total.second = RotateLeft(total.second, 5) + part.second * 0x01000193u + 1u;
    if (total.second == 0)
        total.second = 1;
}

} // namespace

KOBPackageEntry::KOBPackageEntry()
{
    config = TagContainer::MakeNew();
    config.SetString(Name("compression"), Zel::PString(kKOBCompressionLZSS));
}

KOBPackageEntry::KOBPackageEntry(TagContainer container) : config(std::move(container)) {}

KUID KOBPackageEntry::GetKUID() const
{
    return config.GetAsKUID(Name("kuid"), KUID::Null());
}

Zel::PString KOBPackageEntry::GetCompression() const
{
    const Zel::PString text = config.GetString(Name("compression"));
    // Callers get an empty string, not a null one, when the tag is absent. An entry made from an
    // existing container may lack it, since only the default constructor sets LZSS.
    return text.IsNull() ? Zel::PString("") : text;
}

void KOBPackageEntry::SetCompression(const char* compression)
{
    config.SetString(Name("compression"), Zel::PString(compression ? compression : ""));
}

TagContainer KOBPackageEntry::GetFiles() const
{
    return config.GetSoup(Name("files"));
}

void KOBPackageEntry::SetFiles(TagContainer files)
{
    config.SetSoup(Name("files"), files);
    modified = true;
}

void KOBPackageEntry::SetConfig(const TagContainer& configuration)
{
    // Has to be read before config is replaced below, because GetCompression looks in config. The
    // files are not carried over in this way, so SetFiles belongs after SetConfig.
    const Zel::PString compression = GetCompression();
    TagContainer copy;
    copy.CopyFrom(configuration);
    copy.EnsureCreated();
    config = copy;
    config.SetString(Name("compression"), compression);
    modified = true;
}

TagContainer KOBPackageEntry::MakeConfig()
{
    TagContainer result;
    result.CopyFrom(config);
    result.EnsureCreated();
    // Dropping these tags does not set modified; the flag is raised only by the changes further
    // down.
    for (const char* tag : {"files", "dsid", "compression", "folder-icon"})
        result.RemoveTag(Name(tag));

    const Zel::PString kindName = Name("kind");
    const Zel::PString kind = result.GetString(kindName);
    if (!kind.IsNull()) {
        std::string lower(kind.TextOrEmpty(), kind.Length());
        bool changed = false;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
                changed = true;
            }
        }
        if (changed) {
            result.SetString(kindName, Zel::PString(lower.c_str(), uint32_t(lower.size())));
            modified = true;
        }
    }
    if (result.HasTag(Name(".cache"))) {
        result.RemoveTag(Name(".cache"));
        modified = true;
    }

    KUIDSet dependencies;
    // Dependencies are collected from config, not from the trimmed result.
    KOBCollectConfigDependencies(GetKUID(), config, dependencies);
    MergeKuidTable(result, dependencies);
    return result;
}

void KOBPackageEntry::MergeKuidTable(TagContainer& result, const KUIDSet& dependencies)
{
    const Zel::PString tableName = Name("kuid-table");
    TagContainer table = result.GetSoup(tableName);
    if (table.IsAssigned() && table.GetTagCount() > 0) {
        if (dependencies.IsEmpty())
            return;
        KUIDSet held;
        int64_t highest = -1;
        table.ForEachTag([&](const TagView& tag) {
            const KUID kuid = tag.GetAsKUID(KUID::Null());
            if (!kuid.IsNull())
                held.Insert(kuid);
            // Starting from -1, a table without numbered names gets its first addition as "0".
            // With names "0", "1" and "4" the next one is "5", so gaps are not refilled and
            // existing rows keep their names.
            const int64_t number = LeadingNumber(tag.NameText());
            if (number > highest)
                highest = number;
        });
        TagContainer changed;
        changed.CopyFrom(table);
        bool added = false;
        for (const KUID& kuid : dependencies) {
            if (held.Contains(kuid))
                continue;
            ++highest;
            changed.SetKUID(Name(std::to_string(highest).c_str()), kuid);
            added = true;
        }
        if (added) {
            result.SetSoup(tableName, changed);
            modified = true;
        }
        return;
    }
    if (!dependencies.IsEmpty())
        modified = true;
    result.SetSoup(tableName, KOBKUIDSetToList(dependencies));
}

std::pair<uint32_t, uint32_t> KOBPackageEntry::ComputeDigest() const
{
    return KOBFilesDigest(GetFiles());
}

bool KOBPackageEntry::IsDigestValid() const
{
    const Zel::PString dsid = config.GetString(Name("dsid"));
    if (dsid.IsNull())
        return false;
    // The comparison is on text, so a change to the format in KOBFilesDigestText would make every
    // stored dsid fail.
    return std::strcmp(dsid.TextOrEmpty(), KOBFilesDigestText(GetFiles()).TextOrEmpty()) == 0;
}

std::pair<uint32_t, uint32_t> KOBFilesDigest(const TagContainer& files)
{
    std::pair<uint32_t, uint32_t> total{0, 0};
    // A folder is digested on its own and folded in as one part, so moving a file into a subfolder
    // changes the result. Names are not summed, and tags that are neither folder nor raw data are
    // passed over.
    files.ForEachTag([&](const TagView& tag) {
        if (tag.IsSoup()) {
            Fold(total, KOBFilesDigest(tag.GetSoup()));
        } else if (tag.GetKind() == BCSKindRaw) {
            Fold(total, BlockDigest(tag.GetData(), tag.GetDataSize()));
        }
    });
    return total;
}

Zel::PString KOBFilesDigestText(const TagContainer& files)
{
    const std::pair<uint32_t, uint32_t> digest = KOBFilesDigest(files);
    Zel::PString text;
    // The casts print values from 2^31 up as negative numbers: 0xFFFFFFFF becomes "-1".
    text.Format("%d:%d", int32_t(digest.first), int32_t(digest.second));
    return text;
}

TagContainer KOBKUIDSetToList(const KUIDSet& kuids)
{
    TagContainer list = TagContainer::MakeNew();
    uint64_t number = 0;
    for (const KUID& kuid : kuids) {
        if (kuid.IsNull())
            continue;
        // The number advances only for KUIDs that are stored, so skipped nulls leave no gap in the
        // names.
        list.SetKUID(Name(std::to_string(number++).c_str()), kuid);
    }
    return list;
}

void KOBKUIDListToSet(const TagContainer& list, KUIDSet& out)
{
    // Adds to out without clearing it, which lets KOBPackageUpdateTables gather the tables of many
    // entries into one set.
    list.ForEachTag([&](const TagView& tag) {
        const KUID kuid = tag.GetAsKUID(KUID::Null());
        if (!kuid.IsNull())
            out.Insert(kuid);
    });
}

Zel::PString KOBPackageOpen(TagContainer& out, HolvarAssetAccessor* accessor, const CXString& path)
{
    out.Reset();
    if (!accessor || !accessor->FileExists(path))
        return Zel::PString("Requested file does not exist.");
    TagContainer package;
    // A failed load leaves an empty package, which the kind test below then turns away.
    if (!package.LoadFromFile(accessor, path, "cdp"))
        package.Reset();
    const Zel::PString kind = package.GetString(Name("kind"));
    if (kind.IsNull() || kind.CompareTextNoCase("archive") != 0)
        return Zel::PString("Content could not be read, as the file is not a valid CDP");
    // KOBPackageUpdateTables lists each distinct, non-null KUID once, so the counts agree only
    // while every asset has a KUID of its own.
    if (package.GetSoup(Name("contents-table")).GetTagCount() != package.GetSoup(Name("assets")).GetTagCount())
        return Zel::PString("Content could not be read, as the CDP file is damaged");
    if (package.GetInt(Name("package-version"), 0) != 1)
        return Zel::PString("This content requires a newer Holvar version");
    out = package;
    return Zel::PString();
}

Zel::PString KOBPackageSave(const TagContainer& package, HolvarAssetAccessor* accessor, const CXString& path)
{
    if (!accessor || !package.SaveToFile(accessor, path, "cdp"))
        return Zel::PString("Unable to write archive file.");
    return Zel::PString();
}

Zel::PString KOBPackageAddAsset(TagContainer& package, const KOBPackageEntry& entry)
{
    const KUID kuid = entry.GetKUID();
    if (kuid.IsNull())
        return Zel::PString("Unable to add content as it doesnt not contain a valid KUID");
    // Searching before anything is written leaves the package untouched on refusal.
    if (KOBPackageFindAsset(package, kuid) >= 0) {
        Zel::PString text;
        text.Format("Unable to add content as an item with KUID %s is already present", kuid.ToString().TextOrEmpty());
        return text;
    }
    package.EnsureCreated();
    TagContainer assets = package.GetOrAddSoup(Name("assets"));
    TagContainer child = entry.config;
    assets.SetSoup(Name(kuid.ToString().TextOrEmpty()), child);
    package.SetSoup(Name("assets"), assets);
    KOBPackageUpdateTables(package);
    return Zel::PString();
}

void KOBPackageUpdateTables(TagContainer& package)
{
    package.EnsureCreated();
    KUIDSet contents;
    KUIDSet dependencies;
    KUIDSet obsoleted;
    const TagContainer assets = package.GetSoup(Name("assets"));
    const uint64_t count = assets.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer entry = assets.GetSoupAt(i);
        const KUID kuid = entry.GetAsKUID(Name("kuid"), KUID::Null());
        contents.Insert(kuid);
        KOBCollectConfigDependencies(kuid, entry, dependencies);
        KOBKUIDListToSet(entry.GetSoup(Name("obsolete-table")), obsoleted);
        const KUID obsoletes = entry.GetAsKUID(Name("obsoletes-kuid"), KUID::Null());
        if (!obsoletes.IsNull())
            obsoleted.Insert(obsoletes);
        obsoleted.Erase(kuid);
    }
    // Done after the loop because an entry may depend on one that comes later. If A needs B and C
    // and the package holds A and B, only C stays in kuid-table.
    for (const KUID& kuid : contents)
        dependencies.Erase(kuid);
    package.SetSoup(Name("contents-table"), KOBKUIDSetToList(contents));
    package.SetSoup(Name("kuid-table"), KOBKUIDSetToList(dependencies));
    package.SetSoup(Name("obsolete-table"), KOBKUIDSetToList(obsoleted));
    package.SetString(Name("kind"), Zel::PString("archive"));
    package.SetInt(Name("package-version"), 1);
}

uint32_t KOBPackageGetAssetCount(const TagContainer& package)
{
    const uint64_t count = package.GetSoup(Name("assets")).GetTagCount();
    return count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
}

KOBPackageEntry KOBPackageGetAsset(const TagContainer& package, uint32_t index)
{
    KOBPackageEntry entry{TagContainer(package.GetSoup(Name("assets")).GetSoupAt(index))};
    entry.modified = false;
    return entry;
}

int32_t KOBPackageFindAsset(const TagContainer& package, const KUID& kuid)
{
    const TagContainer assets = package.GetSoup(Name("assets"));
    const uint64_t count = assets.GetTagCount();
    const Zel::PString kuidName = Name("kuid");
    // The bound on i keeps the index within the signed return type, where -1 means not found.
    for (uint64_t i = 0; i < count && i < uint64_t(INT32_MAX); ++i) {
        if (assets.GetSoupAt(i).GetAsKUID(kuidName, KUID::Null()) == kuid)
            return int32_t(i);
    }
    return -1;
}
