/*
 * Builds the address of a product's store page and passes it to the installed opener, or to the
 * shell when none is installed.
 */
#include "dlc/DLCStorePage.h"

#include "index/AssetIndex.h"
#include "io/ZelURL.h"
#include "system/CXShell.h"

#include <atomic>
#include <string>

namespace {

// Atomic, so that setting the opener on one thread while another opens a page is no data race.
std::atomic<DLCStorePage::Opener> s_opener{nullptr};

// Host names take letters, digits, '-' and '.' only; anything else falls
// back to the default rather than reach the URL.
std::string StoreHost()
{
    std::string host(KOBGetSettingString("content-manager", "dlc-store-host").TextOrEmpty());
    if (host.empty())
        return DLCStorePage::kDefaultHost;
    for (char c : host) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return DLCStorePage::kDefaultHost;
    }
    return host;
}

} // namespace

CXString DLCStorePage::URLForProduct(const CXString& productId)
{
    const std::string id(productId.View());
    // An '&' in an id becomes %26 and so stays inside the sku value.
    const CXString escaped = Zel::URLEscapeBytes(id.data(), id.size());
    const std::string url =
        "https://" + StoreHost() + "/ingame_dlc/holvar.php?sku=" + std::string(escaped.View()) + "&ed=4";
    return CXString(url.data(), url.size());
}

bool DLCStorePage::Open(const CXString& productId)
{
    const CXString url = URLForProduct(productId);
    // Loaded once, so the pointer tested is also the pointer called.
    if (Opener opener = s_opener.load())
        return opener(url);
    return CXShellOpen(url) == CXResultOK;
}

void DLCStorePage::SetOpener(Opener opener)
{
    s_opener.store(opener);
}
