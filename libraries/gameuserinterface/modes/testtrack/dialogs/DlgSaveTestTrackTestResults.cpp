/*
 * Saves test results as CSV files, either one train or vehicle to a single file or a whole group
 * into a folder. The constructor fills the list of choices, and picking one proposes a file text.
 * OnSave turns that text and the location into m_folder and m_fileName, asks before an existing
 * target is reused, and then runs SaveOne or SaveAll. Both write through WriteFile and depend on
 * those two members and m_selected, so OnSave has to run first. When writing fails they offer
 * themselves again as the confirm action, and the dialog closes only after complete success.
 */
#include "dialogs/DlgSaveTestTrackTestResults.h"

#include "TestTrackText.h"
#include "Win32Shell.h"

#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamFile.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// An empty folder yields the bare name, not "/name", and a folder that ends in a slash does not
// get a second one.
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// An empty path counts as no folder, which is how OnSave notices that a location could not be
// found.
bool IsDirectory(const std::string& path)
{
    return !path.empty() && CXFileSystem::IsDirectory(CXString(path.c_str()));
}

// Makes every missing folder of the path, outermost first; what cannot be
// made is found by the checks and the opens after it.
void CreateDirectoryPath(const std::string& path)
{
    // Walks upwards until something exists. If only "/a" exists, "/a/b/c" collects "/a/b/c" and
    // "/a/b", which are then made in reverse so that each parent comes before its child.
    std::vector<std::string> missing;
    std::string at = path;
    while (!at.empty() && !CXFileSystem::Exists(CXString(at.c_str()))) {
        missing.push_back(at);
        const size_t slash = at.find_last_of('/');
        if (slash == std::string::npos)
            return;
        at = at.substr(0, slash);
    }
    if (at.empty())
        return;
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        CXFileSystem::CreateDirectory(CXString(folder->c_str()));
}

// The ".csv" a user typed is not doubled; any other '.' belongs to the name.
std::string WithoutCSV(std::string name)
{
    // "Run.CSV" becomes "Run" and "v1.2" stays whole, while ".csv" alone becomes empty, which
    // OnSave turns down.
    if (name.size() >= 4) {
        std::string end = name.substr(name.size() - 4);
        std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (end == ".csv")
            name.resize(name.size() - 4);
    }
    return name;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

CXString TestTrackKnownFolder(bool desktop)
{
    // SHGetFolderPathA expects room for MAX_PATH characters, which is 260. A failed call gives an
    // empty string.
    char path[260];
    if (SHGetFolderPathA(nullptr, desktop ? CSIDL_DESKTOP : CSIDL_PERSONAL, nullptr, 0, path) != 0)
        return CXString();
    return CXString(path);
}

// Replaces byte for byte and never returns an empty name: "a/b:c" becomes "a_b_c" and ".." becomes
// "__". Bytes above 0x7F pass through, so UTF-8 names survive.
std::string DlgSaveTestTrackTestResults::SafeFileName(const std::string& name)
{
    std::string safe;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Separators, the characters other systems refuse in names, and controls.
        const bool refused = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        safe += refused ? '_' : c;
    }
    // Trailing dots and spaces vanish on other systems; a name of dots alone names a folder.
    for (size_t i = safe.size(); i > 0 && (safe[i - 1] == ' ' || safe[i - 1] == '.'); --i)
        safe[i - 1] = '_';
    if (safe.empty())
        safe = "_";
    return safe;
}

DlgSaveTestTrackTestResults::DlgSaveTestTrackTestResults(SaveResultsServices& services, TestTrackResults& results)
    : m_services(services), m_results(results)
{
    // The value -1 marks an entry that stands for a group, and the flags say which kinds belong to
    // it. These three must stay first, since the focus search below starts at index 3.
    m_entries.push_back({m_services.Localise("$dlg_save_testtrack_results_all"), -1, kBoth});
    m_entries.push_back({m_services.Localise("$dlg_save_testtrack_results_all_con"), -1, kTrains});
    m_entries.push_back({m_services.Localise("$dlg_save_testtrack_results_all_veh"), -1, kVehicles});
    std::map<std::string, int32_t> trains;
    m_results.ListTrains(trains);
    for (const auto& [name, id] : trains)
        m_entries.push_back({name, id, kTrains});
    std::map<std::string, int32_t> vehicles;
    m_results.ListVehicles(vehicles);
    for (const auto& [name, id] : vehicles)
        m_entries.push_back({name, id, kVehicles});

    uint32_t focus = 0;
    std::string assetName;
    const bool hasFocus = m_results.GetFocusVehicle(focus, assetName);
    if (hasFocus) {
        // The flags are compared as well as the id, because a train may have the same number as
        // the vehicle in focus.
        for (size_t i = 3; i < m_entries.size(); ++i)
            if (m_entries[i].flags == kVehicles && m_entries[i].value == int32_t(focus))
                m_selected = int32_t(i);
    }
    SetFileText(FileTextFor(hasFocus ? assetName : std::string()));
}

std::string DlgSaveTestTrackTestResults::FileTextFor(const std::string& detail) const
{
    std::string text = m_results.GetTestName();
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// Replaces whatever file text was there. A group gives the test name alone, a single entry adds
// its own name in brackets.
void DlgSaveTestTrackTestResults::SelectEntry(int32_t index)
{
    if (index < 0 || index >= int32_t(m_entries.size()))
        return;
    m_selected = index;
    const Entry& entry = m_entries[size_t(index)];
    SetFileText(FileTextFor(entry.value == -1 ? std::string() : entry.text));
}

void DlgSaveTestTrackTestResults::SetFileText(const std::string& text)
{
    m_fileText = text;
    m_overlayWidth = text.empty() ? 6 : 5;
}

void DlgSaveTestTrackTestResults::OnSave()
{
    // Cleared first so that a refused attempt leaves no target from an earlier one.
    m_folder = CXString();
    m_fileName.clear();
    std::string folder;
    std::string name;
    switch (m_location) {
    case kDocuments:
        folder = m_services.GetDocumentsFolder().Text();
        break;
    case kDesktop:
        folder = m_services.GetDesktopFolder().Text();
        break;
    case kResources:
        folder = m_services.GetResourcesFolder().Text();
        break;
    case kCustom: {
        // Here the text is a whole path: "/tmp/run.csv" gives folder "/tmp" and name "run", and
        // "/run" gives folder "/". Without a slash the folder stays empty and the notice below
        // appears.
        const std::string path = WithoutCSV(m_fileText);
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) {
            folder = path.substr(0, slash);
            if (folder.empty())
                folder = "/";
            name = path.substr(slash + 1);
            // The folder has to be made now, or the directory check below would refuse a new one.
            CreateDirectoryPath(folder);
        }
        break;
    }
    }
    if (m_location != kCustom)
        name = WithoutCSV(m_fileText);
    // SafeFileName would turn an empty name into "_", so an empty one is kept for the check that
    // follows.
    name = name.empty() ? name : SafeFileName(name);
    if (!IsDirectory(folder) || name.empty()) {
        m_services.ShowNotice(m_services.Localise("$dlg_save_testtrack_results_err_path"));
        return;
    }
    // Added after the directory check because this subfolder may not exist yet; SaveOne and
    // SaveAll create it.
    if (m_location == kDocuments)
        folder = Join(folder, "Holvar");
    // The confirm actions capture only this, so the target must be stored in members before they
    // are handed over.
    m_folder = CXString(folder.c_str());
    m_fileName = name;

    const std::string target = Join(folder, name);
    const bool all = m_selected >= 0 && m_entries[size_t(m_selected)].value == -1;
    if (all) {
        if (IsDirectory(target))
            m_services.Confirm(
                TestTrackFilled(m_services.Localise("$dlg_save_testtrack_results_prompt_dir"), "$(PATH)", target),
                [this] { SaveAll(); });
        else
            SaveAll();
        return;
    }
    const std::string file = target + ".csv";
    if (CXFileSystem::Exists(CXString(file.c_str())))
        m_services.Confirm(
            TestTrackFilled(m_services.Localise("$dlg_save_testtrack_results_prompt_file"), "$(PATH)", file),
            [this] { SaveOne(); });
    else
        SaveOne();
}

// Writes to a temporary file beside the target and swaps it in only once writing and closing have
// both succeeded, so a failed save does not replace an earlier file.
DlgSaveTestTrackTestResults::Written DlgSaveTestTrackTestResults::WriteFile(const CXString& path,
                                                                            const std::function<bool(CXStream&)>& write)
{
    CXFileSystem::RemoveStaleTemporaries(path, ".", ".tmp");
    CXStreamFile file;
    if (!file.OpenFreshBeside(path, ".", ".tmp", CXStreamFile::kModeWriteFresh)) {
        Zel::LogWarning("DlgSaveTestTrackTestResults::WriteFile> cannot create a file beside '%s'", path.Text());
        return Written::kNotOpened;
    }
    const CXString written = file.Path();
    bool done = write(file);
    // Close stands before done so that it runs even after a failed write; a failed close also
    // counts as a failed save.
    done = file.Close() == CXResultOK && done;
    done = done && CXFileSystem::ReplaceWithBackup(path, written) == CXResultOK;
    if (done)
        return Written::kWhole;
    // The temporary file is of no use after a failure, so it is removed before reporting.
    CXFileSystem::Delete(written);
    Zel::LogWarning("DlgSaveTestTrackTestResults::WriteFile> cannot write '%s'", path.Text());
    return Written::kFailed;
}

void DlgSaveTestTrackTestResults::SaveAll()
{
    const std::string folder = Join(m_folder.Text(), m_fileName);
    CreateDirectoryPath(folder);
    const uint32_t kind = m_selected >= 0 ? m_entries[size_t(m_selected)].flags : 0;
    int32_t failed = 0;
    // One file a train or vehicle, even where two names come out alike.
    std::set<std::string> used;
    auto save = [&](const std::string& name, const std::function<bool(CXStream&)>& write) {
        const std::string base = SafeFileName(name);
        std::string unique = base;
        // Names are compared in lower case because some file systems ignore case. "A/B" and "A:B"
        // both become "A_B", so the second is saved as "A_B (2)".
        for (int32_t n = 2; used.count(Lower(unique)); ++n)
            unique = base + " (" + std::to_string(n) + ")";
        used.insert(Lower(unique));
        // A failure is only counted, so the remaining files are still written.
        if (WriteFile(CXString(Join(folder, unique + ".csv").c_str()), write) != Written::kWhole)
            ++failed;
    };
    if (kind & kTrains) {
        std::map<std::string, int32_t> trains;
        m_results.ListTrains(trains);
        // The id is copied into the lambda by name because a structured binding cannot be captured
        // portably.
        for (const auto& [name, id] : trains)
            save(name, [&, id = id](CXStream& s) { return m_results.WriteTrainResults(uint32_t(id), s); });
    }
    // Shares the set of used names with the trains, so a vehicle named like a train gets a number
    // instead of overwriting its file.
    if (kind & kVehicles) {
        std::map<std::string, int32_t> vehicles;
        m_results.ListVehicles(vehicles);
        for (const auto& [name, id] : vehicles)
            save(name, [&, id = id](CXStream& s) { return m_results.WriteVehicleResults(uint32_t(id), s); });
    }
    if (failed > 0) {
        // Confirming runs the whole save again, including the files that had succeeded.
        m_services.Confirm(TestTrackFilled(m_services.Localise("$dlg_save_testtrack_results_err_multiple"),
                                           "$(ERROR_COUNT)", std::to_string(failed)),
                           [this] { SaveAll(); });
        return;
    }
    m_services.CloseDialog();
}

void DlgSaveTestTrackTestResults::SaveOne()
{
    CreateDirectoryPath(m_folder.Text());
    const CXString path(Join(m_folder.Text(), m_fileName + ".csv").c_str());
    const Entry* entry = m_selected >= 0 ? &m_entries[size_t(m_selected)] : nullptr;
    // Group entries have the value -1 and are excluded here, so it is never converted to an
    // unsigned id.
    const bool chosen = entry && (entry->flags == kTrains || entry->flags == kVehicles) && entry->value >= 0;
    const Written result = WriteFile(path, [&](CXStream& file) {
        // Returning false makes WriteFile discard the temporary file and report a failure.
        if (!chosen)
            return false;
        const uint32_t id = uint32_t(entry->value);
        return entry->flags == kTrains ? m_results.WriteTrainResults(id, file)
                                       : m_results.WriteVehicleResults(id, file);
    });
    const bool opened = result != Written::kNotOpened;
    const bool wrote = result == Written::kWhole;
    // A file that could not be opened gets a different message from one that could not be
    // completed; confirming either tries the same path again.
    if (!opened) {
        m_services.Confirm(m_services.Localise("$dlg_save_testtrack_results_err_fopen"), [this] { SaveOne(); });
        return;
    }
    if (!wrote) {
        m_services.Confirm(m_services.Localise("$dlg_save_testtrack_results_err_single"), [this] { SaveOne(); });
        return;
    }
    m_services.CloseDialog();
}
