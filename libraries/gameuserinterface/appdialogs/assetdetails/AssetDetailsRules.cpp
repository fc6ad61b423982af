#include "assetdetails/AssetDetailsRules.h"

namespace AssetDetails {

std::string PlainDescription(const std::string& description)
{
    const std::string marker = kListMarker;
    const size_t at = description.find(marker);
    if (at == std::string::npos)
        return description;
    std::string out = description.substr(0, at);
    const std::string rest = description.substr(at + marker.size());
    size_t lastItem = rest.rfind("<li>");
    size_t end = std::string::npos;
    if (lastItem != std::string::npos)
        end = rest.find("</ul>", lastItem);
    else
        end = rest.find("</ul>");
    size_t i = 0;
    while (i < rest.size()) {
        if (i == end) {
            i += 5;
            continue;
        }
        if (rest.compare(i, 4, "<li>") == 0) {
            out += "\r\n -";
            i += 4;
            continue;
        }
        out += rest[i++];
    }
    return out;
}

std::string Fill(std::string text, const std::string& marker, const std::string& value)
{
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

Buttons Labels(const ListState& state)
{
    Buttons buttons;
    if (state.downloadAll) {
        buttons.download = Button{false, "$asset_details_download", ""};
        buttons.all = Button{true, "$asset_details_stopall", "$asset_details_stopall_tt"};
    } else {
        switch (state.selected) {
        case EntryState::kNone:
        case EntryState::kInstalled:
            buttons.download = Button{false, "$asset_details_download", "$asset_details_download_tt"};
            break;
        case EntryState::kQueuedOrActive:
            buttons.download = Button{true, "$asset_details_stop", "$asset_details_stop_tt"};
            break;
        case EntryState::kFailed:
            buttons.download = Button{true, "$asset_details_retry", "$asset_details_retry_tt"};
            break;
        case EntryState::kOther:
            buttons.download = Button{true, "$asset_details_download", "$asset_details_download_tt"};
            break;
        }
        buttons.all = Button{!state.allDone, "$asset_details_downloadall", "$asset_details_downloadall_tt"};
    }
    buttons.close = state.anyActive ? Button{true, "$asset_details_minimise", "$asset_details_minimise_tt"}
                                    : Button{true, "$generic_close", "$asset_details_close_tt"};
    return buttons;
}

} // namespace AssetDetails
