#pragma once

#include "box/IHTMLBox.h"
#include "controls/HTMLProperties.h"
#include "element/IElement.h"

#include "kuid/KUID.h"
#include "listdraw/ListDrawing.h"
#include "net/CXURL.h"

#include <memory>
#include <string>

class BrowserInterface;
class DownloadTask;
class HTMLBuffer;

// Receives the links of the scheme "live" of the browser it is bound to.
class LiveHTML
{
public:
    LiveHTML() = default;
    // Bound to the browser, which then owns it once it is set as its live page.
    explicit LiveHTML(BrowserInterface* owner) : browser(owner) {}
    virtual ~LiveHTML() = default;
    virtual void Update(DisplayInterface&) {}
    virtual void OnLiveLink(const CXURL&) {}
    virtual void OnResize() {}
    // A handler of the same kind for a browser embedded in this one's page;
    // null when links there should reach nothing.
    virtual LiveHTML* CloneForEmbedded() { return nullptr; }

    BrowserInterface* browser = nullptr;
    // Set by the handler to ask its browser to delete it.
    bool release = false;
};

// A browser's navigation interface.
class BrowserInterface
{
public:
    virtual ~BrowserInterface();
    virtual void Navigate(const CXURL& url) = 0;
    virtual void ShowHTML(const CXURL& url, const HTMLBuffer& buffer) = 0;
    virtual void ShowProgress(float fraction) = 0;

    // Set when a script browser drives the element: it follows no link and
    // submits no form by itself.
    bool scriptOwned = false;
    DownloadTask* download = nullptr;
    // Owned when its browser field is this interface.
    LiveHTML* liveHandler = nullptr;
    CXURL currentURL;

    void ReleaseDownload();
    void SetLiveHandler(LiveHTML* handler);
};

// The world's handler of clicked links (the program's own scheme "holvar"
// and web links). Installed by the program; none: links only navigate.
class BrowserLinkHandler
{
public:
    virtual ~BrowserLinkHandler() = default;
    virtual void HandleLink(const char* url) = 0;
    // Asks the user whether a page that is not the installation's may act
    // on the program: true to go on. None installed: refused.
    virtual bool ConfirmProgramLink(const char*) { return false; }

    static void Install(BrowserLinkHandler* handler);
    static BrowserLinkHandler* Get();
};

// A script object handed to a page element's property. The interface knows
// script objects only by what they offer: an installed asset's KUID.
class HTMLObjectArgument
{
public:
    virtual ~HTMLObjectArgument() = default;
    // False for an object that is not an asset with a spec.
    virtual bool GetInstalledAsset(KUID& out) const = 0;
};

// An element some of whose properties take script objects.
class HTMLObjectPropertyTarget
{
public:
    virtual ~HTMLObjectPropertyTarget() = default;
    // False when no property of that name takes the object (nothing changes).
    virtual bool SetObjectProperty(const char* name, const HTMLObjectArgument& object) = 0;
};

// The browser element: shows pages in its HTML box, follows the links the
// box reports, downloads linked pages through the download manager, submits
// forms, shows a loading page while a download runs and an error page when
// it fails, and hands "live" links to its live-link handler. A link to the
// program's own scheme from a page that is not the installation's reaches
// the link handler only when the handler's confirmation agrees. Forms never
// post the text of a masked edit box. Interface thread only; downloads run
// on the download manager's threads and are polled while drawing.
class IBrowser : public IElement,
                 public BrowserInterface,
                 public HTMLLinkRecipient,
                 public HTMLPropertySource,
                 public HTMLObjectPropertyTarget
{
public:
    static constexpr int32_t kProgramLinkEvent = 10000;

    IBrowser();
    ~IBrowser() override;

    IHTMLBox& GetBox() { return *m_box; }

    void Navigate(const CXURL& url) override;
    void ShowHTML(const CXURL& url, const HTMLBuffer& buffer) override;
    void ShowProgress(float fraction) override;
    bool OnBrowserLink(const HTMLBrowserLink& link) override;
    void Draw(DisplayInterface& display) override;
    void ListProperties(HolvarPropertyList& list) override;

    // Page element access.
    Zel::PString GetElementProperty(const char* id, const char* name);
    void SetElementProperty(const char* id, const char* name, const char* text);
    void FocusElement(const char* id);
    // Hands the object to the named element's object property, if it has one.
    void SetElementObjectProperty(const char* id, const char* name, const HTMLObjectArgument& object);
    // "asset": relative references of the page resolve into that asset's
    // folder (the page is not reloaded).
    bool SetObjectProperty(const char* name, const HTMLObjectArgument& object) override;
    void SetElementText(const char* id, const char* text);
    uint32_t MeasureContentHeight();
    // Relative references of the page resolve into the asset's folder.
    void SetAssetBase(const KUID& kuid);

    // The error page for a message key, for the current URL.
    void ShowErrorPage(const char* messageKey);

    float background[4] = {0, 0, 0, 0};
    int32_t backgroundStyle = 0;
    KUID texture = KUID::Null();

    // The "texture" property: the textures of the asset's spec become the
    // background's; an asset without any (or no spec) clears the KUID and
    // brings back the standard dialog textures.
    void SetTexture(const char* text);
    // Empty unless a "texture" with textures is set.
    TextureGroup& GetCustomDialogTexture() const { return *m_customDialogTexture->Group(); }
    TextureGroup& GetStandardDialogTexture() const { return *m_standardDialogTexture->Group(); }

private:
    void SubmitForm(const CXURL& url);
    void DrawBackground(DisplayInterface& display);

    std::unique_ptr<IHTMLBox> m_box;
    std::unique_ptr<ListDrawing::AssetTextures> m_customDialogTexture;
    std::unique_ptr<ListDrawing::AssetTextures> m_standardDialogTexture;
};
