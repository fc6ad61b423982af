/*
 * Saves a course in one pass: get an asset open for editing, load its config, write the course's
 * tags over it, save the config and commit. Each step runs only if the one before it worked. A
 * failure after the opening goes through Abandon and shows a message, and the course and the save
 * dialog are left as they were.
 */
#include "hud/TestTrackCourseSaver.h"

#include "log/ZelLogChannel.h"

namespace {

Zel::PString CourseTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace

void TestTrackCourseSaver::WriteCourse(TagContainer& config, const Request& request, const TestTrackCourse& course,
                                       TagContainer driverCommands)
{
    config.EnsureCreated();
    config.SetString(CourseTag("kind"), Zel::PString("testtrack-course"));
    config.SetString(CourseTag("username"), Zel::PString(request.name.c_str()));
    config.SetString(CourseTag("description"), Zel::PString(request.description.c_str()));
    config.SetString(CourseTag("category-class"), Zel::PString("TC"));
    config.SetFloat(CourseTag("holvar-build"), 3.8f);
    config.SetInt(CourseTag("duration"), course.duration);
    config.SetSoup(CourseTag("track-sections"), WriteTrackSections(course.sections));
    // The tag is written even without commands, as an empty container, so that commands from an
    // earlier save of the asset do not remain.
    if (!driverCommands.IsAssigned())
        driverCommands = TagContainer::MakeNew();
    config.SetSoup(CourseTag("driver-commands"), driverCommands);
    config.SetSoup(CourseTag("thumbnails"), TagContainer::MakeNew());
}

// The release comes first so that the asset is no longer held when it is deleted. An overwritten
// asset was there before the save, so created is false for it and only its edits go.
void TestTrackCourseSaver::Abandon(const KUID& kuid, bool created)
{
    m_assets.Release(kuid);
    if (created)
        m_assets.DeleteAsset(kuid);
}

bool TestTrackCourseSaver::Save(const Request& request, TestTrackCourse& course)
{
    KUID target;
    switch (request.choice) {
    case Choice::kNew:
        target = m_assets.CreateAsset();
        break;
    case Choice::kOverwrite:
        target = m_assets.OpenForEdit(course.courseKuid);
        break;
    case Choice::kNewVersion:
        target = m_assets.CloneAsset(course.courseKuid);
        break;
    }
    // True for a clone as well as for a new asset, since both exist only because of this save.
    const bool created = request.choice != Choice::kOverwrite;
    if (target.IsNull()) {
        m_ui.ShowWarning(m_ui.Localise("$testtrack_save_open_asset_failed"));
        return false;
    }
    TagContainer config;
    // A load that reports success but leaves no container counts as a failure too.
    if (!m_assets.LoadConfig(target, config) || !config.IsAssigned()) {
        Zel::LogWarning("TestTrackCourseSaver::Save> cannot read config.txt of %s", target.ToString().TextOrEmpty());
        Abandon(target, created);
        m_ui.ShowWarning(m_ui.Localise("$testtrack_save_get_filepath_failed"));
        return false;
    }
    WriteCourse(config, request, course, m_ui.WriteDriverCommands());
    if (!m_assets.SaveConfig(target, config)) {
        Zel::LogWarning("TestTrackCourseSaver::Save> cannot write config.txt of %s", target.ToString().TextOrEmpty());
        Abandon(target, created);
        m_ui.ShowWarning(m_ui.Localise("$testtrack_save_config_failed"));
        return false;
    }
    std::string log;
    // Any counted error fails the save, and the log's text is shown to the user.
    if (m_assets.Commit(target, log) > 0) {
        Abandon(target, created);
        m_ui.ShowResults(m_ui.Localise("$testtrack_save_commit_failed"), log);
        return false;
    }
    m_assets.Release(target);
    // Set last, after the commit, because later overwrites and new versions start from this KUID.
    course.courseKuid = target;
    m_ui.CloseSaveDialog();
    return true;
}
