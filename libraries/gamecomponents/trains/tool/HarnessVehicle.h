#pragma once

#include <map>
#include <memory>
#include <string>

#include "channels/ValueLink.h"
#include "train/TrainVehicle.h"
#include "train/TrainWorld.h"

class EngineSpec;

// A rail vehicle for the command-line harness, the tests and the benchmark: it
// stands on a straight track of one gradient, keeps its loads as unit counts and
// counts the sounds it was asked to start.
class HarnessVehicle : public TrainVehicle
{
public:
    HarnessVehicle(std::string name, double mass, bool engine, float frontLength, float rearLength);
    ~HarnessVehicle() override;

    bool HasEngine() const override { return m_engine; }
    float GetFrontLength() const override { return m_frontLength; }
    float GetRearLength() const override { return m_rearLength; }
    TrainVehicle* GetNeighbour(int32_t end) const override
    {
        return end == 1 ? m_front : (end == 2 ? m_rear : nullptr);
    }
    float GetCouplerGap() const override { return m_couplerGap; }
    float GetCouplingGap(const TrainVehicle* other) const override;
    uint8_t GetLayer(int32_t index) const override { return index == 0 ? m_layers[0] : m_layers[1]; }
    bool StandsOnHiddenStretch() const override { return m_onHiddenStretch; }
    WorldCoordinate GetFrontEndPosition() const override;
    WorldCoordinate GetRearEndPosition() const override;
    WorldCoordinate GetOwnPosition() const override;
    Zel::Quaternion GetOwnOrientation() const override { return m_orientation; }
    void RefreshDisplayState() override { ++m_displayRefreshes; }
    void RequestDelete() override { ++deleteRequests; }
    void DestroyNow() override { ++destroyed; }

    double GetGradient() override { return m_gradient; }
    double GetCurveDegree(int32_t) override { return m_curveDegree; }
    bool IsUnpowered() override { return !m_engine; }
    double GetMaximumTractiveEffort() override { return m_maxTractiveEffort; }
    double GetTractionMultiplier() override { return 1.0; }
    double GetSandingTractionMultiplier() override { return 1.3; }
    double GetWheelslipTractionMultiplier() override { return 0.6; }
    double GetWheelslipMomentumMultiplier() override { return 0.5; }
    float TakeLoad(const char* product, float amount) override;
    bool IsDerailed() override { return m_derailed; }
    float GetDrivingWheelDiameter() override { return m_wheelDiameter; }
    void SetSafetyValveSound(bool on) override;
    bool GetAutomaticFiremanState() override { return m_automaticFireman; }
    ValueChannelTable* GetValueChannels() override { return &m_channels; }

    const std::string& GetName() const { return m_name; }
    double GetSpecMass() const { return m_specMass; }
    // Spec mass plus the core's extra mass (fuel and water of a steam engine).
    void UpdateMass();

    void SetLayers(uint8_t a, uint8_t b)
    {
        m_layers[0] = a;
        m_layers[1] = b;
    }
    void SetOnHiddenStretch(bool hidden) { m_onHiddenStretch = hidden; }
    void SetGradient(double g) { m_gradient = g; }
    void SetCurveDegree(double d) { m_curveDegree = d; }
    void SetMaximumTractiveEffort(double n) { m_maxTractiveEffort = n; }
    void SetWheelDiameter(float d) { m_wheelDiameter = d; }
    void SetAutomaticFireman(bool on) { m_automaticFireman = on; }
    void SetDerailed(bool derailed) { m_derailed = derailed; }
    void SetLoad(const std::string& product, int64_t units) { m_loads[product] = units; }
    int64_t GetLoad(const std::string& product) const;
    void SetCouplerGap(float gap) { m_couplerGap = gap; }
    void SetOrientation(const Zel::Quaternion& q) { m_orientation = q; }
    // Distance of the reference point along the track (metres).
    double GetTrackDistance() const { return m_distance; }
    void SetTrackDistance(double d) { m_distance = d; }
    void MoveAlongTrack(double d) { m_distance += d; }
    int32_t GetSafetyValveOpenings() const { return m_safetyValveOpenings; }
    int32_t GetDisplayRefreshes() const { return m_displayRefreshes; }

    // Front end of front to rear end of rear; either may be turned (front-to-front).
    int32_t deleteRequests = 0;
    int32_t destroyed = 0;

    static void Couple(HarnessVehicle& a, int32_t endOfA, HarnessVehicle& b, int32_t endOfB);
    void Uncouple();

private:
    std::string m_name;
    double m_specMass;
    bool m_engine;
    float m_frontLength;
    float m_rearLength;
    HarnessVehicle* m_front = nullptr;
    HarnessVehicle* m_rear = nullptr;
    float m_couplerGap = 0.0f;
    uint8_t m_layers[2] = {0, 0};
    bool m_onHiddenStretch = false;
    double m_gradient = 0.0;
    double m_curveDegree = 0.0;
    double m_maxTractiveEffort = 0.0;
    float m_wheelDiameter = 0.0f;
    bool m_automaticFireman = false;
    bool m_derailed = false;
    double m_distance = 0.0;
    Zel::Quaternion m_orientation;
    std::map<std::string, int64_t> m_loads;
    int32_t m_safetyValveOpenings = 0;
    int32_t m_displayRefreshes = 0;
    ValueChannelTable m_channels;
};

// A single-player world for the harness: the layer table answers from two sets and
// texts come from the installed table; the posted messages are counted.
class HarnessWorld : public TrainWorld
{
public:
    bool IsLayerVisible(uint8_t layer) const override { return !hidden[layer]; }
    bool IsLayerLocked(uint8_t layer) const override { return locked[layer]; }
    bool IsMultiplayerConnected() const override { return multiplayer; }
    bool IsServer() const override { return server; }
    void PostMessage(TrainControls&, const char* major, const char* minor, bool) override
    {
        messages.push_back(std::string(major) + "/" + minor);
    }
    bool CallScriptBool(TrainControls&, const char* signature, bool& result) override;

    bool hidden[256] = {};
    bool locked[256] = {};
    bool multiplayer = false;
    bool server = false;
    std::vector<std::string> messages;
    // Script answers by signature text; a signature without one fails.
    std::map<std::string, bool> scriptAnswers;
    std::vector<std::string> scriptCalls;
};
