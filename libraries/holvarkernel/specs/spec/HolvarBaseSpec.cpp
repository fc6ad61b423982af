/*
 * Implements what specs built from an asset's configuration have in common, beside the
 * process-wide signal that the core scripts have been checked. The constructor derives kind, build
 * and file-name base from the configuration. Group membership and the locally-modified answer are
 * looked up on first use and kept under the spec's lazy lock, which is let go before other specs
 * or the asset info are consulted. The script signal has its own mutex and condition variable: one
 * side signals or resets it, the other polls or waits.
 */
#include "spec/HolvarBaseSpec.h"

#include "index/AssetRelationTable.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "math/CXBuildHundredths.h"
#include "time/CXClock.h"

#include <condition_variable>

namespace {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// The script system's start-up signal.
std::mutex g_readyLock;
std::condition_variable g_readyChanged;
bool g_ready = false;
bool g_coreScriptsOk = false;
// How long a script user waits for the start-up compilation of the core
// scripts before it goes on without them.
constexpr int64_t kScriptSystemWaitMillis = 30000;

} // namespace

void SignalScriptSystemReady(bool ok)
{
    {
        std::lock_guard<std::mutex> hold(g_readyLock);
        // Both flags change under one lock, so a waiter that sees the signal also sees the result
        // that belongs to it.
        g_ready = true;
        g_coreScriptsOk = ok;
    }
    g_readyChanged.notify_all();
}

void ResetScriptSystemReady()
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    g_ready = false;
    g_coreScriptsOk = false;
}

bool IsScriptSystemReady()
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    return g_ready;
}

// False means either that the time ran out or that the signal came with a failed result; only the
// first is logged here.
bool WaitForScriptSystem()
{
    const int64_t deadline = CXClock::MonotonicMillis() + kScriptSystemWaitMillis;
    std::unique_lock<std::mutex> hold(g_readyLock);
    while (!g_ready) {
        if (CXClock::MonotonicMillis() >= deadline) {
            Zel::LogWarning("WaitForScriptSystem> the core scripts were not checked in time; going on without them");
            return false;
        }
        // Waits in slices of 100 ms and tests the flag and the deadline after each, so a spurious
        // wake-up does no harm.
        g_readyChanged.wait_for(hold, std::chrono::milliseconds(100));
    }
    return g_coreScriptsOk;
}

HolvarBaseSpec::HolvarBaseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MarrowinSpec(kuid, accessor, config)
{
    if (config.IsNull()) {
        m_build = 1.3f;
    } else {
        m_kindName = config.GetString(Tag("kind"));
        m_build = KOBGetConfigBuild(config);
    }
    // Builds below 2.5 take the lower-cased "asset-filename" as base, later ones "default". A null
    // configuration counts as build 1.3, which is 130 hundredths, and so takes the first branch.
    // Whole hundredths keep float rounding out of the comparison.
    if (GetBuildHundredths() < 250) {
        const Zel::PString name = config.GetString(Tag("asset-filename"));
        std::string text(name.TextOrEmpty());
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        m_fileNameBase = CXString(text.c_str());
    } else {
        m_fileNameBase = CXString("default");
    }
}

HolvarBaseSpec::~HolvarBaseSpec() = default;

bool HolvarBaseSpec::IsLockedByPrerequisites(void*)
{
    return false;
}

void HolvarBaseSpec::SetDefaultScript() {}

int32_t HolvarBaseSpec::BuildHundredths(float build)
{
    return CXBuildHundredths(build);
}

CXString HolvarBaseSpec::GetDescription() const
{
    const CXString kuid = m_kuid.ToStringWithPrefix("");
    return CXString::Format("%s \"%s\"", kuid.Text(), m_displayName.IsEmpty() ? "" : m_displayName.Text());
}

// Turns a configured name into a lower-case relative path, or returns an empty string when the
// name is refused.
CXString HolvarBaseSpec::MakeFilePath(const char* name, const char* suffix)
{
    if (!name)
        return CXString();
    std::string text(name);
    // Only one leading slash is forgiven: "/Body.im" goes on as "Body.im", while "//host/x" still
    // starts with a slash and is refused below.
    if (!text.empty() && (text[0] == '/' || text[0] == '\\'))
        text.erase(0, 1);
    // Names come from the asset's configuration: one that is still absolute
    // (a second slash, a drive) or climbs out with ".." names no file of the asset.
    if (!text.empty() && (text[0] == '/' || text[0] == '\\'))
        return CXString();
    if (text.size() >= 2 && text[1] == ':')
        return CXString();
    // Checks each part between slashes of either kind as a whole, so "a/../b" is refused but
    // "a..b" passes. After a trailing slash the last part is empty, which is accepted.
    for (size_t at = 0; at <= text.size();) {
        size_t next = text.find_first_of("/\\", at);
        if (next == std::string::npos)
            next = text.size();
        if ((next - at == 2 && text[at] == '.' && text[at + 1] == '.') || (next - at == 1 && text[at] == '.'))
            return CXString();
        at = next + 1;
    }
    // A colon (a stream or drive name) or a control byte names no file either.
    for (char c : text)
        if (c == ':' || static_cast<unsigned char>(c) < 0x20)
            return CXString();
    // Added after the checks, so the suffix is lower-cased with the name but not tested.
    if (suffix)
        text += suffix;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return CXString(text.c_str());
}

void HolvarBaseSpec::CollectScriptIncludes(KUIDSet& set) const
{
    if (!IsBuildAtLeastHundredths(290))
        return;
    const TagContainer table = m_config.GetSoup(Tag("script-include-table"));
    table.ForEachTag([&set](const TagView& tag) { set.Insert(tag.GetAsKUID(KUID::Null())); });
    // Null is the fallback for tags that give no KUID; the set holds it at most once, so one Erase
    // removes it.
    set.Erase(KUID::Null());
}

void HolvarBaseSpec::FillGroups()
{
    // Under m_lazyLock.
    if (m_groupsFilled)
        return;
    // The flag records the look-up rather than the set's content, so an asset in no group is not
    // looked up again on each call.
    m_groupsFilled = true;
    AssetRelationTable::Groups().GetForward(m_kuid, m_groups);
}

bool HolvarBaseSpec::IsInGroup(const KUID& group)
{
    std::lock_guard<std::mutex> hold(m_lazyLock);
    FillGroups();
    return m_groups.Contains(group);
}

bool HolvarBaseSpec::IsInAnyGroup(const KUIDSet& groups)
{
    std::lock_guard<std::mutex> hold(m_lazyLock);
    FillGroups();
    for (const KUID& kuid : groups)
        if (m_groups.Contains(kuid))
            return true;
    return false;
}

void HolvarBaseSpec::CollectGroupsInGroup(const KUID& group, KUIDSet& out)
{
    KUIDSet mine;
    {
        std::lock_guard<std::mutex> hold(m_lazyLock);
        FillGroups();
        // Copied so that the loop runs without the lock. It calls IsInGroup on other specs, which
        // takes their lazy locks: holding this one could deadlock with a spec doing the same in
        // the other direction, or with itself if it is listed as its own group.
        mine = m_groups;
    }
    for (const KUID& candidate : mine) {
        SpecReference spec;
        KUID wanted = candidate;
        // A group whose spec is not provided is skipped, so the result can be incomplete.
        if (!KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false))
            continue;
        if (spec.As<HolvarBaseSpec>()->IsInGroup(group))
            out.Insert(candidate);
    }
}

void HolvarBaseSpec::CollectGroups(KUIDSet& out)
{
    std::lock_guard<std::mutex> hold(m_lazyLock);
    FillGroups();
    for (const KUID& kuid : m_groups)
        out.Insert(kuid);
}

// The shared group must itself belong to the given group. With this spec in A and B and the other
// in B and C, the answer is true if B belongs to it, and false if only A and C do.
bool HolvarBaseSpec::SharesGroupInGroup(HolvarBaseSpec* other, const KUID& group)
{
    if (!other)
        return false;
    KUIDSet first;
    CollectGroupsInGroup(group, first);
    if (first.IsEmpty())
        return false;
    KUIDSet second;
    other->CollectGroupsInGroup(group, second);
    for (const KUID& kuid : first)
        if (second.Contains(kuid))
            return true;
    return false;
}

bool HolvarBaseSpec::IsLocallyModified()
{
    {
        std::lock_guard<std::mutex> hold(m_lazyLock);
        // Bit 1 says the answer is known and bit 2 holds it: 1 is known and unmodified, 3 is known
        // and modified.
        if (m_modifiedFlags & 1)
            return (m_modifiedFlags & 2) != 0;
    }
    // Asked without the lock, so two threads may both ask; the second test of bit 1 below keeps
    // the first stored answer for both.
    KOBSpecAssetInfo info;
    KOBGetSpecAssetInfo(m_kuid, info);
    std::lock_guard<std::mutex> hold(m_lazyLock);
    if (!(m_modifiedFlags & 1))
        m_modifiedFlags = uint8_t(1 | (info.locallyModified ? 2 : 0));
    return (m_modifiedFlags & 2) != 0;
}

bool HolvarBaseSpec::IsBaseContent() const
{
    KOBSpecAssetInfo info;
    // Asked anew on each call, unlike the modified state; a failed look-up counts as not base
    // content.
    return KOBGetSpecAssetInfo(m_kuid, info) && info.baseContent;
}
