/*
 * Stands in for the services behind the replace dialog, so its decisions can be checked without a
 * world. A test gives it KUIDs whose content id picks an asset, runs the dialog, and reads back
 * the messages, the ordered call list and the arguments of the latest replace. Nothing is really
 * replaced.
 */
#pragma once

#include "replace/DlgReplace.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// A replace dialog's services over ten assets by content id (1, 2 textures,
// 3, 4 objects, 5 a vehicle, 6 a bridge, 7 a spline, 8 track, 9 trackside,
// 10 scenery with track), recording every call.
namespace replacetests
{

struct Services : ReplaceServices
{
    using Kind = ReplaceServices::Kind;

    // Lookup goes by content id alone; the user id is ignored, and an id not in the map gives a
    // default Asset.
    std::map<int32_t, Asset> assets;
    double now = 1000.0;
    std::vector<std::string> messages;
    // Holds the answer callback of the latest yes/no question. Nothing answers by itself: the test
    // calls it with true or false, and a newer question overwrites it.
    std::function<void(bool)> question;
    bool locked = false;
    std::vector<std::string> calls;
    std::set<KUID> lastTargets;
    // Stays -1 until a replace call arrives; lastKeep is written by texture replaces alone.
    int32_t lastArea = -1;
    bool lastKeep = false;

    Services()
    {
        assets[1] = {Kind::Texture, "Grass"};
        assets[2] = {Kind::Texture, "Sand"};
        assets[3] = {Kind::MapObject, "Oak"};
        assets[4] = {Kind::MapObject, "Birch"};
        assets[5] = {Kind::Vehicle, "Loco"};
        Asset bridge{Kind::Spline, "Viaduct"};
        // Bridges and tracks share the Spline kind with fences and differ in a flag.
        bridge.isBridge = true;
        assets[6] = bridge;
        Asset fence{Kind::Spline, "Fence"};
        assets[7] = fence;
        Asset track{Kind::Spline, "Track"};
        track.isTrack = true;
        assets[8] = track;
        assets[9] = {Kind::Trackside, "Sign"};
        assets[10] = {Kind::SceneryWithTrack, "Station"};
    }
    Asset Describe(const KUID& k) const override
    {
        auto f = assets.find(k.contentId);
        return f == assets.end() ? Asset{} : f->second;
    }
    std::string Localise(const std::string& key) const override { return key; }
    double Now() const override { return now; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    void AskYesNo(const std::string& t, std::function<void(bool)> a) override
    {
        messages.push_back(t);
        question = std::move(a);
    }
    void SetBusyCursor(bool busy) override { calls.push_back(busy ? "busy" : "normal"); }
    void SelectAreaTool(bool on) override { calls.push_back(on ? "area-tool" : "area-clear"); }
    bool IsRouteLocked() override
    {
        // Logged so the order of the lock check against the undo step can be seen.
        calls.push_back("lock-check");
        return locked;
    }
    void BeginUndoStep() override { calls.push_back("begin"); }
    void EndUndoStep() override { calls.push_back("end"); }
    void ReplaceTextures(const std::set<KUID>& t, const KUID&, bool keep, int32_t area) override
    {
        calls.push_back("textures");
        lastTargets = t;
        lastArea = area;
        lastKeep = keep;
    }
    void ReplaceSplines(const std::set<KUID>& t, const KUID&, int32_t area) override
    {
        calls.push_back("splines");
        lastTargets = t;
        lastArea = area;
    }
    void ReplaceObjects(const std::set<KUID>& t, const KUID&, int32_t area) override
    {
        calls.push_back("objects");
        lastTargets = t;
        lastArea = area;
    }
};

} // namespace replacetests
