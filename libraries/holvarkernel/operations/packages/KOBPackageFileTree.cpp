/*
 * Converts between folders on disk and trees of named tags, where a nested container is a folder
 * and a raw block is a file. Import walks a folder and reads each file into a block; extraction
 * walks the tags and writes the blocks back, under one of three methods: plain, LZSS or a
 * reference to a file elsewhere. The check functions walk the same structures without writing, and
 * a package tree should be checked before it is extracted, because extraction passes over bad
 * names in silence. Limits on total size and number of files are carried through the recursion in
 * shared state. The walks go on after an error so that one run reports as many problems as it can.
 */
#include "packages/KOBPackageFileTree.h"

#include "compression/ZelLZSSCompress.h"
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "folders/KOBLocation.h"
#include "lists/HolvarAssetFileList.h"
#include "packages/KOBPackageFormat.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "text/CXTextBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr uint32_t kLZSSLevel = 9;

// One message into the log, its parameters in name / value pairs.
void Report(ResultsLog* log, int32_t level, const char* key, const char* name1 = nullptr, const char* value1 = nullptr,
            const char* name2 = nullptr, const char* value2 = nullptr)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    if (name1)
        parameters.SetString(TagContainer::MakeTagName(name1), Zel::PString(value1 ? value1 : ""));
    if (name2)
        parameters.SetString(TagContainer::MakeTagName(name2), Zel::PString(value2 ? value2 : ""));
    log->AddMessage(level, key, &parameters);
}

CXString LocationOf(HolvarAssetAccessor* accessor)
{
    CXString location;
    if (accessor)
        accessor->GetLocationString(location);
    return location;
}

// Handles ASCII letters only, so the result does not depend on the locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Takes the length from the caller and compares from the end: for "a.TXT" and ".txt" it starts at
// index 5 - 4 = 1.
bool EndsWithNoCase(const char* text, uint64_t length, const char* suffix)
{
    const uint64_t n = std::strlen(suffix);
    if (length < n)
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        if (Lower(text[length - n + i]) != Lower(suffix[i]))
            return false;
    }
    return true;
}

// Import stores these names, so a tree holds lower-case names whatever the case on disk.
CXString LowerLastComponent(const CXString& path)
{
    CXString name = path.LastPathComponent();
    name.ToLowerAscii();
    return name;
}

CXString Join(const CXString& folder, const char* name)
{
    CXString joined(folder);
    joined.AppendPathComponent(name);
    return joined;
}

// A joined sub path that could leave the tree: absolute, a doubled
// separator, or a component of dots alone.
bool IsUnsafeSubPath(const CXString& sub)
{
    const std::string_view text = sub.View();
    // The empty path is the root of the tree itself and is allowed.
    if (text.empty())
        return false;
    if (text.front() == '/' || text.front() == '\\')
        return true;
    size_t start = 0;
    // The loop runs one step past the last character so that the final component is tested too. In
    // "a/../b" the component ".." is caught at index 4, and a trailing separator as in "a/" leaves
    // an empty last component, which is refused.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '\\') {
            const std::string_view component = text.substr(start, i - start);
            if (component.empty())
                return true;
            if (component.find_first_not_of('.') == std::string_view::npos)
                return true;
            start = i + 1;
        }
    }
    return false;
}

// Holds the accessor's lock on a path for a scope.
class PathLock
{
public:
    PathLock(HolvarAssetAccessor* accessor, const CXString& path) : m_accessor(accessor), m_path(path)
    {
        // Callers must ask Locked before working on the path, since a null accessor or a failed
        // lock still leaves a constructed object.
        m_locked = accessor && accessor->LockNativePath(path);
    }
    ~PathLock()
    {
        if (m_locked)
            m_accessor->UnlockNativePath(m_path);
    }
    // A copy would unlock the same path a second time.
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    HolvarAssetAccessor* m_accessor;
    CXString m_path;
    bool m_locked = false;
};

// Always returns false, so that a caller can report and fail in one statement.
bool ReportDeadlock(HolvarAssetAccessor* accessor, const CXString& path, ResultsLog* log)
{
    Report(log, ResultsLevelError, "$kob_path_deadlock", "archive", LocationOf(accessor).Text(), "path", path.Text());
    return false;
}

// Passed by reference through the whole import, so changes made deep in the tree are seen by every
// later file.
struct ImportState
{
    HolvarAssetAccessor* accessor;
    // The longest full path allowed, counted with the root folder's own path included.
    uint64_t limit;
    const char* compression;
    ResultsLog* log;
    int32_t flags;
    // Bytes that may still be read; KOBReadPackageFile lowers it with each file.
    uint64_t budget;
};

// On failure the container still holds everything that could be read, so the return value alone
// tells whether the tree is complete.
bool ImportFolder(TagContainer& out, const CXString& folder, ImportState& state)
{
    out.EnsureCreated();
    CXAutoReference<HolvarAssetFileList> list;
    if (!state.accessor->GetFileList(list, folder) || !list) {
        Report(state.log, ResultsLevelError, "$kob_package_folder_read_err", "folder_path", folder.Text());
        return false;
    }
    bool result = true;
    for (; list->HasCurrent(); list->Next()) {
        CXString full;
        list->GetCurrentPath(full);
        const CXString name = LowerLastComponent(full);
        if (KOBIsIgnoredFile(name.Text()))
            continue;
        if (!KOBIsValidPackageFileName(name.Text(), name.Length())) {
            Report(state.log, ResultsLevelError, "$kob_package_file_bad_name", "file_name", name.Text());
            result = false;
            continue;
        }
        if (full.Length() > state.limit) {
            Report(state.log, ResultsLevelError, "$kob_package_filepath_too_long", "file_path", full.Text());
            result = false;
            continue;
        }
        // An accessor may present an archive as a folder. The extension decides first, so the
        // archive is stored as one file and not unpacked into the tree.
        const bool archive = full.HasPathExtension("hvarc");
        if (state.accessor->IsFolder(full) && !archive) {
            TagContainer sub = TagContainer::MakeNew();
            // The subfolder is imported before the results are combined, so an earlier error does
            // not keep it from being read.
            const bool ok = ImportFolder(sub, full, state);
            out.SetSoup(Zel::PString(name.Text(), uint32_t(name.Length())), sub);
            result = result && ok;
            continue;
        }
        const bool taken = (state.flags & kKOBTreeAnyType) || KOBIsPackageFileExtension(name.Text()) || archive;
        if (taken) {
            BCSRawDataPtr block;
            if (KOBReadPackageFile(block, state.accessor, full, state.compression, state.log, state.budget))
                out.SetRawData(Zel::PString(name.Text(), uint32_t(name.Length())), block);
            else
                result = false;
        } else if (!(state.flags & kKOBTreeSkipUnknownTypes)) {
            // Without the skip flag an unknown type fails the import although it is logged as a
            // warning. With the flag it is left out without a message.
            Report(state.log, ResultsLevelWarning, "$kob_package_file_bad_ext", "file_name", full.Text());
            result = false;
        }
    }
    return result;
}

struct ExtractState
{
    HolvarAssetAccessor* accessor;
    const char* compression;
    ResultsLog* log;
    int32_t flags;
    // Files an asset's package may hold: far above real assets, so that a
    // hostile package cannot fill a folder without end.
    uint32_t maxFiles = 0;
    // Counts over the whole tree and not per folder, as the same state is passed down.
    uint32_t files = 0;
};

bool ExtractFolder(const TagContainer& files, const CXString& folder, ExtractState& state);

// The lock is held while everything below the path is extracted, so locks nest from the root down
// to the folder being written.
bool ExtractLocked(const TagContainer& files, const CXString& path, ExtractState& state)
{
    const PathLock lock(state.accessor, path);
    if (!lock.Locked())
        return ReportDeadlock(state.accessor, path, state.log);
    return ExtractFolder(files, path, state);
}

bool ExtractFolder(const TagContainer& files, const CXString& folder, ExtractState& state)
{
    state.accessor->CreateFolder(folder);
    bool result = true;
    files.ForEachTag([&](const TagView& tag) {
        const char* name = tag.NameText();
        // Leaving the lambda ends only this tag, and the walk goes on with the next. Such entries
        // do not change the result; KOBCheckPackageFileTree is what reports them.
        if (!KOBIsValidPackageFileName(name, tag.NameLength()))
            return;
        const CXString sub = Join(folder, name);
        if (tag.IsSoup()) {
            if (IsUnsafeSubPath(sub))
                return;
            const bool ok = ExtractLocked(tag.GetSoup(), sub, state);
            result = result && ok;
        } else if (tag.GetKind() == BCSKindRaw) {
            // A file of an unlisted type is left out without a message and without failing. It
            // does not count towards the limit.
            if ((state.flags & kKOBTreeAnyType) || KOBIsPackageFileExtension(name)) {
                if (++state.files > state.maxFiles) {
                    // Reported once only. With a limit of 2, the third file raises the count to 3
                    // and logs, while the fourth makes it 4 and fails in silence.
                    if (state.files == state.maxFiles + 1)
                        Report(state.log, ResultsLevelError, "$kob_package_too_many_files", "count",
                               std::to_string(state.maxFiles).c_str());
                    result = false;
                    return;
                }
                // Holds the block until the write below has returned.
                const BCSChunkPtr kept = tag.Keep();
                const bool ok = KOBWritePackageFile(BCSRawData::OfChunk(kept.Get()), state.accessor, sub, state.compression, state.log,
                                                    state.flags);
                result = result && ok;
            }
        } else {
            Report(state.log, ResultsLevelError, "$kob_package_unknown_format", "type",
                   std::to_string(tag.GetKind()).c_str());
            result = false;
        }
    });
    return result;
}

bool WriteAll(HolvarAssetAccessor* accessor, const CXString& path, const uint8_t* bytes, uint64_t n, ResultsLog* log)
{
    std::unique_ptr<CXStream> stream = accessor->OpenForWriting(path, HolvarStreamModeCreateWrite);
    if (!stream) {
        Report(log, ResultsLevelError, "$kob_package_unable_to_write", "path", path.Text());
        return false;
    }
    // With no bytes the file is still created, as an empty one, and the pointer may be null.
    if (n > 0)
        stream->Write(bytes, n);
    // Buffered data may fail to reach the disk only at the close, so the close result counts as
    // part of the write.
    if (stream->HasFailed() || stream->Close() != CXResultOK) {
        Report(log, ResultsLevelError, "$kob_package_unable_to_write", "path", path.Text());
        return false;
    }
    return true;
}

// The stored length of an LZSS block, checked against the coded bytes that
// follow it; false for a block that is too short or claims too much.
bool LZSSStoredLength(const uint8_t* bytes, uint64_t n, uint32_t& stored)
{
    if (n < 4)
        return false;
    // Little-endian: the bytes 5, 1, 0, 0 mean 5 + 256 = 261.
    stored = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    const uint64_t coded = n - 4;
    // An empty file is exactly four zero bytes. Anything after them contradicts the length.
    if (stored == 0)
        return coded == 0;
    if (coded == 0)
        return false;
    // Bounds the claimed length before anyone allocates it. Ten coded bytes may claim at most 10 *
    // kKOBLZSSMaxExpansion, and the product is formed in 64 bits so that it cannot wrap.
    return uint64_t(stored) <= coded * kKOBLZSSMaxExpansion && stored <= kKOBPackageBudget;
}

// Adds up the size across all levels through the shared total. Folders are entered even after an
// error, so that their problems are reported too.
bool CheckTree(const TagContainer& files, const CXString& folder, bool lzss, bool references, int32_t flags,
               ResultsLog* log, uint64_t& total)
{
    bool result = true;
    files.ForEachTag([&](const TagView& tag) {
        const char* name = tag.NameText();
        const CXString sub = Join(folder, name);
        // The name must pass by itself, and the joined path must also stay inside the tree.
        if (!KOBIsValidPackageFileName(name, tag.NameLength()) || std::strlen(name) != tag.NameLength() ||
            IsUnsafeSubPath(sub)) {
            Report(log, ResultsLevelError, "$kob_package_file_bad_name", "file_name", sub.Text());
            result = false;
            return;
        }
        if (tag.IsSoup()) {
            if (!CheckTree(tag.GetSoup(), sub, lzss, references, flags, log, total))
                result = false;
            return;
        }
        if (tag.GetKind() != BCSKindRaw) {
            Report(log, ResultsLevelError, "$kob_package_unknown_format", "type", std::to_string(tag.GetKind()).c_str());
            result = false;
            return;
        }
        if (!(flags & kKOBTreeAnyType) && !KOBIsPackageFileExtension(name))
            return; // extraction leaves it out
        uint64_t size = tag.GetDataSize();
        // A reference block is only parsed here. The file it points to is not opened, and its size
        // does not enter the total.
        if (references) {
            CXString location;
            CXString path;
            if (!KOBParseFilePathBlock(tag.GetData(), tag.GetDataSize(), location, path)) {
                Report(log, ResultsLevelError, "$kob_package_copy_failed_internal", "path", sub.Text());
                result = false;
            }
            return;
        }
        if (lzss) {
            uint32_t stored = 0;
            if (!LZSSStoredLength(tag.GetData(), tag.GetDataSize(), stored)) {
                Report(log, ResultsLevelError, "$kob_package_bad_length", "file_path", sub.Text());
                result = false;
                return;
            }
            // The unpacked size is what will land on disk, so that is counted and not the coded
            // size.
            size = stored;
        }
        total += size;
        // The total only grows, so once it is over the budget each further counted file fails and
        // repeats the message.
        if (total > kKOBPackageBudget) {
            Report(log, ResultsLevelError, "$kob_package_overall_too_large");
            result = false;
        }
    });
    return result;
}

} // namespace

bool KOBIsValidPackageFileName(const char* name, uint64_t length)
{
    if (!name || length == 0)
        return false;
    // Refusing a leading dot also rules out "." and "..".
    if (name[0] == ' ' || name[0] == '.' || name[0] == '~')
        return false;
    if (name[length - 1] == ' ')
        return false;
    for (uint64_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The separators '/', '\' and ':' are not in the list, so a valid name is a single path
        // component.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        std::strchr(" $&'()+,-._~", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte would pass the test
        // above and has to be refused separately.
        if (!ok || c == 0)
            return false;
    }
    return true;
}

bool KOBIsIgnoredFile(const char* name)
{
    if (!name)
        return false;
    const uint64_t length = std::strlen(name);
    for (const char* ignored : {"thumbs.db", "pspbrwse.jbf", ".ds_store"}) {
        // Equal length together with a matching suffix means the whole name is equal, whatever its
        // case.
        if (length == std::strlen(ignored) && EndsWithNoCase(name, length, ignored))
            return true;
    }
    if (length >= 4 && name[length - 4] == '.') {
        const char* tail = name + length - 3;
        // Unlike the names above, these endings are compared with case. The callers in this code
        // pass names that are already lower-cased.
        return std::strcmp(tail, "imw") == 0 || std::strcmp(tail, "gmw") == 0;
    }
    return false;
}

bool KOBIsPackageFileExtension(const char* name)
{
    static const char* const kExtensions[] = {
        "txt",  "bmp", "tga", "chump", "pm",  "im",  "kin", "wav", "jpg", "jpeg", "gnd", "ref",
        "tso",  "obs", "trk", "texture", "bmk", "dat", "gs",  "gse", "html", "htm", "evt", "lm",
        "mp3",  "lst", "pfx", "tfx", "avi", "wmv", "lyr", "trc", "srt", "rlr", "save"};
    if (!name)
        return false;
    const uint64_t length = std::strlen(name);
    for (const char* extension : kExtensions) {
        // The dot is part of the suffix, so "a.txt" matches and "atxt" does not. Archives ending
        // in ".hvarc" are not in the list, and import admits them by a test of its own.
        const std::string suffix = std::string(".") + extension;
        if (EndsWithNoCase(name, length, suffix.c_str()))
            return true;
    }
    return false;
}

bool KOBImportFileTree(TagContainer& out, HolvarAssetAccessor* accessor, const CXString& path, const char* compression,
                       ResultsLog* log, int32_t flags)
{
    // Whatever the container held before is dropped, even when the import then fails.
    out = TagContainer::MakeNew();
    if (!accessor)
        return false;
    // The inner scope releases the lock before the failure message is put together.
    bool ok = false;
    {
        const PathLock lock(accessor, path);
        if (!lock.Locked())
            return ReportDeadlock(accessor, path, log);
        // The limit is relative to the root, so a tree that lies deep on disk is allowed paths as
        // long below it as one near the top.
        ImportState state{accessor, path.Length() + kKOBPackagePathSlack, compression ? compression : "", log, flags,
                          kKOBPackageBudget};
        ok = ImportFolder(out, path, state);
    }
    if (!ok) {
        CXString native;
        accessor->GetNativePath(native, path);
        CXTextBuilder text = CXTextBuilder::InitFromTextTag("$kob_importfiletree_failed");
        ResultsLog::ReplaceAll(text, "$(PATH)", native.Text());
        // This summary goes to the log of the current context; the details went to the log that
        // was passed in.
        VoskLogContext::LogBuilderToCurrent(ResultsLevelError, text, KUID::Null());
    }
    return ok;
}

// Fills a null block both on failure and for an empty uncompressed file, so only the return value
// tells the two apart. KOBWritePackageFile turns a null block back into an empty file.
bool KOBReadPackageFile(BCSRawDataPtr& out, HolvarAssetAccessor* accessor, const CXString& path,
                        const char* compression, ResultsLog* log, uint64_t& budget)
{
    out.Reset();
    const char* method = compression ? compression : "";
    std::unique_ptr<CXStream> stream = accessor ? accessor->OpenForReading(path, 0) : nullptr;
    if (!stream) {
        Report(log, ResultsLevelError, "$kob_package_file_read_err", "file_path", path.Text());
        return false;
    }
    const uint64_t size = stream->GetSize();
    // Tested before anything is allocated. The length field of an LZSS block has 32 bits, and the
    // buffer sizes below rely on that bound too.
    if (size > UINT32_MAX || size > budget) {
        Report(log, ResultsLevelError, "$kob_package_overall_too_large");
        return false;
    }
    const uint32_t n = uint32_t(size);
    // The file's size on disk is charged whatever the method, references included, and it is not
    // given back if a later step fails.
    budget -= n;

    auto outOfMemory = [&]() {
        Report(log, ResultsLevelError, "$kob_package_file_too_large", "file_path", path.Text());
        // With the budget at zero, every later file that is not empty is refused at the size test
        // instead of trying another large allocation.
        budget = 0;
        return false;
    };

    if (std::strcmp(method, kKOBCompressionFilePath) == 0) {
        // Only the location and path are stored, so the file has to be there still when the block
        // is written out.
        const std::string block = KOBMakeFilePathBlock(LocationOf(accessor), path);
        out = BCSRawData::CreateCopy(block.data(), block.size());
        return true;
    }
    const bool lzss = std::strcmp(method, kKOBCompressionLZSS) == 0;
    if (!lzss && method[0] != '\0') {
        Report(log, ResultsLevelError, "$kob_package_compression_err");
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(n > 0 ? new (std::nothrow) uint8_t[n] : nullptr);
    if (n > 0 && !bytes)
        return outOfMemory();
    // A file that became shorter after its size was taken fails here instead of leaving part of
    // the buffer unset.
    if (n > 0 && stream->ReadBytes(bytes.get(), n) != n) {
        Report(log, ResultsLevelError, "$kob_package_file_read_err", "file_path", path.Text());
        return false;
    }
    if (!lzss) {
        if (n > 0)
            out = BCSRawData::Create(bytes.release(), n);
        return true;
    }
    // Four bytes for the length plus room for n + 1 coded bytes. A file of 100 bytes gets a buffer
    // of 105, of which the compressor may use 101.
    const uint64_t capacity = uint64_t(n) + 5;
    std::unique_ptr<uint8_t[]> coded(new (std::nothrow) uint8_t[capacity]);
    if (!coded)
        return outOfMemory();
    coded[0] = uint8_t(n);
    coded[1] = uint8_t(n >> 8);
    coded[2] = uint8_t(n >> 16);
    coded[3] = uint8_t(n >> 24);
    uint32_t codedLength = 0;
    if (n > 0) {
        codedLength = LZSSCompressMemory(coded.get() + 4, n + 1, bytes.get(), n, kLZSSLevel);
        // Zero is the compressor's failure result. An empty file never gets here, so it cannot be
        // mistaken for one.
        if (codedLength == 0) {
            Report(log, ResultsLevelError, "$kob_package_file_too_large", "file_path", path.Text());
            return false;
        }
    }
    // Copies just the used part of the buffer. An empty file gives four zero bytes, the form
    // LZSSStoredLength expects.
    out = BCSRawData::CreateCopy(coded.get(), uint64_t(codedLength) + 4);
    return true;
}

// Does not remove what was written before an error. A caller that needs all or nothing extracts
// into a temporary folder and deletes it on failure, as KOBInstallPrebuiltPackage does.
bool KOBExtractFileTree(const TagContainer& files, HolvarAssetAccessor* accessor, const CXString& path,
                        const char* compression, ResultsLog* log, int32_t flags)
{
    if (!accessor)
        return false;
    ExtractState state{accessor, compression ? compression : "", log, flags};
    // Before the database's settings are loaded (a tool or test without one)
    // the default holds; reading them then would wait for the load.
    const int32_t bound = AssetIndex::Global().AreSettingsLoaded()
                              ? KOBGetSettingInt("developer", "max_package_files", kKOBDefaultMaxPackageFiles)
                              : kKOBDefaultMaxPackageFiles;
    // A setting of zero or less becomes 1. Without this a negative value would turn into a huge
    // unsigned limit.
    state.maxFiles = uint32_t(std::max(1, bound));
    return ExtractLocked(files, path, state);
}

bool KOBWritePackageFile(const BCSRawDataPtr& block, HolvarAssetAccessor* accessor, const CXString& path,
                         const char* compression, ResultsLog* log, int32_t flags)
{
    const char* method = compression ? compression : "";
    const uint8_t* bytes = block ? block->GetBytes() : nullptr;
    const uint64_t n = block ? block->GetLength() : 0;
    if (method[0] == '\0')
        return WriteAll(accessor, path, bytes, n, log);

    if (std::strcmp(method, kKOBCompressionLZSS) == 0) {
        uint32_t stored = 0;
        // Also covers a null block: its length is 0, so it is refused before any byte is read.
        if (!LZSSStoredLength(bytes, n, stored)) {
            Report(log, ResultsLevelError, "$kob_package_decompress_failed");
            return false;
        }
        // An empty file has no coded bytes, so the decoder is not called.
        if (stored == 0)
            return WriteAll(accessor, path, nullptr, 0, log);
        std::unique_ptr<uint8_t[]> decoded(new (std::nothrow) uint8_t[stored]);
        if (!decoded) {
            Report(log, ResultsLevelError, "$kob_package_file_too_large", "file_path", path.Text());
            return false;
        }
        const uint32_t produced = LZSSDecompressMemory(decoded.get(), stored, bytes + 4, uint32_t(n - 4));
        // Checked before the target is opened, so a damaged block does not replace an existing
        // file with partial data.
        if (produced != stored) {
            Report(log, ResultsLevelError, "$kob_package_decompress_failed");
            return false;
        }
        return WriteAll(accessor, path, decoded.get(), stored, log);
    }

    if (std::strcmp(method, kKOBCompressionFilePath) == 0) {
        // Following a reference copies a file from a place that the block names, so the caller has
        // to allow it explicitly.
        if (!(flags & kKOBTreeReferencesAllowed)) {
            Report(log, ResultsLevelError, "$kob_package_reference_refused", "path", path.Text());
            return false;
        }
        CXString location;
        CXString source;
        CXAutoReference<HolvarAssetAccessor> from;
        if (KOBParseFilePathBlock(bytes, n, location, source))
            from = KOBGetAccessorFromLocation(location);
        // Reached both for a malformed block and for a location with no accessor, and both give
        // the same message.
        if (!from) {
            Report(log, ResultsLevelError, "$kob_package_copy_failed_internal", "path", path.Text());
            return false;
        }
        if (!KOBCopyFileBetweenAccessors(accessor, from.Get(), source, path)) {
            Report(log, ResultsLevelError, "$kob_package_copy_failed", "from_path", source.Text(), "to_path",
                   path.Text());
            return false;
        }
        return true;
    }
    Report(log, ResultsLevelError, "$kob_package_compression_err");
    return false;
}

// Goes by names alone and opens no file. An entry that fails on its name is not entered, so
// problems inside such a folder show up only once it is renamed.
bool KOBCheckAssetFolderNames(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log)
{
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor || !accessor->GetFileList(list, folder) || !list) {
        Report(log, ResultsLevelError, "$kob_package_folder_err", "folder_path", folder.Text());
        return false;
    }
    bool result = true;
    for (; list->HasCurrent(); list->Next()) {
        CXString full;
        list->GetCurrentPath(full);
        const CXString name = LowerLastComponent(full);
        if (KOBIsIgnoredFile(name.Text()))
            continue;
        if (!KOBIsValidPackageFileName(name.Text(), name.Length())) {
            Report(log, ResultsLevelError, "$kob_package_file_bad_name", "file_name", name.Text());
            result = false;
        } else if (accessor->IsFolder(full)) {
            // The recursive call stands first because && would skip it after an earlier error and
            // its messages would be lost.
            result = KOBCheckAssetFolderNames(accessor, full, log) && result;
        } else if (!KOBIsPackageFileExtension(name.Text())) {
            Report(log, ResultsLevelError, "$kob_package_file_bad_ext", "file_name", name.Text());
            result = false;
        }
    }
    return result;
}

bool KOBCheckCommitFolderNames(HolvarAssetAccessor* folder, ResultsLog* log)
{
    // The empty path stands for the accessor's own root folder.
    return KOBCheckAssetFolderNames(folder, CXString(), log);
}

// Meant to run before KOBExtractFileTree with the same method and flags, as the flags decide which
// files are counted and whether references pass.
bool KOBCheckPackageFileTree(const TagContainer& files, const char* compression, int32_t flags, ResultsLog* log)
{
    const char* method = compression ? compression : "";
    const bool lzss = std::strcmp(method, kKOBCompressionLZSS) == 0;
    const bool references = std::strcmp(method, kKOBCompressionFilePath) == 0;
    if (!lzss && !references && method[0] != '\0') {
        Report(log, ResultsLevelError, "$kob_package_compression_err");
        return false;
    }
    if (references && !(flags & kKOBTreeReferencesAllowed)) {
        Report(log, ResultsLevelError, "$kob_package_reference_refused", "path", "");
        return false;
    }
    // One total for the whole tree, so many small files meet the same limit as one large file.
    uint64_t total = 0;
    return CheckTree(files, CXString(), lzss, references, flags, log, total);
}

void KOBWriteLocationText(CXStream& stream, HolvarAssetAccessor* accessor)
{
    const CXString location = LocationOf(accessor);
    const uint64_t n = location.Length();
    // Lengths up to 254 take one byte. The value 255 is kept as a mark that four little-endian
    // bytes follow, so a length of 300 is written as 255, 44, 1, 0, 0.
    if (n >= 255) {
        stream.WriteByte(255);
        const uint32_t length = uint32_t(n);
        const uint8_t le[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        stream.Write(le, 4);
    } else {
        stream.WriteByte(uint8_t(n));
    }
    stream.Write(location.Text(), n);
}

// Reads the form that KOBWriteLocationText writes. An empty result can mean empty text or a
// failure, so callers that care must look at the stream's state.
CXString KOBReadShortText(CXStream& stream)
{
    if (stream.HasFailed())
        return CXString();
    uint8_t first = 0;
    if (stream.ReadBytes(&first, 1) != 1)
        return CXString();
    uint64_t n = first;
    if (first == 255) {
        uint8_t le[4] = {0, 0, 0, 0};
        // A length field that is cut off counts as zero and gives empty text.
        n = stream.ReadBytes(le, 4) == 4
                ? uint64_t(le[0]) | uint64_t(le[1]) << 8 | uint64_t(le[2]) << 16 | uint64_t(le[3]) << 24
                : 0;
    }
    if (n == 0)
        return CXString();
    // The length is compared with what the stream still holds before the string is allocated, so a
    // wrong length cannot ask for gigabytes.
    if (n == UINT32_MAX || n > stream.GetBytesLeft()) {
        stream.SetError(CXResultEndOfData);
        return CXString();
    }
    std::string text(size_t(n), '\0');
    if (stream.ReadBytes(text.data(), n) != n) {
        stream.SetError(CXResultEndOfData);
        return CXString();
    }
    return CXString(text.data(), n);
}

// The location uses the same short or long length form as KOBWriteLocationText, while the path
// always has a four-byte length.
std::string KOBMakeFilePathBlock(const CXString& location, const CXString& path)
{
    std::string block;
    const uint64_t n = location.Length();
    if (n >= 255) {
        block.push_back(char(255));
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(char(uint8_t(n >> shift)));
    } else {
        block.push_back(char(uint8_t(n)));
    }
    block.append(location.Text(), n);
    // The stored length includes the closing zero: the path "a/b" is written as 4, 0, 0, 0, then
    // its three characters, then 0.
    const uint64_t length = path.Length() + 1;
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back(char(uint8_t(length >> shift)));
    block.append(path.Text(), path.Length());
    block.push_back('\0');
    return block;
}

// The outputs count only when the result is true. The location may already be filled when the path
// turns out to be bad.
bool KOBParseFilePathBlock(const uint8_t* bytes, uint64_t length, CXString& location, CXString& path)
{
    location.Clear();
    path.Clear();
    if (!bytes || length < 1)
        return false;
    uint64_t at = 0;
    auto u32 = [&](uint64_t& value) {
        // at never passes length, so the subtraction cannot wrap.
        if (length - at < 4)
            return false;
        value = uint64_t(bytes[at]) | uint64_t(bytes[at + 1]) << 8 | uint64_t(bytes[at + 2]) << 16 |
                uint64_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint64_t n = bytes[at++];
    if (n == 255 && !u32(n))
        return false;
    // A reference without a location is refused, although the writer can produce one from an empty
    // location.
    if (n == 0 || n > length - at)
        return false;
    location = CXString(bytes + at, n);
    at += n;
    uint64_t stored = 0;
    // The length counts the closing zero, so 1 would be an empty path and the smallest valid value
    // is 2. Bytes after the path are not looked at.
    if (!u32(stored) || stored < 2 || stored > CXStreamMaxStringLength + 1 || stored > length - at)
        return false;
    if (bytes[at + stored - 1] != 0)
        return false;
    path = CXString(bytes + at, stored - 1);
    // A zero inside the path would make C functions see a shorter path than the one stored. For
    // "a", 0, "b", 0 strlen gives 1 where 3 is expected, so the block is refused.
    return std::strlen(path.Text()) == stored - 1;
}
