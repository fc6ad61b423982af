#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "persistence/TestTrackCourse.h"

#include <cstdint>
#include <string>
#include <vector>

// The asset database as the course save uses it. Each call names an asset
// by its KUID; a null KUID from the opening calls means it could not be
// opened for editing.
class TestTrackCourseAssets
{
public:
    virtual ~TestTrackCourseAssets() = default;
    virtual KUID CreateAsset() = 0;
    virtual KUID OpenForEdit(const KUID& kuid) = 0;
    // A new local copy of the asset, open for editing.
    virtual KUID CloneAsset(const KUID& kuid) = 0;
    virtual bool LoadConfig(const KUID& kuid, TagContainer& config) = 0;
    // True only when the whole file was written.
    virtual bool SaveConfig(const KUID& kuid, const TagContainer& config) = 0;
    // The errors the commit counted; its log's text in log.
    virtual int32_t Commit(const KUID& kuid, std::string& log) = 0;
    // Drops the handle and its uncommitted edits.
    virtual void Release(const KUID& kuid) = 0;
    virtual void DeleteAsset(const KUID& kuid) = 0;
};

// What the course save shows and reads of the HUD.
class TestTrackCourseSaveUI
{
public:
    virtual ~TestTrackCourseSaveUI() = default;
    virtual std::string Localise(const char* key) = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void ShowResults(const std::string& title, const std::string& log) = 0;
    virtual void CloseSaveDialog() = 0;
    // The driver order bar's commands: children "0", "1", ... with "kuid"
    // and "properties".
    virtual TagContainer WriteDriverCommands() = 0;
};

// The test as the module holds it.
struct TestTrackCourse
{
    KUID courseKuid;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
};

// Saves the current test course into a "testtrack-course" asset's
// configuration: a new asset, the course asset itself, or a new version
// (a clone of it). The course's KUID changes only after a commit that
// counted no error, so a failed save never leaves the module naming an
// asset that is gone; an asset created or cloned for a save that then
// fails is deleted again, and edits of an overwritten asset are dropped.
class TestTrackCourseSaver
{
public:
    enum class Choice
    {
        kNew,
        kOverwrite,
        kNewVersion,
    };
    struct Request
    {
        Choice choice = Choice::kNew;
        std::string name;
        std::string description;
    };

    TestTrackCourseSaver(TestTrackCourseAssets& assets, TestTrackCourseSaveUI& ui) : m_assets(assets), m_ui(ui) {}

    // True when the course was committed (course.courseKuid is then the
    // committed asset).
    bool Save(const Request& request, TestTrackCourse& course);

    // The tags of the course, in order, written into config (existing tags
    // replaced, others kept).
    static void WriteCourse(TagContainer& config, const Request& request, const TestTrackCourse& course,
                            TagContainer driverCommands);

private:
    void Abandon(const KUID& kuid, bool created);

    TestTrackCourseAssets& m_assets;
    TestTrackCourseSaveUI& m_ui;
};
