/*
 * Answers the save dialogs from plain public fields, so a test sets up its case by assigning them
 * before it constructs the dialog. Several calls leave a trace to check afterwards: counters go
 * up, the route last asked for is stored, and the capture callback is parked in pending.
 * GetRouteInfo and GetSessionData point into the fake itself, so what a dialog writes there is
 * read back from info and data. Declare the fake before the dialog, so that it lives longer.
 */
#pragma once
// The save dialogs' services as a recording fake: a route and session the
// user owns, four routes of several owners and status, two sessions, the
// capture request kept for the test to answer, and the window calls counted.

#include "save/SaveDialogs.h"

#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"

#include <map>
#include <string>
#include <vector>

namespace savedialogtest
{

constexpr int32_t kUser = 400;

struct Services : SaveDialogServices
{
    bool routeAsset = true, sessionAsset = true, routeModified = false;
    KUID session = KUID(kUser, 20, 0);
    std::map<std::string, uint8_t> status; // "user:content" -> first status byte
    // Tests pick these by row: 0 and 3 may be written over, 1 belongs to user 123 and 2 carries
    // status 16.
    std::vector<Asset> routes = {{"Mine", KUID(kUser, 10, 0), {0, 0}},
                                 {"Theirs", KUID(123, 10, 0), {0, 0}},
                                 {"Built-in", KUID(kUser, 11, 0), {16, 0}},
                                 {"Local", KUID(-2, 5, 127), {0, 0}}};
    std::vector<Asset> sessions = {{"Zulu", KUID(kUser, 21, 0), {0, 0}}, {"Alpha", KUID(kUser, 22, 0), {0, 0}}};
    KUID sessionsAskedFor;
    RouteInfo info;
    SessionData data;
    CaptureCallback pending;
    int32_t cancelledExits = 0, closes = 0, focus = 0;

    // The 1 by 1 thumbnail counts as present, so a dialog asks for no capture unless a test clears
    // it.
    Services()
    {
        info.name = CXString("Valley line");
        info.config.SetKUID(Zel::PString("kuid"), KUID(kUser, 10, 0));
        data.name = CXString("Morning");
        info.thumbnailWidth = info.thumbnailHeight = 1;
        info.thumbnailPixels = {0xFF112233u};
    }
    bool HasRouteAsset() const override { return routeAsset; }
    bool HasSessionAsset() const override { return sessionAsset; }
    KUID GetSessionKUID() const override { return sessionAsset ? session : KUID(); }
    int32_t GetUserId() const override { return kUser; }
    // The key leaves out the version. A KUID not in the map has status 0, and a null one returns
    // false with both bytes still written.
    bool GetAssetStatus(const KUID& k, uint8_t out[2]) const override
    {
        auto it = status.find(std::to_string(k.userId) + ":" + std::to_string(k.contentId));
        out[0] = it == status.end() ? 0 : it->second;
        out[1] = 0;
        return !k.IsNull();
    }
    std::vector<Asset> ListRoutes() override { return routes; }
    std::vector<Asset> ListSessions(const KUID& route) override
    {
        sessionsAskedFor = route;
        return sessions;
    }
    RouteInfo* GetRouteInfo() override { return &info; }
    SessionData* GetSessionData() override { return &data; }
    bool IsRouteModified() const override { return routeModified; }
    void CaptureThumbnail(CaptureCallback c) override { pending = std::move(c); }
    void CancelPendingExit() override { ++cancelledExits; }
    std::string Localise(const std::string& key) const override { return "L" + key; }
    void SetHidden(bool) override {}
    void TakeFocus() override { ++focus; }
    void CloseWindow() override { ++closes; }
};

} // namespace savedialogtest
