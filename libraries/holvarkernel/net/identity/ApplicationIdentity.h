#pragma once

#include <cstdint>
#include <string>

// Which program is calling, as the online services tell their peers: the
// HTTP client's User-Agent and the messaging login. Set once at start-up on
// the main thread, read without locking afterwards.
void SetApplicationName(const char* name);
void SetBuildNumber(uint32_t build);
void SetVersion(float version);
std::string GetApplicationName();
uint32_t GetBuildNumber();
float GetVersion();

// "product-win32-edition-420": the platform text the menu-image request
// sends. The mobile variant names the driver product.
std::string MakeClientIdentity(bool mobileVariant = false);
