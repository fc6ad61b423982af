#pragma once

#include "script/TrackScriptNatives.h"

class GSOTrackSearchOwners;

// The script layer the track's natives make their objects through: a game
// object's message node is its router node, a permit becomes a "Permit" and
// a walk a "GSTrackSearch" of the context of the script that asked (none
// outside a running script: the permit goes), a junction's map object is
// the junction itself or the scenery that carries it, and a detector's
// object and name are its trackside object's. A walk's stretch owners are
// the scenery objects that claimed them in the map-object kinds' part of the
// world whose thread asks, looked up on every question.
//
// Stateless; the natives call it on the world thread of the calling script.
class GSOTrackScriptHost final : public TrackScriptHost
{
public:
    bool GetGameObjectNode(GSRuntime::GSObjectReference* object, uint32_t& node) const override;
    GSRuntime::GSObjectReference* MakePermitObject(std::unique_ptr<GamePermit> permit) override;
    GSRuntime::GSObjectReference* MakeTrackSearchObject(const Trackpos& position,
                                                        GSRuntime::GSObjectReference* origin) override;
    GSRuntime::GSObjectReference* GetMapObject(const JunctionBase& junction) const override;
    GSRuntime::GSObjectReference* GetDetectorObject(const TrackCircuitDetector& detector) const override;
    std::string GetDisplayName(const TrackCircuitDetector& detector) const override;

    // The one the program installs as the track natives' host.
    static GSOTrackScriptHost& Instance();
    // The stretch owners its walks are given: on a world's thread the scenery
    // that claimed the stretch in that world's kinds part; null elsewhere.
    static const GSOTrackSearchOwners& WorldStretchOwners();
};
