/*
 * Drives a browser against a small HTTP server in the same process and checks what it fetches,
 * shows, posts and refuses. The server answers on its own thread, while the tests move the browser
 * along by drawing it until its download is gone. Clicks are given as points worked out from the
 * fixed font widths. The fixture installs a name look-up and a download manager that are global to
 * the process, so it must take them out again after a test. The last test needs neither server nor
 * fixture and checks who deletes a live page.
 */
#include "HTMLTestSupport.h"

#include "browser/IBrowser.h"
#include "clock/AppClock.h"
#include "controls/IEditBox.h"
#include "download/DownloadManager.h"
#include "net/CXSocketAddress.h"
#include "resolver/DNSResolver.h"
#include "draw/DisplayInterface.h"

#include "TestSupport.h"

#include <cctype>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using htmltest::URL;

using htmltest::FixedFonts;
using htmltest::RecordingTarget;
using vosktest::TempFolder;

// A small HTTP server on a loopback port it picks: serves fixed bodies by
// path and keeps the bodies of the requests it receives.
class PageServer
{
public:
    // Port 0 lets the system choose a free port, and getsockname reads back which one it was. The
    // socket already listens before the thread starts, so a connection made straight after
    // construction waits in the queue. The thread starts in the body, when the lock and maps
    // declared after it have been built.
    PageServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_socket, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~PageServer()
    {
        // The thread must have ended before the socket is closed, or Run could poll a descriptor
        // number that has been given to something else.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // May be called while the server runs; a second call for the same path replaces the body.
    void Serve(const std::string& path, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bodies[path] = body;
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Waits for a request to the path and returns its body.
    std::string WaitForRequest(const std::string& path)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_received.count(path) > 0; });
        return m_received.count(path) ? m_received[path] : std::string("<none>");
    }

private:
    void Run()
    {
        while (!m_stop) {
            // The wait ends after 50 ms even without a client, so that the stop flag is looked at
            // again and the destructor's join can return.
            pollfd entry{m_socket, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Answer(client);
            ::close(client);
        }
    }
    // Reads one request, records it and sends one reply; Run then closes the connection, as the
    // reply's header announces. A client that stays silent for five seconds is dropped without a
    // record.
    void Answer(int client)
    {
        std::string request;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        while (true) {
            pollfd entry{client, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
            // The header may arrive in pieces. The search covers the whole text so far, so a blank
            // line split between two reads is still found.
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd == std::string::npos)
                    continue;
                // Header names may come in any case, so a lowered copy is searched.
                // "content-length:" has 15 characters, and stoul skips the space that follows.
                // Without the field, wanted stays 0 and the request ends with its header.
                std::string header = request.substr(0, headerEnd);
                for (char& c : header)
                    c = char(std::tolower(uint8_t(c)));
                const size_t at = header.find("content-length:");
                if (at != std::string::npos)
                    wanted = std::stoul(header.substr(at + 15));
            }
            // The 4 is the blank line's "\r\n\r\n". A header of 120 bytes with a content length of
            // 11 is complete at 135 bytes.
            if (request.size() >= headerEnd + 4 + wanted)
                break;
        }
        // In "GET /next.php?id=3 HTTP/1.1" the spaces are at 3 and 18, which gives the 14
        // characters between them. Cutting at the question mark leaves "/next.php", the form in
        // which Serve and WaitForRequest name a path.
        const size_t space = request.find(' ');
        const size_t space2 = request.find(' ', space + 1);
        std::string path = request.substr(space + 1, space2 - space - 1);
        const size_t q = path.find('?');
        if (q != std::string::npos)
            path.resize(q);
        std::string body;
        bool found = false;
        {
            // The lock covers only the maps and is released before sending, so a slow client
            // cannot hold up Serve or WaitForRequest. The request is recorded even when the answer
            // will be a 404.
            std::lock_guard<std::mutex> lock(m_lock);
            m_received[path] = request.substr(headerEnd + 4);
            const auto it = m_bodies.find(path);
            found = it != m_bodies.end();
            if (found)
                body = it->second;
        }
        m_changed.notify_all();
        const std::string reply = (found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  std::string("Content-Type: text/html\r\nConnection: close\r\nContent-Length: ") +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < reply.size()) {
            // MSG_NOSIGNAL turns a connection closed by the browser into an error return instead
            // of a signal that would end the test program. A send may take only part of the reply,
            // hence the loop.
            const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    int m_socket = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_bodies and m_received, which the test's thread and the server's thread both use;
    // m_stop is atomic and needs no lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, std::string> m_received;
};

// Gives each test a fresh server, cache folder, download manager and browser of 400 by 300 units.
// TearDown undoes the global settings that SetUp makes.
class BrowserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the loopback address resolves: the tests ask no name service.
        static bool enabled = false;
        // The flag is static because the fixture is built anew for each test, while the resolver
        // is enabled once for the whole process.
        if (!enabled) {
            DNSResolver::Enable();
            enabled = true;
        }
        DNSResolver::SetLookUp([](const std::string& host, CXSocketAddress& address) {
            if (host != "127.0.0.1")
                return false;
            address.FromText("127.0.0.1", 0);
            return true;
        });
        DNSResolver::ClearCache();
        manager = std::make_unique<DownloadManager>(folder.Path() + "/cache");
        SubFileCache::SetDownloadManager(manager.get());
        browser = std::make_unique<IBrowser>();
        browser->left = browser->top = 0;
        browser->right = 400;
        browser->bottom = 300;
        display = std::make_unique<DisplayInterface>();
    }
    void TearDown() override
    {
        // The order matters: the browser goes while its manager still exists, and SubFileCache
        // gives up its plain pointer before the manager is deleted.
        browser.reset();
        SubFileCache::SetDownloadManager(nullptr);
        manager->Shutdown();
        manager.reset();
        DNSResolver::SetLookUp(nullptr);
        DNSResolver::ClearCache();
    }

    void Draw()
    {
        display->Begin(0, 0, 2000, 2000, &target);
        browser->Draw(*display);
        display->End();
    }
    // Draws until the page's download has finished and been shown.
    bool DrawUntilLoaded()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            // Read before drawing, so success takes one whole draw that both starts and ends
            // without a download. If a download ends during one draw, the next draw returns true,
            // and the page has then been drawn once more.
            const bool loading = browser->download != nullptr;
            Draw();
            if (!loading && !browser->download)
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    std::string PageText() const
    {
        const HTMLDocument* document = browser->GetBox().GetDocument();
        return document ? document->GetText() : std::string();
    }

    TempFolder folder;
    PageServer server;
    std::unique_ptr<DownloadManager> manager;
    FixedFonts fonts;
    RecordingTarget target;
    std::unique_ptr<DisplayInterface> display;
    std::unique_ptr<IBrowser> browser;
};

TEST_F(BrowserFixture, FetchesAndShowsAPageFromTheServer)
{
    server.Serve("/start.html", "<html><body>Welcome <a href=\"next.php?id=3\">on</a></body></html>");
    server.Serve("/next.php", "<html><body>Second page</body></html>");
    browser->Navigate(URL(server.Base() + "/start.html"));
    // Navigate starts the download at once, without waiting for a draw.
    ASSERT_NE(browser->download, nullptr);
    Draw();
    ASSERT_TRUE(DrawUntilLoaded());
    EXPECT_EQ(PageText(), "Welcome on");
    EXPECT_EQ(browser->GetBox().GetBaseURL().Format().TextOrEmpty(), server.Base() + "/start.html");

    // The link: "Welcome " is 8 characters of 5 units.
    browser->OnMouseButton(1, UIPoint{45, 8}, UIMouse::kLeftDown);
    // "on" covers x from 40 to 50, so 45 hits its middle. The pair of calls makes up one click,
    // after which currentURL already names the new page although it has not been fetched.
    browser->OnMouseButton(1, UIPoint{45, 8}, UIMouse::kLeftWasDown);
    EXPECT_EQ(std::string(browser->currentURL.path), "/next.php");
    ASSERT_TRUE(DrawUntilLoaded());
    EXPECT_EQ(PageText(), "Second page");
}

TEST_F(BrowserFixture, AnImageAddressShowsTheErrorPage)
{
    // The server would answer this address with a 200 and an HTML content type, so the error page
    // comes from the address itself. The second half reaches the same page through a real 404.
    server.Serve("/picture.png", "not a page");
    browser->Navigate(URL(server.Base() + "/picture.png"));
    ASSERT_TRUE(DrawUntilLoaded());
    EXPECT_EQ(std::string(browser->GetBox().GetBaseURL().path), "/net_error.html");
    EXPECT_NE(PageText().find("/picture.png"), std::string::npos) << PageText();

    browser->Navigate(URL(server.Base() + "/missing.html"));
    ASSERT_TRUE(DrawUntilLoaded());
    EXPECT_EQ(std::string(browser->GetBox().GetBaseURL().path), "/net_error.html");
    EXPECT_NE(PageText().find("/missing.html"), std::string::npos) << PageText();
}

TEST_F(BrowserFixture, AFormPostsTheTextOfItsEditBoxesButNeverAMaskedOne)
{
    server.Serve("/form.html",
                 "<html><body><form><holvar-object style=edit-box id=User name=Login width=100 height=16>"
                 "</holvar-object><holvar-object style=edit-box id=pass name=secret masked width=100 height=16>"
                 "</holvar-object><br>"
                 "<a href=\"post.php\" target=form>send</a></form></body></html>");
    server.Serve("/post.php", "<html><body>thanks</body></html>");
    browser->Navigate(URL(server.Base() + "/form.html"));
    ASSERT_TRUE(DrawUntilLoaded());
    // The page writes the ids as "User" and "pass"; looking them up in the other case shows that
    // element ids ignore case.
    auto* user = dynamic_cast<IEditBox*>(browser->GetBox().FindElement("user"));
    auto* pass = dynamic_cast<IEditBox*>(browser->GetBox().FindElement("PASS"));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(pass, nullptr);
    user->SetText("driver7", false);
    pass->SetText("hunter2", false);
    // Scripts read the typed text, never a masked one, and cannot write into it.
    EXPECT_STREQ(browser->GetElementProperty("user", "text").TextOrEmpty(), "driver7");
    EXPECT_STREQ(browser->GetElementProperty("pass", "text").TextOrEmpty(), "");
    // Property names, unlike element ids, do keep their case: "Text" finds nothing.
    EXPECT_STREQ(browser->GetElementProperty("user", "Text").TextOrEmpty(), "");
    browser->SetElementProperty("pass", "text", "other");
    EXPECT_EQ(pass->GetText(), "hunter2");

    Draw();
    // The boxes are 16 units high and a break follows them, so y 24 lies on the link's line; x 5
    // falls within "send", which is 20 units wide.
    browser->OnMouseButton(1, UIPoint{5, 24}, UIMouse::kLeftDown);
    browser->OnMouseButton(1, UIPoint{5, 24}, UIMouse::kLeftWasDown);
    ASSERT_NE(browser->download, nullptr);
    const std::string body = server.WaitForRequest("/post.php");
    EXPECT_NE(body.find("driver7"), std::string::npos) << body;
    // The box is named "Login" in the page, and the post carries the name in lower case.
    EXPECT_NE(body.find("login"), std::string::npos) << body;
    EXPECT_EQ(body.find("hunter2"), std::string::npos) << body;
    // The masked box is left out completely: its name must be missing as well as its text.
    EXPECT_EQ(body.find("secret"), std::string::npos) << body;
    ASSERT_TRUE(DrawUntilLoaded());
    EXPECT_EQ(PageText(), "thanks");
}

TEST_F(BrowserFixture, SubFilesComeOnlyFromThePagesOwnServer)
{
    server.Serve("/pic.png", "PNG");
    IHTMLBox& box = browser->GetBox();
    box.SetBaseURL(URL(server.Base() + "/dir/page.html"));
    // The first address has another host, the second the right host under another scheme. Both
    // give an empty path, and the count of zero shows that no fetch was begun for them.
    EXPECT_EQ(box.ResolveFile("http://elsewhere.invalid/x.png"), "");
    EXPECT_EQ(box.ResolveFile("https://127.0.0.1/pic.png"), "");
    EXPECT_EQ(box.PendingDownloads(), 0u);
    std::string path;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (path.empty() && std::chrono::steady_clock::now() < end) {
        // An empty result here means not fetched yet, so the call is repeated until the file is
        // there. Against "/dir/page.html", "../pic.png" becomes "/pic.png".
        path = box.ResolveFile("../pic.png");
        std::this_thread::yield();
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(server.WaitForRequest("/pic.png"), "");
}

// Notes what the browser passes on and what it asks about; agree is the answer it gives as the
// user.
struct RecordingLinks : BrowserLinkHandler
{
    void HandleLink(const char* url) override { handled.push_back(url); }
    bool ConfirmProgramLink(const char* url) override
    {
        asked.push_back(url);
        return agree;
    }
    std::vector<std::string> handled;
    std::vector<std::string> asked;
    bool agree = false;
};

TEST_F(BrowserFixture, ProgramLinksOfDownloadedPagesNeedTheUsersConsent)
{
    RecordingLinks links;
    // The handler is a local object installed by plain pointer, so the test must reach its last
    // line to remove it. The checks are EXPECT for that reason: a failed ASSERT would return early
    // and leave the pointer behind.
    BrowserLinkHandler::Install(&links);
    HTMLBrowserLink link{URL("holvar://install/package"), Zel::PString()};
    browser->GetBox().SetHTMLText(URL(server.Base() + "/page.html"), "<html><body>x</body></html>");
    browser->OnBrowserLink(link);
    EXPECT_EQ(links.asked.size(), 1u);
    EXPECT_TRUE(links.handled.empty());
    // The refused link was asked about and not handled. With consent the same link is asked about
    // a second time, so the earlier answer was not kept, and is handled once.
    links.agree = true;
    browser->OnBrowserLink(link);
    EXPECT_EQ(links.handled.size(), 1u);
    // The installation's own pages act at once; web links are handed on as they are.
    links.agree = false;
    browser->GetBox().SetHTMLText(URL("file://holvar/menu.html"), "<html><body>x</body></html>");
    browser->OnBrowserLink(link);
    EXPECT_EQ(links.handled.size(), 2u);
    // Still two questions, though handled has risen to two: the local page's link went through
    // while agree was false.
    EXPECT_EQ(links.asked.size(), 2u);
    BrowserLinkHandler::Install(nullptr);
}

TEST_F(BrowserFixture, LiveLinksReachTheHandlerAndScriptOwnedBrowsersFetchNothing)
{
    struct Live : LiveHTML
    {
        void OnLiveLink(const CXURL& url) override { seen.push_back(url.Format().TextOrEmpty()); }
        std::vector<std::string> seen;
    };
    auto* live = new Live();
    browser->SetLiveHandler(live);
    browser->scriptOwned = true;
    browser->Navigate(URL("live://button/ok"));
    // The live link arrives during Navigate itself, with no draw. ASSERT is needed because the
    // next line reads the first element.
    ASSERT_EQ(live->seen.size(), 1u);
    EXPECT_EQ(live->seen[0], "live://button/ok");
    browser->Navigate(URL(server.Base() + "/page.html"));
    // A browser owned by a script takes over the address but starts no download, so the server
    // needs no such page.
    EXPECT_EQ(browser->download, nullptr);
    EXPECT_EQ(std::string(browser->currentURL.path), "/page.html");
}

// A live page bound to its browser is the browser's: replaced or left with the
// browser, it is deleted. One bound elsewhere stays its owner's.
TEST(BrowserInterfaceBase, ABrowserDeletesOnlyTheLivePagesBoundToIt)
{
    // Fills in the pure virtual methods with nothing, so that only the base class's handling of
    // live pages is under test.
    struct Plain final : BrowserInterface
    {
        void Navigate(const CXURL&) override {}
        void ShowHTML(const CXURL&, const HTMLBuffer&) override {}
        void ShowProgress(float) override {}
    };
    struct Page final : LiveHTML
    {
        Page(BrowserInterface* owner, int* deleted) : LiveHTML(owner), m_deleted(deleted) {}
        ~Page() override { ++*m_deleted; }
        int* m_deleted;
    };
    int deleted = 0;
    Plain other;
    auto browser = std::make_unique<Plain>();
    EXPECT_FALSE(browser->scriptOwned);
    EXPECT_EQ(browser->download, nullptr);
    EXPECT_EQ(browser->liveHandler, nullptr);

    auto* own = new Page(browser.get(), &deleted);
    // This page lives on the stack and is bound to the other browser, so a browser that deleted it
    // would free memory that was never allocated with new.
    Page elsewhere(&other, &deleted);
    browser->SetLiveHandler(own);
    EXPECT_EQ(own->browser, browser.get());
    // Replacing its own page deletes it; a page bound to another browser keeps its link.
    browser->SetLiveHandler(&elsewhere);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(elsewhere.browser, &other);
    browser.reset();
    // The count stays at 1 because the browser's last handler was the page bound elsewhere.
    EXPECT_EQ(deleted, 1);

    browser = std::make_unique<Plain>();
    // The second way for a page to go: it is never replaced, and the browser's own destruction
    // deletes it, taking the count from 1 to 2.
    browser->SetLiveHandler(new Page(browser.get(), &deleted));
    browser.reset();
    EXPECT_EQ(deleted, 2);
}

} // namespace
