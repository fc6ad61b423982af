#include "world/TestTrackTrainWorld.h"

#include "hud/DrivingHUDPanels.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <algorithm>

TestTrackTrainWorld::TestTrackTrainWorld(TrainList& trains, WorldCel& cel, TestTrackMarkPlacer marks,
                                         std::function<void()> clearObjects)
    : m_trains(trains), m_cel(cel), m_marks(std::move(marks)), m_clearObjects(std::move(clearObjects))
{
}

TrainControls* TestTrackTrainWorld::FindTrain(const DrivingTrain& train) const
{
    for (TrainControls* candidate : m_trains.GetTrains())
        if (candidate->GetId() == train.GetId())
            return candidate;
    return nullptr;
}

void TestTrackTrainWorld::DestroyTrain(DrivingTrain& train)
{
    if (TrainControls* controls = FindTrain(train))
        controls->DestroyTrain(false);
}

void TestTrackTrainWorld::StopTrain(DrivingTrain& train)
{
    if (TrainControls* controls = FindTrain(train))
        controls->StopAll();
}

void TestTrackTrainWorld::PlaceAtCourseStart(DrivingTrain& train, const KUID& /*course*/)
{
    TrainControls* controls = FindTrain(train);
    if (controls && m_start.GetStretch())
        controls->Reposition(m_start);
}

KUID TestTrackTrainWorld::GetVehicleKUID(DrivingVehicle& vehicle)
{
    DrivingTrain* train = vehicle.GetTrain();
    TrainControls* controls = train ? FindTrain(*train) : nullptr;
    if (!controls)
        return KUID::Null();
    const std::vector<DrivingVehicle*>& shown = train->GetVehicles();
    const std::vector<TrainVehicle*>& vehicles = controls->GetVehicles();
    const auto at = std::find(shown.begin(), shown.end(), &vehicle);
    if (at == shown.end() || shown.size() != vehicles.size())
        return KUID::Null();
    return vehicles[size_t(at - shown.begin())]->GetVehicleKUID();
}

TagContainer TestTrackTrainWorld::GetSettingsSection(const char* name)
{
    return KOBGetSettingsSection(name);
}

void TestTrackTrainWorld::SetSettingsSection(const char* name, const TagContainer& section)
{
    KOBSetSettingsSection(name, section);
}

bool TestTrackTrainWorld::CourseExists(const KUID& course)
{
    SpecReference spec;
    KUID wanted = course;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TestTrackCourseSpec>, false, false);
    return spec.As<TestTrackCourseSpec>() != nullptr;
}

std::string TestTrackTrainWorld::GetAssetName(const KUID& kuid)
{
    const CXString name = KOBGetAssetName(kuid);
    return name.Text() ? name.Text() : "";
}

bool TestTrackTrainWorld::BuildCourse(const std::vector<TestTrackTrackSection>& sections)
{
    if (sections.empty())
        return false;
    if (m_clearObjects)
        m_clearObjects();
    m_start = BuildTestTrackCourseTrack(m_cel, TestTrackCoursePlan::Make(sections), m_marks);
    return m_start.GetStretch() != nullptr;
}

WorldCoordinate TestTrackTrainWorld::MarkCourseStart(DrivingTrain& train)
{
    Trackpos front;
    if (TrainControls* controls = FindTrain(train); controls && controls->GetFrontEndPosition(front) &&
                                                    front.GetStretch())
        m_start = front;
    return GetCourseStartPosition();
}

WorldCoordinate TestTrackTrainWorld::GetCourseStartPosition()
{
    return m_start.GetStretch() ? m_start.GetSplineCoordinate() : WorldCoordinate();
}
