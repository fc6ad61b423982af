/*
 * Keeps a tree of named preferences in memory and mirrors it in one text file. Load sets the path
 * and the tree that GetValue and SetValue work on, so it has to run first. SetValue changes the
 * tree and then has Save write the whole of it through a temporary file and a swap with a backup.
 * Load's recovery step is the other half of that swap.
 */
#include "settings/CXApplicationSettings.h"

#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "system/VoskLog.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

#include <unistd.h>

namespace {

void LogFailure(const char* what, const CXString& path)
{
    VoskLog::LogToCurrent(3, CXString::Format("CXApplicationSettings::SetValue> %s %s", what, path.Text()).Text());
}

} // namespace

CXApplicationSettings::CXApplicationSettings() = default;

CXApplicationSettings::~CXApplicationSettings() = default;

CXAutoReference<CXApplicationSettings> CXApplicationSettings::Get()
{
    // Released at process exit.
    static const CXAutoReference<CXApplicationSettings> settings =
        CXAutoReference<CXApplicationSettings>::Adopt(new CXApplicationSettings());
    return settings;
}

CXString CXApplicationSettings::DefaultPath()
{
    CXString folder = CXFileSystem::MakeTempFolder(CXString(kApplicationIdentifier));
    if (folder.IsEmpty())
        return CXString();
    CXPath::AppendPathComponent(folder, kFileName);
    return folder;
}

void CXApplicationSettings::Load(const CXString& path)
{
    m_path = path;
    DNValueHandle tree;
    if (!path.IsEmpty()) {
        // A replacement cut short leaves the settings in the backup.
        CXFileSystem::RecoverBackup(path);
        CXStreamFile file;
        if (file.Open(path, CXStreamFile::kModeRead))
            tree = DNTextReadFromStream(file);
    }
    // An unreadable file, a root of another kind and an empty folder all end as a fresh memory
    // folder, so m_tree is set after every Load and SetValue has something to add children to.
    if (!tree || tree->GetKind() != DNKindFolder || tree->Count() == 0)
        tree = DNValueHandle::Adopt(new DNMemoryValue());
    m_tree = tree;
}

DNValueHandle CXApplicationSettings::GetValue(const CXString& name)
{
    if (!m_tree)
        return DNValue::NullValue();
    // A name that is not stored still gives the shared null value here, not an empty handle, so
    // callers can read its kind without a check.
    return m_tree->Find(DNData::FromString(name))->GetValue();
}

bool CXApplicationSettings::SetValue(const CXString& name, DNValueHandle value)
{
    if (!m_tree)
        return false;
    m_tree->SetChildValue(DNData::FromString(name), std::move(value));
    if (m_path.IsEmpty())
        return true;
    return Save();
}

bool CXApplicationSettings::Save()
{
    // Written beside the file under a fresh name of this process's own, then
    // moved over it: the file is never truncated in place, and a name planted
    // beforehand is never written through. What killed saves left goes first.
    CXFileSystem::RemoveStaleTemporaries(m_path, ".", ".bku");
    CXStreamFile file;
    if (!file.OpenFreshBeside(m_path, ".", ".bku", CXStreamFile::kModeWriteFreshPrivate)) {
        LogFailure("cannot create a file beside", m_path);
        return false;
    }
    const CXString written = file.Path();
    const bool wrote = DNTextWriteToStream(m_tree.Get(), file);
    // Close stands first in the condition so that it runs even after a failed write. An error
    // reported only at closing also keeps the temporary file from replacing the good one.
    if (file.Close() != CXResultOK || !wrote) {
        CXFileSystem::Delete(written);
        LogFailure("cannot write", written);
        return false;
    }
    if (CXFileSystem::ReplaceWithBackup(m_path, written) != CXResultOK) {
        CXFileSystem::Delete(written);
        LogFailure("cannot replace", m_path);
        return false;
    }
    return true;
}
