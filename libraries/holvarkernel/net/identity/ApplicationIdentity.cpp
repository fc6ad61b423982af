/*
 * Keeps the program's name, build and version behind one lock and formats the identity text from
 * constants alone. Each call locks for a single value, so name, build and version are not read as
 * one consistent set.
 */
#include "identity/ApplicationIdentity.h"

#include <cstdio>
#include <mutex>

namespace {

// Written at start-up before readers exist; the lock keeps late writers safe.
std::mutex g_lock;
std::string g_name = "Holvar/E2";
uint32_t g_build = 76401;
float g_version = 4.2f;

constexpr const char* kEdition = "standard";
constexpr int kClientBuild = 420;

} // namespace

void SetApplicationName(const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A null name is stored as empty text, because a std::string must not be assigned a null
    // pointer.
    g_name = name ? name : "";
}

void SetBuildNumber(uint32_t build)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_build = build;
}

void SetVersion(float version)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_version = version;
}

std::string GetApplicationName()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_name;
}

uint32_t GetBuildNumber()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_build;
}

float GetVersion()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_version;
}

std::string MakeClientIdentity(bool mobileVariant)
{
    char text[128];
    // Gives "holvar-win32-standard-420", or "holvardriver-win32-standard-420" for the mobile
    // variant; what the setters stored has no part in it.
    std::snprintf(text, sizeof text, "%s-%s-%s-%d", mobileVariant ? "holvardriver" : "holvar", "win32", kEdition,
                  kClientBuild);
    return text;
}
