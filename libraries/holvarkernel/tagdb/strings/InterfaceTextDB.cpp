/*
 * Loads the string table on first need and answers lookups from it. Changing the language or
 * folder only clears the loaded flag; the next Get then reads the file under the exclusive hold.
 * Lookups share the lock, and a load builds a new container and puts it in place of the old one
 * once reading is finished.
 */
#include "strings/InterfaceTextDB.h"

#include "files/TagFolderAccessor.h"
#include "locks/HolvarRecursiveSharedLock.h"
#include "log/ZelLogChannel.h"
#include "paths/ZelDataPaths.h"

#include <cstring>
#include <strings.h>

namespace {

const InterfaceTextDB::Language kLanguages[] = {
    {"core", "US", "$lnch_lang_en"},
    {"core_french", "FR", "$lnch_lang_fr"},
    {"core_german", "DE", "$lnch_lang_de"},
    {"core_polish", "PL", "$lnch_lang_pl"},
    {"END", "  ", ""},
};

// The fields after the lock are read and written only under a Hold, exclusive for changes.
struct TextState
{
    HolvarRecursiveSharedLock lock{"InterfaceText.s_dataLock"};
    TagContainer strings = TagContainer::MakeNew();
    bool loaded = false;
    CXString tableName{"core"};
    CXString folder;
};

// Never destroyed: texts may be looked up by threads still running at exit.
TextState& State()
{
    static TextState* state = new TextState();
    return *state;
}

class Hold
{
public:
    explicit Hold(bool exclusive) { State().lock.LockCurrent(exclusive, -1); }
    ~Hold() { State().lock.UnlockCurrent(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Under the exclusive hold.
void LoadLocked(TextState& state)
{
    const CXString folder = state.folder.IsEmpty() ? Zel::GetResourcesPath() : state.folder;
    TagContainer strings = TagContainer::MakeNew();
    bool done = false;
    // With no folder set and no resources path either, nothing is read and the table ends up
    // empty, with a warning.
    if (!folder.IsEmpty()) {
        TagFolderAccessor accessor(folder, CXString("resources"));
        CXString path("strings");
        path.AppendPathComponent(state.tableName.Text());
        done = strings.LoadFromFile(&accessor, CXString::Format("%s.chump", path.Text()));
        // The .chump file comes first; the .txt form is tried only when that fails. For the table
        // "core" these are strings/core.chump and strings/core.txt.
        if (!done) {
            bool utf8 = true;
            done = strings.LoadFromFile(&accessor, CXString::Format("%s.txt", path.Text()), "txt", &utf8);
        }
    }
    if (!done) {
        Zel::LogWarning("InterfaceTextDB> Unable to read interface file '%s'", state.tableName.Text());
        // A fresh container drops anything a failed read may have left behind.
        strings = TagContainer::MakeNew();
    }
    state.strings = strings;
    // Set either way: a missing file is not read again until invalidated.
    state.loaded = true;
}

} // namespace

TagContainer InterfaceTextDB::Get()
{
    TextState& state = State();
    {
        Hold shared(false);
        if (state.loaded)
            return state.strings;
    }
    Hold exclusive(true);
    // Tested again because another thread may have loaded the table between the release of the
    // shared hold and the start of this one.
    if (!state.loaded)
        LoadLocked(state);
    return state.strings;
}

Zel::PString InterfaceTextDB::GetString(const char* key, bool warn)
{
    if (!key)
        return Zel::PString();
    if (!key[0])
        return Zel::PString(key);
    // Called before the shared hold below is taken, since Get may need the exclusive one to load.
    const TagContainer strings = Get();
    Zel::PString text;
    {
        // Keeps loading and clearing out while the container is searched.
        Hold shared(false);
        text = strings.GetString(TagContainer::MakeTagName(key));
    }
    if (warn && text.Length() == 0) {
        Zel::LogWarning("InterfaceTextDB::GetString> Tag '%s' not found in '%s'", key, GetTableName().Text());
        return Zel::PString(key);
    }
    return text;
}

bool InterfaceTextDB::LookupTextTag(const char* tag, CXTextBuilder& text)
{
    // Warnings stay off because with them a missing tag would come back as its own name and count
    // as found.
    const Zel::PString found = GetString(tag, false);
    if (found.Length() == 0)
        return false;
    text.AssignText(found.Text());
    return true;
}

void InterfaceTextDB::Invalidate()
{
    Hold exclusive(true);
    // The old strings stay in memory until the next Get replaces them, whereas Clear drops them at
    // once.
    State().loaded = false;
}

void InterfaceTextDB::Clear()
{
    Hold exclusive(true);
    State().loaded = false;
    State().strings = TagContainer::MakeNew();
}

const InterfaceTextDB::Language* InterfaceTextDB::GetLanguageTable()
{
    return kLanguages;
}

void InterfaceTextDB::SetLanguage(const char* countryCode)
{
    if (!countryCode)
        return;
    // Stops before the END row is compared, so its blank country code cannot be chosen. "de"
    // matches "DE" and selects core_german.
    for (const Language* row = kLanguages; strcmp(row->tableName, "END") != 0; ++row) {
        if (strcasecmp(row->countryCode, countryCode) != 0)
            continue;
        Hold exclusive(true);
        // Choosing the current language again keeps the loaded texts and saves a read.
        if (!State().tableName.EqualsText(row->tableName)) {
            State().tableName = CXString(row->tableName);
            State().loaded = false;
        }
        return;
    }
}

CXString InterfaceTextDB::GetTableName()
{
    Hold shared(false);
    return State().tableName;
}

void InterfaceTextDB::SetFolder(const CXString& folder)
{
    Hold exclusive(true);
    State().folder = folder;
    // Marked even when the folder is the same as before, so this call always leads to a new read.
    State().loaded = false;
}
