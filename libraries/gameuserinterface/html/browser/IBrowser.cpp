/*
 * Shows HTML pages in a box, follows their links, posts their forms and publishes the browser's
 * scripting properties. A link reported by the box comes in through OnBrowserLink, goes to the
 * installed link handler, and then leads either to Navigate or to SubmitForm. Those two start at
 * most one download and return at once; Draw polls it on later frames and swaps in the progress
 * page, the finished page or an error page. The pending download, the current URL and the live
 * handler are shared state, so each new navigation releases the old download before it records the
 * new address.
 */
#include "browser/IBrowser.h"

#include "controls/IEditBox.h"
#include "download/DownloadManager.h"
#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "html/HTMLBuffer.h"
#include "scroll/IScrollBar.h"
#include "strings/InterfaceTextDB.h"
#include "ui/TextureGroup.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

BrowserLinkHandler* g_linkHandler = nullptr;

// Compares without regard to case. Equal lengths are established first, so the loop can test the
// end of one string only. The casts keep bytes above 127 from reaching tolower as negative values,
// which it does not accept.
bool NoCase(const char* a, const char* b)
{
    if (std::strlen(a) != std::strlen(b))
        return false;
    for (; *a; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b)))
            return false;
    return true;
}

// Decides by the extension whether a downloaded file is shown as a page. The query is cut off
// first: "/a/page.PHP?v=1.2" becomes "/a/page.PHP", which gives "php" and is shown.
bool PageExtensionShown(const CXURL& url)
{
    std::string path = url.path;
    const size_t q = path.find('?');
    if (q != std::string::npos)
        path.resize(q);
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: "/v1.2/readme" has no
    // extension and is not shown.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(uint8_t(c)));
    return ext == "html" || ext == "htm" || ext == "dat" || ext == "php";
}

} // namespace

void BrowserLinkHandler::Install(BrowserLinkHandler* handler)
{
    g_linkHandler = handler;
}

BrowserLinkHandler* BrowserLinkHandler::Get()
{
    return g_linkHandler;
}

BrowserInterface::~BrowserInterface()
{
    SetLiveHandler(nullptr);
    // Kept: a finished page stays in the download cache for an hour.
    ReleaseDownload();
}

void BrowserInterface::ReleaseDownload()
{
    // The pointer is cleared even when no manager is installed, so a second call does nothing. The
    // destructors of IBrowser and BrowserInterface both rely on that.
    if (download) {
        if (DownloadManager* manager = SubFileCache::GetDownloadManager())
            manager->ReleaseDownload(download, true);
        download = nullptr;
    }
}

void BrowserInterface::SetLiveHandler(LiveHTML* handler)
{
    // Setting the handler that is already set must stop here, since the next step would delete it
    // and then store the dangling pointer.
    if (liveHandler == handler)
        return;
    if (liveHandler && liveHandler->browser == this)
        delete liveHandler;
    // A handler without a browser is bound here and so becomes owned. One bound to a different
    // browser is used but not deleted by this one.
    liveHandler = handler;
    if (handler && !handler->browser)
        handler->browser = this;
}

IBrowser::IBrowser()
    : m_box(std::make_unique<IHTMLBox>()),
      m_customDialogTexture(std::make_unique<ListDrawing::AssetTextures>(KUID::Null())),
      m_standardDialogTexture(std::make_unique<ListDrawing::AssetTextures>(KUID(30501, 12021, 0)))
{
    // The box is a child for drawing, but its lifetime belongs to m_box.
    IElement::AttachChild(this, m_box.get());
    m_box->AttachScrollBar(this);
    m_box->SetAssetImage(KUID(-1, 6205, 127));
}

IBrowser::~IBrowser()
{
    // Downloads and the live handler go while the box still exists. The base destructor repeats
    // two of these steps and finds both pointers already null.
    ReleaseDownload();
    m_box->SubFileCache::Clear();
    SetLiveHandler(nullptr);
    m_box.reset();
}

bool IBrowser::OnBrowserLink(const HTMLBrowserLink& link)
{
    const Zel::PString text = link.url.Format();
    if (BrowserLinkHandler* handler = BrowserLinkHandler::Get()) {
        // The program's own scheme acts on the installation (install, upload,
        // menus): a page from elsewhere asks first.
        const bool programLink = NoCase(link.url.scheme, "holvar");
        if (!programLink || m_box->IsInstallationPage() || handler->ConfirmProgramLink(text.TextOrEmpty()))
            handler->HandleLink(text.TextOrEmpty());
    }
    // With a script in charge, even a "form" link goes to Navigate, which then does no more than
    // record the address and deliver "live" links.
    if (!scriptOwned && link.target.Length() > 0 && NoCase(link.target.TextOrEmpty(), "form")) {
        SubmitForm(link.url);
        return true;
    }
    Navigate(link.url);
    return true;
}

void IBrowser::Navigate(const CXURL& url)
{
    // The old request goes first, otherwise its pointer would be overwritten below and Draw could
    // show a page the user has already left.
    ReleaseDownload();
    currentURL = url;
    // Tested before scriptOwned, so live links still reach their handler when a script drives the
    // browser.
    if (NoCase(url.scheme, "live")) {
        if (liveHandler)
            liveHandler->OnLiveLink(url);
        return;
    }
    if (scriptOwned)
        return;
    if (NoCase(url.scheme, "holvar")) {
        // Program links raise an event instead of a download; the page on show and its cached
        // files stay.
        OnChildEvent(this, kProgramLinkEvent);
        return;
    }
    // With an invalid address or no manager, download stays null and Draw leaves the box's page as
    // it is.
    if (url.IsValid())
        if (DownloadManager* manager = SubFileCache::GetDownloadManager())
            download = manager->RequestDownload(url, 0, -1);
    m_box->SubFileCache::Clear();
}

void IBrowser::SubmitForm(const CXURL& url)
{
    ReleaseDownload();
    currentURL = url;
    if (!url.IsValid()) {
        m_box->SubFileCache::Clear();
        return;
    }
    // The form is the nearest "form" tag around the link under the pointer. Without one nothing is
    // sent, though the previous download is already released.
    const HTMLToken* form = m_box->GetHoverLink();
    while (form && !form->IsTag("form"))
        form = form->parent;
    if (!form)
        return;
    TagContainer fields = TagContainer::MakeNew();
    // Depth first, children before the next sibling, within the form.
    const HTMLToken* t = form->firstChild;
    // For a form holding a div with fields a and b, followed by a field c, the order is div, a, b,
    // c. A form without children skips the loop and is posted with no fields.
    while (t) {
        if (t->IsTag("holvar-object")) {
            const std::string id = t->GetAttributeString("id");
            IElement* element = m_box->FindElement(id.c_str());
            auto* edit = dynamic_cast<IEditBox*>(element);
            // Masked edit boxes are left out altogether, name included. An object that is no edit
            // box, or has no element, passes this test and is sent with its "text" property, which
            // reads empty if it has none.
            if (!(edit && edit->password)) {
                Zel::PString name = t->GetAttributeInterned("name");
                name.ToLower();
                fields.SetString(name, GetElementProperty(id.c_str(), "text"));
            }
        }
        if (t->firstChild) {
            t = t->firstChild;
            continue;
        }
        // Climbs until a tag has a next sibling. Stopping at the form itself matters, because its
        // own siblings lie outside the form.
        while (t && t != form && !t->next)
            t = t->parent;
        if (!t || t == form)
            break;
        t = t->next;
    }
    if (DownloadManager* manager = SubFileCache::GetDownloadManager())
        download = manager->RequestUpload(url, fields);
    m_box->SubFileCache::Clear();
}

void IBrowser::ShowHTML(const CXURL& url, const HTMLBuffer& buffer)
{
    m_box->SetHTML(url, buffer);
}

void IBrowser::ShowErrorPage(const char* messageKey)
{
    HTMLBuffer page(true);
    const Zel::PString message = InterfaceTextDB::GetString(messageKey, false);
    const Zel::PString address = currentURL.FormatForLog();
    // The texts are passed as arguments to "%s", so a percent sign in an address is not read as a
    // format.
    page.SetParam(0, "%s", message.TextOrEmpty());
    page.SetParam(1, "%s", address.TextOrEmpty());
    // The error shows: the message and the failed address, both escaped.
    page.AppendEscaped(message.TextOrEmpty());
    page.AppendText("<br>");
    page.AppendEscaped(address.TextOrEmpty());
    page.AppendText("</BODY></HTML>");
    CXURL base;
    // An installation address as base lets the error page take its files from the resources
    // folder. currentURL is left alone and still names the page that failed.
    base.Parse("file://holvar/net_error.html");
    m_box->SetHTML(base, page);
}

void IBrowser::ShowProgress(float fraction)
{
    HTMLBuffer page(true);
    // The two parameters always add up to 120: a fraction of 0.25 gives 25, hence 35 and 85, with
    // "25%" as the text. A negative fraction shifts the parameters but prints as 0%.
    const int32_t done = int32_t(std::trunc(100.0f * fraction));
    page.SetParam(0, "%d", 10 + done);
    page.SetParam(1, "%d", 110 - done);
    if (download) {
        // The download may report a different address while it runs; currentURL follows it.
        const CXURL now = download->GetURL();
        if (now.NotEquals(currentURL))
            currentURL = now;
    }
    page.AppendFormat("%d%%</BODY></HTML>", done < 0 ? 0 : done);
    CXURL base;
    base.Parse("file://holvar/net_loading.html");
    m_box->SetHTML(base, page);
}

void IBrowser::Draw(DisplayInterface& display)
{
    if (liveHandler) {
        liveHandler->Update(display);
        // The pointer is tested again because Update may have removed or replaced the handler.
        // Deletion on request applies only to a handler this browser owns.
        if (liveHandler && liveHandler->release && liveHandler->browser == this) {
            delete liveHandler;
            liveHandler = nullptr;
        }
    }
    // The box takes over the browser's rectangle on each draw, before anything is painted or
    // loaded into it.
    m_box->left = left;
    m_box->top = top;
    m_box->right = right;
    m_box->bottom = bottom;
    DrawBackground(display);
    if (download) {
        if (download->IsDone()) {
            // The final address is adopted before the extension test, so after a redirect the
            // target's extension decides, not that of the link.
            const CXURL finalURL = download->GetURL();
            if (finalURL.NotEquals(currentURL))
                currentURL = finalURL;
            std::string local;
            if (download->GetResult(local)) {
                if (PageExtensionShown(currentURL))
                    m_box->SetHTMLFromFile(currentURL, local);
                else
                    ShowErrorPage("$net_error_bad_format");
            } else {
                ShowErrorPage("$net_download_failed");
            }
            // Released only after the box has been given the local file. It also ends the polling,
            // so a finished page is loaded once and not on each draw.
            ReleaseDownload();
        } else {
            ShowProgress(download->GetProgress());
        }
    }
    for (IElement* child = FirstChild(); child; child = child->NextSibling())
        if (child->IsVisible())
            child->Draw(display);
}

void IBrowser::DrawBackground(DisplayInterface& display)
{
    const bool custom = GetCustomDialogTexture().GetEntryCount() > 0;
    // A background needs one of three things: a visible alpha together with a loaded skin texture
    // 0, background style 1, or a custom texture.
    if (!((background[3] > 0.01f && GetSkin().IsTextureLoaded(0)) || backgroundStyle == 1 || custom))
        return;
    JUITexture image;
    image.group = custom ? &GetCustomDialogTexture() : &GetStandardDialogTexture();
    image.textureIndex = custom ? 0 : 7;
    image.sourceWidth = image.sourceHeight = custom ? 32 : 16;
    // The insets are half the source size, 16 of 32 or 8 of 16, so opposite borders meet in the
    // middle of the image.
    image.insetLeft = image.insetTop = image.insetRight = image.insetBottom = custom ? 16 : 8;
    display.PushState();
    // The draw context is static and shared by all images; it is set for this one call and reset
    // so that no pointer to the display is left behind.
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(
        image, UIClipRect{int32_t(left) - 4, int32_t(top) - 4, int32_t(right) + 4, int32_t(bottom) + 4}, 1.0f);
    JUITexture::SetDrawContext(nullptr);
    display.PopState();
}

void IBrowser::SetTexture(const char* text)
{
    texture = KUID::Parse(text ? text : "", true);
    m_customDialogTexture = std::make_unique<ListDrawing::AssetTextures>(texture);
    // An asset without textures is replaced by the null one. The pointer itself is never null,
    // which the texture getters rely on when they dereference it.
    if (GetCustomDialogTexture().GetEntryCount() == 0) {
        texture = KUID::Null();
        m_customDialogTexture = std::make_unique<ListDrawing::AssetTextures>(KUID::Null());
    }
}

Zel::PString IBrowser::GetElementProperty(const char* id, const char* name)
{
    // Layout is brought up to date first, so that the lookup and the value read belong to the
    // current page. An unknown id reads as empty text.
    m_box->LayoutIfNeeded();
    IElement* element = m_box->FindElement(id);
    if (!element)
        return Zel::PString("");
    HolvarPropertyList list;
    ListElementProperties(*element, list);
    return GetPropertyValue(list, Zel::PString(name));
}

void IBrowser::SetElementProperty(const char* id, const char* name, const char* text)
{
    IElement* element = m_box->FindElement(id);
    if (!element)
        return;
    // The list is built for this one write and dropped again: its accessors hold raw pointers to
    // the element and must not outlive it.
    HolvarPropertyList list;
    ListElementProperties(*element, list);
    SetPropertyValue(list, Zel::PString(name), Zel::PString(text ? text : ""));
}

void IBrowser::FocusElement(const char* id)
{
    m_box->LayoutIfNeeded();
    IElement* element = m_box->FindElement(id);
    if (element && element->CanTakeFocus()) {
        element->TakeFocus();
        element->OnFocusGained();
    }
}

void IBrowser::SetElementText(const char* id, const char* text)
{
    m_box->SetTextValue(id, text);
}

uint32_t IBrowser::MeasureContentHeight()
{
    IScrollBar* bar = m_box->GetScrollBar();
    const bool shown = bar->IsVisible();
    m_box->left = left;
    m_box->top = top;
    m_box->right = right;
    m_box->bottom = bottom;
    // Measured first without the scroll bar. Only content taller than the browser is laid out
    // again with the bar shown, as the bar can change the height: in a browser 200 high, a first
    // result of 180 stands, while 230 calls for the second pass.
    bar->SetVisible(false);
    float h = m_box->LayoutPass(nullptr);
    if (h > Height()) {
        bar->SetVisible(true);
        h = m_box->LayoutPass(nullptr);
    }
    // Measuring must not change what the user sees, so the bar gets its former visibility back.
    bar->SetVisible(shown);
    return h > 0.0f ? uint32_t(h) : 0u;
}

void IBrowser::SetElementObjectProperty(const char* id, const char* name, const HTMLObjectArgument& object)
{
    m_box->LayoutIfNeeded();
    // The cast yields null both for an unknown id and for an element that takes no objects; either
    // way nothing happens.
    if (auto* target = dynamic_cast<HTMLObjectPropertyTarget*>(m_box->FindElement(id)))
        target->SetObjectProperty(name, object);
}

bool IBrowser::SetObjectProperty(const char* name, const HTMLObjectArgument& object)
{
    KUID kuid = KUID::Null();
    if (!name || std::strcmp(name, "asset") != 0 || !object.GetInstalledAsset(kuid))
        return false;
    SetAssetBase(kuid);
    return true;
}

void IBrowser::SetAssetBase(const KUID& kuid)
{
    CXURL base;
    // The closing "/." makes the asset's folder the base folder, so "a.png" resolves inside it.
    const std::string text = std::string("file://holvar/asset/") + kuid.ToStringWithPrefix("").Text() + "/.";
    base.Parse(text.c_str());
    m_box->SetBaseURL(base);
}

void IBrowser::ListProperties(HolvarPropertyList& list)
{
    IScrollBar* bar = m_box->GetScrollBar();
    // Builds a reader for one scroll bar value. Layout runs before each read because the scroll
    // range depends on the laid-out content.
    auto getter = [this, bar](float (IScrollBar::*read)() const) {
        return [this, bar, read](HolvarPropertyText& t) {
            m_box->LayoutIfNeeded();
            t.value.Format("%f", double((bar->*read)()));
        };
    };
    auto none = [](HolvarPropertyText&) {};
    AddProperty(list, new AccessorProperty(
                          Zel::PString("html"), [](HolvarPropertyText& t) { t.value = ""; },
                          [this](HolvarPropertyText& t) {
                              HTMLBuffer page(t.value.TextOrEmpty());
                              // The new text keeps the present base address, so its relative links
                              // resolve as before. Reading the property gives empty text, not the
                              // page.
                              m_box->SetHTML(m_box->GetBaseURL(), page);
                          }));
    AddProperty(list, new AccessorProperty(Zel::PString("scroll"), getter(&IScrollBar::GetValue),
                                           [this, bar](HolvarPropertyText& t) {
                                               // Empty text leaves the position alone, while text
                                               // that is not a number scrolls to 0.
                                               if (t.value.Length() == 0)
                                                   return;
                                               m_box->LayoutIfNeeded();
                                               float v = 0.0f;
                                               if (std::sscanf(t.value.TextOrEmpty(), "%f", &v) != 1)
                                                   v = 0.0f;
                                               // The range is widened before the value is set: with
                                               // a maximum of 500, writing 800 first raises the
                                               // maximum to 800.
                                               if (v > bar->GetMaximum())
                                                   bar->SetRange(bar->GetMinimum(), v, bar->GetPage());
                                               bar->SetValue(v, true);
                                           }));
    AddProperty(list, new AccessorProperty(Zel::PString("scrollmin"), getter(&IScrollBar::GetMinimum), none));
    AddProperty(list, new AccessorProperty(Zel::PString("scrollmax"), getter(&IScrollBar::GetMaximum), none));
    AddProperty(list, new AccessorProperty(Zel::PString("scrollpagesize"), getter(&IScrollBar::GetPage), none));
    AddProperty(list, new AccessorProperty(
                          Zel::PString("scrollvisible"),
                          [bar](HolvarPropertyText& t) { t.value = bar->IsVisible() ? "1" : "0"; },
                          [this](HolvarPropertyText& t) {
                              const char* v = t.value.TextOrEmpty();
                              // Only "false" in any case and "0" disable the bar; other text, even
                              // empty, enables it. Reading reports whether the bar is visible now,
                              // which may differ from what was written.
                              m_box->SetScrollBarDisabled(NoCase(v, "false") || std::strcmp(v, "0") == 0);
                          }));
    AddProperty(list, new AccessorProperty(
                          Zel::PString("texture"), [this](HolvarPropertyText& t) { t.value = texture.ToString(); },
                          [this](HolvarPropertyText& t) { SetTexture(t.value.TextOrEmpty()); }));
    AddProperty(list, new IntProperty(Zel::PString("background-style"), &backgroundStyle));
    // Takes an Asset object only (SetObjectProperty); as text it reads empty and ignores writes.
    AddProperty(list, new AccessorProperty(Zel::PString("asset"), none, none));
}
