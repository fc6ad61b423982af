#include "packages/KOBDownloadServices.h"

#include "packages/KOBPackageFiles.h"

#include <atomic>
#include <string>

namespace {

std::atomic<KOBDownloadServices*> g_installed{nullptr};

KOBDownloadServices& Defaults()
{
    static KOBDownloadServices services;
    return services;
}

// Percent-escapes every byte but the unreserved ones of a URL.
std::string Escape(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::shared_ptr<KOBDownloadTask> KOBDownloadServices::RequestDownload(const CXString&, uint32_t, int32_t)
{
    return nullptr;
}

void KOBDownloadServices::ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool) {}

CXString KOBDownloadServices::PrebuiltHost()
{
    return CXString("content.q8mgames.com");
}

KOBDownloadServices& KOBDownloadServices::Get()
{
    KOBDownloadServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBDownloadServices* KOBDownloadServices::Install(KOBDownloadServices* services)
{
    return g_installed.exchange(services, std::memory_order_acq_rel);
}

CXString KOBPrebuiltDownloadURL(const CXString& host, const char* platform, const char* package,
                                const char* packageBuild)
{
    // A host is a name or address with an optional port, nothing more.
    for (const char c : host.View())
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':'))
            return CXString();
    if (host.IsEmpty())
        return CXString();
    const std::string build = kKOBPackageBuildText;
    const std::string url = "https://" + std::string(host.View()) + "/" + Escape(platform) + "/prebuilt/" + build +
                            "/prebuilt-" + Escape(package) + "-" + Escape(packageBuild) + "-" + build + ".cdp";
    return CXString(url.c_str());
}
