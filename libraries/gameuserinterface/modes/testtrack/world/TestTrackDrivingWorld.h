#pragma once

#include "driver/DriverServices.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DrivingTrainOverTrainControls;
class TrainControls;
class TrainList;
class W2WorldState;
class WorldClock;

// The driving module's world over a world state and its train list: the
// world's clock, its trains (each behind one DrivingTrainOverTrainControls
// for as long as the module runs), no drivers, no scripts, no water and
// nothing to save (a test is kept in the user settings, not in a saved game);
// the driver's keys are the ones the program gives.
// Its DCC mode is the world's interface flag: set when the world is made,
// cleared by the test-track module, so the test drives the cab controls.
// The driver's messages to the main thread go to the poster given.
//
// A train adapter outlives its train: once the train has no vehicles its
// adapter is synchronised (its vehicles answer as detached) and retired, so
// a vehicle pointer the module holds stays valid after the world deletes the
// emptied train; a retired adapter is never handed out again.
//
// World thread only.
class TestTrackDrivingWorld final : public QuietDrivingWorld
{
public:
    using Poster = std::function<void(const std::string& message, const std::string& argument)>;
    using Localiser = std::function<std::string(const std::string& key)>;

    // The world's clock must exist (the world thread has started).
    TestTrackDrivingWorld(W2WorldState& world, TrainList& trains, Localiser localise, Poster toMainThread = {});
    ~TestTrackDrivingWorld() override;

    // The adapter of the world's train (null when the list does not hold it).
    DrivingTrainOverTrainControls* AdapterOf(const TrainControls& train);
    // The world's train behind the module's train; null for a train of no
    // adapter of ours or one that is retired.
    TrainControls* TrainOf(const DrivingTrain& train) const;
    // Synchronises and retires the train's adapter before its train goes.
    void Retire(const DrivingTrain& train);

    WorldClock& GetClock() override { return m_clock; }
    bool IsLoadedAndReady() const override { return m_loaded; }
    void MarkLoaded() override { m_loaded = true; }
    bool IsAssetRestricted() const override { return false; }
    bool IsMultiplayer() const override { return false; }
    bool WasStartedFromEditor() const override { return false; }
    bool IsDCCMode() const override { return m_dccMode; }
    void SetDCCMode(bool on) { m_dccMode = on; }
    DrivingTrain* FindTrain(uint32_t id) override;
    size_t GetTrainCount() const override;
    DrivingTrain* GetTrainAt(size_t index) override;
    size_t GetDriverCount() const override { return 0; }
    DrivingDriver* GetDriverAt(size_t) override { return nullptr; }
    DrivingDriver* FindDriver(int32_t) override { return nullptr; }
    bool GetOriginMarker(WorldCoordinate&) const override { return false; }
    bool GetFirstStretchMidpoint(WorldCoordinate&) override { return false; }
    // The driver's keys its module's key map binds (none until given; given
    // before the module's interface starts).
    std::vector<KeyboardMap::KeyBinding> GetControlSetBindings() const override { return m_keys; }
    void SetControlSetBindings(std::vector<KeyboardMap::KeyBinding> keys) { m_keys = std::move(keys); }
    void PostToMainThread(const std::string& message, const std::string& argument) override;
    // The driver's switches to other modules are not run here: logged and dropped.
    void PostWorldJob(const std::string& job) override;
    std::string GetSessionDescription() const override { return "test track"; }
    std::string GetSessionName() const override { return Localise("$testtrack_title"); }
    std::string Localise(const std::string& key) const override { return m_localise ? m_localise(key) : key; }
    void SetTimeMultiplier(float multiplier) override;

private:
    // The live trains with vehicles, in the list's order, each adapted.
    const std::vector<DrivingTrainOverTrainControls*>& Live() const;

    TrainList& m_trains;
    WorldClock& m_clock;
    const Localiser m_localise;
    const Poster m_toMainThread;
    mutable std::map<const TrainControls*, std::unique_ptr<DrivingTrainOverTrainControls>> m_adapters;
    mutable std::vector<std::unique_ptr<DrivingTrainOverTrainControls>> m_retired;
    mutable std::vector<DrivingTrainOverTrainControls*> m_live;
    std::vector<KeyboardMap::KeyBinding> m_keys;
    bool m_loaded = false;
    bool m_dccMode = true;
};
