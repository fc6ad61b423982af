#include "assetdetails/AssetDetailsOpeners.h"

#include "assetapi/KOBAssetInfo.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex g_lock; // the worlds' windows
std::map<AssetDetailsOpeners::WorldKey, std::weak_ptr<DlgAssetDetailsWindow*>> g_windows;

DlgAssetDetailsWindow* Live(AssetDetailsOpeners::WorldKey world)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_windows.find(world);
    if (it == g_windows.end())
        return nullptr;
    const std::shared_ptr<DlgAssetDetailsWindow*> alive = it->second.lock();
    if (!alive || !*alive) {
        g_windows.erase(it);
        return nullptr;
    }
    return *alive;
}

DlgAssetDetailsWindow* Ensure(AssetDetailsOpeners::WorldKey world, const AssetDetailsOpeners::Setup& setup)
{
    if (DlgAssetDetailsWindow* window = Live(world))
        return window;
    if (!setup.system || !setup.services)
        return nullptr;
    auto* window = new DlgAssetDetailsWindow(setup.system, *setup.services, setup.source);
    std::lock_guard<std::mutex> hold(g_lock);
    g_windows[world] = window->AliveToken();
    return window;
}

bool Show(AssetDetailsOpeners::WorldKey world, const AssetDetailsOpeners::Setup& setup, const std::vector<KUID>& kuids,
          const KUID* select)
{
    DlgAssetDetailsWindow* window = Ensure(world, setup);
    if (!window)
        return false;
    const AssetDetailsOpeners::Lookup lookup = setup.lookup ? setup.lookup : AssetDetailsOpeners::LookUpInDatabase;
    std::vector<DlgAssetDetailsWindow::Asset> assets;
    for (const KUID& kuid : kuids) {
        DlgAssetDetailsWindow::Asset asset;
        if (lookup(kuid, asset))
            assets.push_back(asset);
    }
    return window->ShowAssets(assets, select);
}

} // namespace

namespace AssetDetailsOpeners {

bool ShowAssetDetails(WorldKey world, const Setup& setup, const std::vector<KUID>& kuids)
{
    return Show(world, setup, kuids, nullptr);
}

bool ShowAssetDetails(WorldKey world, const Setup& setup, const KUID& kuid)
{
    return Show(world, setup, {kuid}, &kuid);
}

bool ShowStoreItemDetails(WorldKey world, const Setup& setup, const std::string& name, const CXURL& url)
{
    DlgAssetDetailsWindow* window = Ensure(world, setup);
    return window && window->ShowStoreItem(name, url);
}

DlgAssetDetailsWindow* Find(WorldKey world)
{
    return Live(world);
}

DlgAssetDetailsWindow::Asset EntryFor(const KOBAssetInfo& info)
{
    DlgAssetDetailsWindow::Asset asset;
    asset.name = info.name.Text() ? info.name.Text() : "";
    asset.kuid = info.kuid;
    const bool installed = (info.status[0] & (KOBAssetInfo::kLocal | KOBAssetInfo::kBuiltIn)) != 0;
    const bool outOfDate = (info.status[0] & KOBAssetInfo::kObsolete) != 0;
    asset.downloadable = info.IsOnTessary() && (!installed || outOfDate);
    return asset;
}

bool LookUpInDatabase(const KUID& kuid, DlgAssetDetailsWindow::Asset& out)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoName))
        return false;
    out = EntryFor(info);
    return true;
}

} // namespace AssetDetailsOpeners
