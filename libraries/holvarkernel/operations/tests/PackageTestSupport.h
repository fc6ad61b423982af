#pragma once

#include "TestSupport.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "packages/KOBPackageFormat.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorServices.h"
#include "lists/HolvarAssetFileList.h"
#include "streams/CXStream.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <gtest/gtest.h>

namespace packagetest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every regular file below the folder by its relative path, with its bytes.
inline std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::exists(folder, error))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
        if (item.is_regular_file())
            files[fs::relative(item.path(), folder).string()] = ReadFile(item.path());
    }
    return files;
}

// Every file of an accessor (a folder or an archive) by its sub path.
inline void AccessorTree(HolvarAssetAccessor* accessor, const CXString& folder, std::map<std::string, std::string>& out)
{
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor || !accessor->GetFileList(list, folder) || !list)
        return;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        if (accessor->IsFolder(path)) {
            AccessorTree(accessor, path, out);
            continue;
        }
        std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
        std::string bytes(stream ? size_t(stream->GetSize()) : 0, '\0');
        if (stream)
            bytes.resize(size_t(stream->ReadBytes(bytes.data(), bytes.size())));
        out[std::string(path.View())] = bytes;
    }
}

inline std::map<std::string, std::string> AccessorTree(HolvarAssetAccessor* accessor)
{
    std::map<std::string, std::string> out;
    AccessorTree(accessor, CXString(), out);
    return out;
}

inline CXAutoReference<HolvarAssetAccessor> Folder(const std::string& path)
{
    return CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(path.c_str()), CXString()));
}

inline CXAutoReference<HolvarAssetAccessor> Root()
{
    return Folder("/");
}

// Bytes that LZSS shrinks but that are not all alike.
inline std::string Patterned(size_t n, uint32_t seed)
{
    std::string bytes(n, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i % 7 < 4) ? char('a' + (i / 7) % 26) : char(state >> 24);
    }
    return bytes;
}

inline int32_t CountEntries(ResultsLog& log, int32_t level, const char* key)
{
    log.Lock();
    int32_t count = 0;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        if (entry.level == level && std::string(entry.text.View()).find(key) != std::string::npos)
            ++count;
    }
    log.Unlock();
    return count;
}

inline int32_t CountLevel(ResultsLog& log, int32_t level)
{
    log.Lock();
    int32_t count = 0;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        count += log.GetEntry(i).level == level ? 1 : 0;
    log.Unlock();
    return count;
}

inline std::string Dump(ResultsLog& log)
{
    log.Lock();
    std::string text;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        text += std::to_string(entry.level) + " " + std::string(entry.text.View()) + "\n";
    }
    log.Unlock();
    return text;
}

inline Zel::PString N(const char* text)
{
    return TagContainer::MakeTagName(text);
}

inline std::string Native(const CXAutoReference<HolvarAssetAccessor>& storage)
{
    CXString native;
    if (!storage || !storage->GetNativePath(native, CXString()))
        return "";
    return std::string(native.View());
}

// The files of the asset's committed storage, or of its editing copy.
inline std::map<std::string, std::string> AssetFiles(const KUID& kuid, bool editing = false)
{
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return {};
    const CXAutoReference<HolvarAssetAccessor> storage =
        editing ? record->OpenEditFolderStorage() : record->OpenLocalStorage();
    return AccessorTree(storage.Get());
}

inline std::map<std::string, std::string> WithoutConfig(std::map<std::string, std::string> files)
{
    files.erase("config.txt");
    files.erase("config.chump");
    return files;
}

inline TagContainer Config(const KUID& kuid, const char* name)
{
    TagContainer config = TagContainer::MakeNew();
    config.SetKUID(N("kuid"), kuid);
    config.SetString(N("kind"), Zel::PString("scenery"));
    config.SetString(N("name"), Zel::PString(name));
    return config;
}

inline TagContainer Files(std::initializer_list<std::pair<const char*, std::string>> files)
{
    TagContainer container = TagContainer::MakeNew();
    for (const auto& [name, bytes] : files)
        container.SetRawData(N(name), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    return container;
}

// Two user data folders in one temporary tree; UseDatabase points the
// process at one of them with an empty index.
class PackageDatabase : public ::testing::Test
{
protected:
    void SetUp() override { UseDatabase("a"); }
    void TearDown() override { AssetIndex::Global().Reset(); }

    void UseDatabase(const char* which)
    {
        const std::string install = m_temp / (std::string("install-") + which);
        fs::create_directories(install + "/Resources/builtin");
        fs::create_directories(User(which));
        WriteFile(install + "/override-data-path.txt", User(which));
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(install.c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
    }

    std::string User(const char* which) const { return m_temp / (std::string("user-") + which); }

    // A committed asset of database A with a text, a mesh and an empty file.
    KUID MakeCommitted(const char* name)
    {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const KUID kuid = handle.GetKUID();
        const std::string folder = Native(handle.GetAccessor());
        WriteFile(folder + "/config.txt", "kuid " + std::string(kuid.ToString().TextOrEmpty()) +
                                              "\nkind \"scenery\"\nname \"" + name + "\"\n");
        WriteFile(folder + "/body.txt", std::string("text of ") + name);
        WriteFile(folder + "/art/mesh.im", Patterned(50000, 7));
        WriteFile(folder + "/art/empty.txt", "");
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return kuid;
    }

    std::string SavePackage(const char* file, std::initializer_list<KOBPackageEntry> entries)
    {
        TagContainer package = TagContainer::MakeNew();
        for (const KOBPackageEntry& entry : entries)
            EXPECT_TRUE(KOBPackageAddAsset(package, entry).IsNull());
        const std::string path = m_temp / file;
        EXPECT_TRUE(KOBPackageSave(package, Root().Get(), CXString(path.c_str())).IsNull());
        return path;
    }

    KOBPackageEntry Entry(const KUID& kuid, const char* name, TagContainer files, const char* compression = "")
    {
        KOBPackageEntry entry;
        entry.SetConfig(Config(kuid, name));
        entry.SetCompression(compression);
        entry.SetFiles(files);
        return entry;
    }

    vosktest::TempFolder m_temp{"vosk-package-install"};
};

} // namespace packagetest
