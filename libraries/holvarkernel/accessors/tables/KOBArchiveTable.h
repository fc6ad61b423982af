#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CXStream;

// One registered multi-asset archive file: its path, name, archive id and the
// KUIDs of the assets inside. Fields change only while a caller holds the
// record busy (TryBeginUpdate .. EndUpdate).
class KOBArchiveRecord
{
public:
    bool TryBeginUpdate();
    void EndUpdate();
    const CXString& GetName() const { return m_name; }
    void SetName(const CXString& name) { m_name = name; }
    void SetStatus(uint32_t status, const CXString& path);
    bool ContainsKuid(const KUID& kuid) const;
    void ClearKuids();

    uint32_t GetArchiveId() const { return m_archiveId; }
    uint32_t GetStatus() const { return m_status; }
    const CXString& GetPath() const { return m_path; }
    const std::vector<KUID>& GetKuids() const { return m_kuids; }
    bool IsInterrupted() const { return m_interrupted; }
    bool IsPersistent() const { return m_persist; }

private:
    friend class KOBArchiveTable;

    bool m_busy = false;
    bool m_interrupted = false;
    bool m_persist = false;
    std::vector<KUID> m_kuids;
    uint32_t m_status = 0;
    CXString m_path;
    CXString m_name;
    uint32_t m_archiveId = 0;
};

// What the table needs of the asset index, which sits below and is built
// apart: marking the assets of an archive (record status flags 0x08 and 0x10,
// made when missing), clearing the 0x10 flag, and asking for a save.
class KOBArchiveIndexServices
{
public:
    virtual ~KOBArchiveIndexServices() = default;
    virtual void MarkArchived(const KUID&) {}
    virtual void ClearArchived(const KUID&) {}
    virtual void MarkChanged() {}

    static KOBArchiveIndexServices& Get();
    static KOBArchiveIndexServices* Install(KOBArchiveIndexServices* services);
};

// The process's list of multi-asset archive files ("crak" head, layout in the
// .cpp), saved inside the asset database file. Every operation holds the
// table's lock for its whole run.
class KOBArchiveTable
{
public:
    static KOBArchiveTable& Get();

    KOBArchiveTable() = default;
    KOBArchiveTable(const KOBArchiveTable&) = delete;
    KOBArchiveTable& operator=(const KOBArchiveTable&) = delete;

    // Registers the file: its record (the one already there for its archive
    // id), or null when the file is refused or its record is busy. A refused
    // file changes nothing, in the table or the index.
    KOBArchiveRecord* AddArchiveFile(const CXString& nativePath);
    KOBArchiveRecord* FindArchive(uint32_t archiveId);
    bool ContainsAsset(const KUID& kuid);
    void ClearArchives();
    size_t GetCount();

    bool ReadTable(CXStream& stream);
    void WriteTable(CXStream& stream);

private:
    KOBArchiveRecord* ReadArchiveHead(CXStream& stream);
    KOBArchiveRecord* FindLocked(uint32_t archiveId);

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<KOBArchiveRecord>> m_records;
};
