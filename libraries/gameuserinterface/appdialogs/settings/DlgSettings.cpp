/*
 * Runs the settings window: it gathers the pages, shows one at a time and decides on closing what
 * becomes of the changes. Showing a library's page for the first time stores its state in
 * m_snapshots, and pages then edit their libraries directly. Both ways of closing end by reading
 * the snapshots back; OK first overwrites them with the current state, so the same step keeps the
 * changes there and undoes them on Cancel. The general page is separate: it holds its values
 * itself until OK saves them.
 */
#include "settings/DlgSettings.h"

#include "settings/HTMLText.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstdlib>

namespace dlgsettings
{
// These pages lead the list in this order, whether or not the services report them. The first is
// shown on opening and the second is kGeneralPage.
constexpr KUID kFront[] = {KUID(30501, 1021, 0), KUID(401543, 1111, 0), KUID(30501, 1022, 0),
                           KUID(30501, 100004, 0)};

bool Same(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId && a.version == b.version;
}

const char* const kSpacer = "<table width=100% cellspacing=0 cellpadding=0><tr height=2><td></td></tr></table>";
} // namespace dlgsettings

using namespace dlgsettings;

// Orders by user, then content, then version, so two versions of one asset have separate
// snapshots.
bool DlgSettings::KUIDLess::operator()(const KUID& a, const KUID& b) const
{
    if (a.userId != b.userId)
        return a.userId < b.userId;
    if (a.contentId != b.contentId)
        return a.contentId < b.contentId;
    return a.version < b.version;
}

DlgSettings::DlgSettings(SettingsServices& services) : m_services(services)
{
    // Libraries already in kFront are skipped so no page appears twice; the first other library
    // found gets index 4.
    for (const KUID& kuid : services.FindSettingsLibraries())
        if (std::none_of(std::begin(kFront), std::end(kFront), [&](const KUID& f) { return Same(f, kuid); }))
            m_pages.push_back(kuid);
    m_pages.insert(m_pages.begin(), std::begin(kFront), std::end(kFront));
    SelectPage(kFront[0]);
}

DlgSettings::~DlgSettings()
{
    m_heldInstance.reset();
    m_library = nullptr;
}

void DlgSettings::SelectPage(const KUID& kuid)
{
    if (Same(kuid, m_current))
        return;
    m_library = m_services.GetScriptLibrary(kuid);
    m_current = kuid;
    // The old page's instance is let go before the new one is held, so one reference is kept at
    // most.
    m_heldInstance.reset();
    if (m_library)
        m_heldInstance = m_library->HoldScriptInstance();
    // Built after m_current changes, because the list highlights the current page.
    m_pageList = BuildPageList();
    // Made on the first showing and kept afterwards, so toggles not yet saved survive a visit to
    // another page.
    if (Same(kuid, kGeneralPage) && !m_general)
        m_general = std::make_unique<GeneralSettingsLiveHTML>(m_services);
    // The first showing's state: a library shown again, after changes,
    // still goes back on Cancel to what it held when the window opened it.
    if (m_library)
    {
        // A first visit inserts a null pointer here, which is what marks the state as not yet
        // taken.
        auto& buffer = m_snapshots[kuid];
        if (!buffer)
        {
            buffer = std::make_unique<CXStreamDynamicBuffer>();
            m_library->WriteState(*buffer);
        }
    }
}

// Each link carries the page's index in m_pages, which OnLink turns back into a page, so that
// order must not change while a list is in use. Names and descriptions are escaped because they go
// straight into the markup.
std::string DlgSettings::BuildPageList() const
{
    std::string html = "<html><body><table width=100% cellspacing=0 cellpadding=0>";
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        const KUID& kuid = m_pages[i];
        const bool current = Same(kuid, m_current);
        const std::string name = HTMLEscape(m_services.GetAssetName(kuid));
        std::string description = m_services.GetAssetDescription(kuid);
        if (description.empty())
            description = m_services.Localise("$profile_edit_no_desc");
        description = HTMLEscape(description);
        // The current page's colour takes precedence over the striping by odd and even index.
        const std::string background = current ? "#5555EECC" : (i % 2 ? "#081E2680" : "#192A3380");
        const std::string colour = "#FFFFFF";
        if (i > 0)
            html += "<tr height=1 bgcolor=#2B4B58><td><table width=100% cellspacing=0 cellpadding=0><tr height=1><td>"
                    "</td></tr></table></td></tr>";
        html += "<tr height=2 bgcolor=" + background + "><td>" + kSpacer + "</td></tr>";
        html += "<tr bgcolor=" + background + "><td><a href='live://behavior/" + std::to_string(i) + "'>";
        html += "<table width=100% cellspacing=0 cellpadding=0><tr><td width=48>";
        html += std::string("<img kuid='") + kuid.ToStringWithPrefix("").Text() + "' width=48 height=48>";
        html += "</td><td><table cellspacing=0 cellpadding=0><tr height=10><td></td></tr></table>";
        if (current)
            html += "<b>";
        html += "<font color=" + colour + ">" + name + "</font>";
        if (current)
            html += "</b>";
        html += "<br><font size=-4 color=" + colour + ">" + description + "</font></td></tr></table></a></td></tr>";
        html += "<tr height=2 bgcolor=" + background + "><td>" + kSpacer + "</td></tr>";
    }
    html += "</table></body></html>";
    return html;
}

void DlgSettings::OnLink(const std::string& url)
{
    const std::string prefix = "live://behavior/";
    if (url.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::string path = url.substr(prefix.size());
    char* end = nullptr;
    const long index = path.empty() ? -1 : std::strtol(path.c_str(), &end, 10);
    if (path.empty() || *end != '\0' || index < 0 || size_t(index) >= m_pages.size())
        return;
    SelectPage(m_pages[size_t(index)]);
}

void DlgSettings::CommitLibraryProperties()
{
    for (auto& [kuid, buffer] : m_snapshots)
        if (SettingsLibrary* library = m_services.GetScriptLibrary(kuid))
        {
            // Emptied first so that the new state replaces the old one instead of following it.
            buffer->Reset();
            library->WriteState(*buffer);
        }
}

void DlgSettings::ReadLibraryPropertiesFromSnapshot()
{
    // Leaves the shown page first, releasing its script instance before any library's state is
    // replaced.
    SelectPage(KUID::Null());
    for (auto& [kuid, buffer] : m_snapshots)
        if (SettingsLibrary* library = m_services.GetScriptLibrary(kuid))
        {
            // The buffer was last written to, so reading has to start again from its beginning.
            buffer->Seek(0, 0);
            library->ReadState(*buffer);
        }
    m_snapshots.clear();
}

void DlgSettings::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "OKAY" || id == "VW_L")
    {
        // The commit must come first: without it the next call would put the old states back, as
        // Cancel does.
        CommitLibraryProperties();
        ReadLibraryPropertiesFromSnapshot();
        if (m_general)
            m_general->SaveSettings();
    }
    else if (id == "CNCL" || id == "VW_R")
    {
        ReadLibraryPropertiesFromSnapshot();
        if (m_general)
            m_general->RevertAccount();
    }
    else
        return;
    m_closed = true;
    m_services.CloseWindow();
}

void DlgSettings::OnEditBoxDone(const std::string& user, const std::string& password)
{
    // m_general outlives its page, so its existence alone does not mean that the edit boxes belong
    // to it.
    if (m_general && IsGeneralShown())
        m_general->ApplyAccountFields(user, password);
}
