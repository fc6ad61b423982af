#pragma once

#include "graph/TestTrackCourseBuild.h"
#include "graph/Trackpos.h"
#include "module/TestTrack.h"

#include <functional>

class TrainControls;
class TrainList;
class WorldCel;

// The world-facing half of the test track's world over a world's train list
// and the track cell the course is laid in: the course built into the cell
// (its track marks through the placer), the course's start taken from a
// train's front end and trains placed there, trains stopped and removed,
// vehicles' assets, the user settings' sections and the course assets. The
// module's trains are the list's by their ids, and a train's vehicles are in
// the same order on both sides. What the interface and the vehicles' own
// state answer (warnings, prompts, graphs, derailment, lead vehicles, the
// consist spawn) is left to the class that completes it.
//
// World thread only.
class TestTrackTrainWorld : public TestTrackWorld
{
public:
    // marks places a section end's track mark; clearObjects empties the
    // world's objects before a course is laid (the marks stand on the old one).
    TestTrackTrainWorld(TrainList& trains, WorldCel& cel, TestTrackMarkPlacer marks = {},
                        std::function<void()> clearObjects = {});

    // Its vehicles leave the world with it.
    void DestroyTrain(DrivingTrain& train) override;
    // Throttle to 0, brakes applied, every vehicle stopped.
    void StopTrain(DrivingTrain& train) override;
    // The train's front end at the course's start (the class that completes
    // it gives the train's driver the course's orders).
    void PlaceAtCourseStart(DrivingTrain& train, const KUID& course) override;
    // The null KUID for a vehicle the world's train does not hold.
    KUID GetVehicleKUID(DrivingVehicle& vehicle) override;
    TagContainer GetSettingsSection(const char* name) override;
    void SetSettingsSection(const char* name, const TagContainer& section) override;
    // A "testtrack-course" spec of the asset loads.
    bool CourseExists(const KUID& course) override;
    std::string GetAssetName(const KUID& kuid) override;
    // The cell emptied and the course laid into it; false without sections.
    bool BuildCourse(const std::vector<TestTrackTrackSection>& sections) override;
    // Unchanged (and the start's place given back) when the train has no
    // front end on the track.
    WorldCoordinate MarkCourseStart(DrivingTrain& train) override;
    // The start's place on the track; the cell's origin without a course.
    WorldCoordinate GetCourseStartPosition() override;
    const Trackpos& GetCourseStart() const { return m_start; }
    // The start of a course built before (the world's course load).
    void SetCourseStart(const Trackpos& start) { m_start = start; }

protected:
    // The world's train of the module's train; null when there is none.
    TrainControls* FindTrain(const DrivingTrain& train) const;

private:
    TrainList& m_trains;
    WorldCel& m_cel;
    TestTrackMarkPlacer m_marks;
    std::function<void()> m_clearObjects;
    Trackpos m_start;
};
