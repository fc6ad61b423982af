#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CXStream;

// What the save-results dialog reads of the running test.
class TestTrackResults
{
public:
    virtual ~TestTrackResults() = default;
    virtual std::string GetTestName() = 0;
    // The driver's focus vehicle: its id and its asset's display name.
    virtual bool GetFocusVehicle(uint32_t& id, std::string& assetName) = 0;
    virtual void ListTrains(std::map<std::string, int32_t>& out) = 0;
    virtual void ListVehicles(std::map<std::string, int32_t>& out) = 0;
    virtual bool WriteTrainResults(uint32_t id, CXStream& stream) = 0;
    virtual bool WriteVehicleResults(uint32_t id, CXStream& stream) = 0;
};

// The window side of the dialog: texts, the user's folders, prompts.
class SaveResultsServices
{
public:
    virtual ~SaveResultsServices() = default;
    virtual std::string Localise(const char* key) = 0;
    // Empty when the system cannot say.
    virtual CXString GetDocumentsFolder() = 0;
    virtual CXString GetDesktopFolder() = 0;
    virtual CXString GetResourcesFolder() = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    // OK and Cancel; onOK runs only on OK.
    virtual void Confirm(const std::string& text, std::function<void()> onOK) = 0;
    virtual void CloseDialog() = 0;
};

// The documents folder and the desktop through the shell's known folders.
CXString TestTrackKnownFolder(bool desktop);

// Saves the recorded results of a test as CSV files: one for a chosen train
// or vehicle, or one for each train and/or vehicle in a folder, in the
// documents folder ("Holvar" inside it), on the desktop, in the
// installation's resource folder or at a typed path.
//
// Names of trains and vehicles come from assets and from routes: each becomes
// a file name of its own, with separators, ".." and control characters
// replaced, ".csv" appended (a '.' in a name stays), and a number added where
// two names would give one file. Every file is written beside its target and
// moved into place when whole, so a failed save leaves no part-written file.
class DlgSaveTestTrackTestResults
{
public:
    // The kinds of a "what to save" entry.
    static constexpr uint32_t kTrains = 16;
    static constexpr uint32_t kVehicles = 32;
    static constexpr uint32_t kBoth = 48;
    enum Location : int32_t
    {
        kDocuments = 0,
        kDesktop = 1,
        kResources = 2,
        kCustom = 3,
    };
    struct Entry
    {
        std::string text;
        int32_t value = -1;
        uint32_t flags = 0;
    };

    DlgSaveTestTrackTestResults(SaveResultsServices& services, TestTrackResults& results);

    // "VEHC": the entries and the selected one (-1: none).
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    int32_t GetSelectedEntry() const { return m_selected; }
    void SelectEntry(int32_t index);
    // "FLOC".
    void SelectLocation(Location location) { m_location = location; }
    Location GetLocation() const { return m_location; }
    // "FILE", with the overlay size it gives.
    const std::string& GetFileText() const { return m_fileText; }
    void SetFileText(const std::string& text);
    int32_t GetOverlayWidth() const { return m_overlayWidth; }

    // "VW_L".
    void OnSave();
    void SaveAll();
    void SaveOne();

    // The folder and name of the last save ("" after a refused path).
    const CXString& GetFolder() const { return m_folder; }
    const std::string& GetFileName() const { return m_fileName; }

    // A name made safe to be one file name (no folder part, never "." or "..").
    static std::string SafeFileName(const std::string& name);

private:
    enum class Written
    {
        kWhole,
        kNotOpened,
        kFailed,
    };
    std::string FileTextFor(const std::string& detail) const;
    // Written beside the target and moved into place only when whole.
    Written WriteFile(const CXString& path, const std::function<bool(CXStream&)>& write);

    SaveResultsServices& m_services;
    TestTrackResults& m_results;
    std::vector<Entry> m_entries;
    int32_t m_selected = -1;
    Location m_location = kDocuments;
    std::string m_fileText;
    int32_t m_overlayWidth = 5;
    CXString m_folder;
    std::string m_fileName;
};
