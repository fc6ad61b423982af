/*
 * Runs the shell functions against a script that records its arguments, so the tests can compare
 * what would have reached the desktop. FakeHandler installs that script as the program to open
 * things with, and has to exist before the first call under test. The script runs as a separate
 * process, so a test waits for its output file, and reading the output removes it to make room for
 * the next run. Refused input is checked by the result code and by the absence of output.
 */
#include "NetTestSupport.h"

#include "system/CXShell.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A stand-in for the desktop's handler that writes its arguments, one a line,
// to a file next to itself.
class FakeHandler
{
public:
    FakeHandler() : m_folder("vosk-shell")
    {
        m_script = m_folder / "handler";
        m_output = m_folder / "handler.out";
        // The output is written under a temporary name and then renamed, so the polling in
        // Arguments() cannot see a half-written file. $0 is the script's own path, so m_output has
        // to be that path plus ".out".
        std::ofstream(m_script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n";
        ::chmod(m_script.c_str(), 0755);
        CXShellSetOpenProgram(m_script.c_str());
    }
    // The body runs before the members are destroyed, so the setting is taken back while the
    // folder and m_script still exist.
    ~FakeHandler() { CXShellSetOpenProgram(nullptr); }

    // The arguments of the next run, or "(none)" when it did not run in time.
    std::string Arguments()
    {
        // Five seconds is only the upper limit, as the loop ends at the first look that finds the
        // file. The steady clock keeps a change of the system time from shortening or stretching
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!std::filesystem::exists(m_output)) {
            if (std::chrono::steady_clock::now() > deadline)
                return "(none)";
            std::this_thread::sleep_for(2ms);
        }
        std::stringstream text;
        text << std::ifstream(m_output).rdbuf();
        // Without this the next call would return the old text at once, so call Arguments() once
        // for each expected run.
        std::filesystem::remove(m_output);
        return text.str();
    }
    // Looks once without waiting, unlike Arguments(), and leaves the output in place.
    bool Ran() const { return std::filesystem::exists(m_output); }
    const nettest::TempFolder& Folder() const { return m_folder; }

private:
    nettest::TempFolder m_folder;
    std::string m_script;
    std::string m_output;
};

TEST(CXShell, OpenTakesWebAddressesAndExistingFoldersOnly)
{
    FakeHandler handler;
    const std::string file = handler.Folder() / "document.txt";
    std::ofstream(file) << "text";
    // Covers empty text, other schemes, an address without a host, a line break inside an address,
    // text that looks like an option, and a folder that does not exist.
    for (const char* text : {"", "ftp://example.com/x", "file:///etc/passwd", "javascript:alert(1)", "http://",
                             "https://example.com/\nsecond", "--help", "/nonexistent/folder"}) {
        EXPECT_EQ(CXShellOpen(CXString(text)), CXResultInvalidArgument) << text;
    }
    // The file exists, but Open takes folders only; documents go through CXShellExecute.
    EXPECT_EQ(CXShellOpen(CXString(file.c_str())), CXResultInvalidArgument);
    EXPECT_FALSE(handler.Ran());

    EXPECT_EQ(CXShellOpen(CXString("https://example.com/a b?c=1;rm -rf")), CXResultOK);
    // One line of output means one argument: neither the spaces nor the semicolon split the
    // address.
    EXPECT_EQ(handler.Arguments(), "https://example.com/a b?c=1;rm -rf\n");
    EXPECT_EQ(CXShellOpen(CXString("HTTP://example.com")), CXResultOK);
    // The scheme is recognised in capitals too, and the text is passed on as it was written.
    EXPECT_EQ(handler.Arguments(), "HTTP://example.com\n");

    // A folder is handed over by its canonical path.
    const std::string spelled = handler.Folder().Path() + "/./";
    EXPECT_EQ(CXShellOpen(CXString(spelled.c_str())), CXResultOK);
    EXPECT_EQ(handler.Arguments(), std::filesystem::canonical(handler.Folder().Path()).string() + "\n");
}

TEST(CXShell, ShowInExplorerShowsTheFolderOfAFile)
{
    FakeHandler handler;
    const std::string file = handler.Folder() / "shown.txt";
    std::ofstream(file) << "text";
    // The temporary folder may itself be reached through a link, so the expected text is built
    // from its canonical path.
    const std::string folder = std::filesystem::canonical(handler.Folder().Path()).string();
    EXPECT_EQ(CXShowInExplorer(CXString(file.c_str())), CXResultOK);
    EXPECT_EQ(handler.Arguments(), folder + "\n");
    EXPECT_EQ(CXShowInExplorer(CXString(folder.c_str())), CXResultOK);
    EXPECT_EQ(handler.Arguments(), folder + "\n");
    EXPECT_EQ(CXShowInExplorer(CXString("/nonexistent/vosk")), CXResultOtherFailure);
}

TEST(CXShell, ExecuteRunsProgramsWithArgumentsAndOpensDocuments)
{
    FakeHandler handler;
    EXPECT_EQ(CXShellExecute(CXString("/nonexistent/program"), CXString(), CXString()), CXResultNotFound);
    EXPECT_EQ(CXShellExecute(CXString(), CXString(), CXString()), CXResultInvalidArgument);

    // The handler script is itself an executable: run directly, with the
    // parameters split at spaces and grouped by quotes, in the given folder.
    const std::string script = handler.Folder() / "handler";
    EXPECT_EQ(CXShellExecute(CXString(script.c_str()), CXString("one \"two three\" $HOME"),
                             CXString(handler.Folder().Path().c_str())),
              CXResultOK);
    // Three lines for three arguments: the quotes group "two three" and are dropped, and $HOME
    // stays as typed because no variable is expanded.
    EXPECT_EQ(handler.Arguments(), "one\ntwo three\n$HOME\n");

    const std::string document = handler.Folder() / "notes.txt";
    std::ofstream(document) << "text";
    // The text file is not executable, so it is given to the handler instead of being run.
    EXPECT_EQ(CXShellExecute(CXString(document.c_str()), CXString(), CXString()), CXResultOK);
    EXPECT_EQ(handler.Arguments(), std::filesystem::canonical(document).string() + "\n");

    // A handler that cannot be started is reported by Execute, not by Open.
    CXShellSetOpenProgram("/nonexistent/handler");
    EXPECT_EQ(CXShellExecute(CXString(document.c_str()), CXString(), CXString()), CXResultNotFound);
    EXPECT_EQ(CXShellOpen(CXString("https://example.com")), CXResultOK);
}

} // namespace
