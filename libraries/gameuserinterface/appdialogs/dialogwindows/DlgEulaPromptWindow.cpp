/*
 * Shows a terms prompt in a window and fetches terms texts through the download manager. The
 * prompt object holds the state; the window passes it events, calls its Draw on each frame update
 * and then copies its texts and accept state into the elements. Download wraps a manager task
 * behind the TermsDownload interface, and destroying that wrapper releases the task.
 */
#include "dialogwindows/DlgEulaPromptWindow.h"

#include "controls/IButton.h"
#include "download/DownloadManager.h"
#include "net/CXURL.h"
#include "static/IStatic.h"
#include "textbox/ITextBox.h"

#include <fstream>
#include <iterator>

namespace {

constexpr std::streamsize kMaxTermsBytes = 1024 * 1024;

class ManagedTermsDownload : public TermsDownload
{
public:
    // Takes over the release of the task, which may be null; the manager must outlive this object.
    ManagedTermsDownload(DownloadManager& manager, DownloadTask* task) : m_manager(manager), m_task(task) {}
    ~ManagedTermsDownload() override
    {
        if (m_task)
            m_manager.ReleaseDownload(m_task, true);
    }
    // A missing task counts as done, so a caller waiting for the end does not wait forever;
    // GetText then returns false.
    bool IsDone() const override { return !m_task || m_task->IsDone(); }
    // The output text is changed only on success. An empty file is a success with an empty text.
    bool GetText(std::string& text) const override
    {
        std::string path;
        if (!m_task || m_task->GetError() != 0 || !m_task->GetResult(path))
            return false;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        // One byte more than the limit is asked for, so a file of exactly 1048576 bytes passes
        // while a longer one fills the extra byte and is refused. A shorter file ends the read
        // early, and gcount gives its true length.
        std::string read(size_t(kMaxTermsBytes) + 1, '\0');
        in.read(read.data(), std::streamsize(read.size()));
        const std::streamsize got = in.gcount();
        if (got > kMaxTermsBytes)
            return false;
        read.resize(size_t(got));
        text = std::move(read);
        return true;
    }

private:
    DownloadManager& m_manager;
    DownloadTask* m_task;
};

} // namespace

std::unique_ptr<TermsDownload> DlgEulaPromptWindow::Download(DownloadManager& manager, const std::string& address)
{
    CXURL url;
    url.Parse(address.c_str());
    return std::make_unique<ManagedTermsDownload>(manager, manager.RequestDownload(url, 0, -1));
}

DlgEulaPromptWindow::DlgEulaPromptWindow(UIWindowSystem* system, DlgEulaPrompt::Services services,
                                         std::function<void(DlgEulaPrompt&)> callback, int32_t type)
    : LayoutDialogWindow(system, "lyrEulaPrompt")
{
    ReadLayout("Interface/DlgEulaPrompt.txt");
    Show(0, kCloseButton);
    if (auto* prompt = dynamic_cast<IStatic*>(Find("PRMT")))
        prompt->SetWrap(true);
    // Replaces whatever closeWindow the caller supplied, and must be set before the services are
    // moved into the prompt.
    services.closeWindow = [this] { CloseWindow(); };
    m_prompt = std::make_unique<DlgEulaPrompt>(std::move(services), std::move(callback), type);
    Sync();
}

DlgEulaPromptWindow::~DlgEulaPromptWindow() = default;

void DlgEulaPromptWindow::Sync()
{
    if (!m_prompt || IsWindowClosed())
        return;
    if (IElement* prompt = Find("PRMT"))
        prompt->SetText(Zel::PString(m_prompt->GetPrompt().c_str()));
    // The text box is written only when the text differs from the last one shown, as this runs on
    // every frame update.
    if (m_prompt->GetText() != m_shownText) {
        m_shownText = m_prompt->GetText();
        if (auto* text = dynamic_cast<ITextBox*>(Find("TEXT")))
            text->SetText(Zel::PString(m_shownText.c_str()), true);
    }
    if (IElement* accept = Find("ACPT"))
        accept->SetDisabled(!m_prompt->IsAcceptEnabled());
}

void DlgEulaPromptWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    if (!m_prompt || IsWindowClosed())
        return;
    m_prompt->Draw();
    // Sync checks for a closed window again, so a close during Draw leaves the elements alone.
    Sync();
}

void DlgEulaPromptWindow::OnElement(const std::string& id, int32_t code)
{
    if (!m_prompt)
        return;
    // The frame's right button is the close button asked for in Show; it closes the prompt
    // directly instead of passing on as an element event.
    if (id == "VW_R" && code == 1) {
        m_prompt->Close();
        return;
    }
    m_prompt->OnChildEvent(id, code);
}

void DlgEulaPromptWindow::OnOutsideClose()
{
    if (m_prompt)
        m_prompt->Close();
}
