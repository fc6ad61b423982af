#pragma once

#include <cstdint>
#include <string>

// The rules of the asset details dialog that need no window: the plain-line
// form of a description's item list, the texts for store items, and the
// labels of its three buttons from the download list's state.
namespace AssetDetails {

static constexpr const char* kListMarker = "<ul style='margin-top:0px;margin-bottom:0px'> ";
static constexpr const char* kMakerName = "Belko";

// From the marker on: the marker dropped, each "<li>" a new line " -", the
// first "</ul>" after the last item dropped. Without the marker, unchanged.
std::string PlainDescription(const std::string& description);
// Replaces every "$(NAME)"-style marker of the template with the value.
std::string Fill(std::string text, const std::string& marker, const std::string& value);

// The selected entry, as the download list reports it.
enum class EntryState : int32_t { kNone, kInstalled, kQueuedOrActive, kFailed, kOther };

struct ListState
{
    bool downloadAll = false;
    EntryState selected = EntryState::kNone;
    bool allDone = false;      // nothing left to queue
    bool anyActive = false;    // queued or downloading
};

struct Button
{
    bool enabled = true;
    std::string label;   // string-table keys
    std::string tooltip; // empty: unchanged
};

struct Buttons
{
    Button download; // "DWN1"
    Button all;      // "DWNA"
    Button close;    // "CNCL"
};

Buttons Labels(const ListState& state);

} // namespace AssetDetails
