#pragma once

#include "text/CXString.h"

// The web store's page of an add-on product: "https://<host>/ingame_dlc/
// holvar.php?sku=<product id>&ed=4", the product id URL-escaped so that no
// id can change the path or add query fields. The host is the setting
// "dlc-store-host" of the section "content-manager" (default
// "store.q8mgames.com"). Opened in the user's browser through the shell.
class DLCStorePage
{
public:
    static constexpr const char* kDefaultHost = "store.q8mgames.com";

    static CXString URLForProduct(const CXString& productId);
    // True once the shell took the URL.
    static bool Open(const CXString& productId);

    // Where URLs are opened; tests record them. Null restores the shell.
    using Opener = bool (*)(const CXString& url);
    static void SetOpener(Opener opener);
};
