// The import's dialog in a terminal, end to end: the built taskhost runs in a tmux pane of the
// test's own (a private server socket), the test types with send-keys and reads the screen with
// capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using testhost::Quote;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Generous: under the sanitizers a start of the host takes a while. Only a limit for a broken
// run, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(30);

std::string Output(const std::string& sCommand)
{
    std::string sOut;
    if (FILE* p = ::popen(sCommand.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            sOut.append(buf, n);
        ::pclose(p);
    }
    return sOut;
}

bool TmuxInstalled() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A tmux server of one test: its own socket and configuration, one session "t".
class CTmux {
public:
    explicit CTmux(const testpaths::ScratchDir& dir) : m_dir(dir)
    {
        static int s_nCount = 0;
        m_sSocket = "taskhost-test-" + std::to_string(::getpid()) + "-" + std::to_string(++s_nCount);
        // A terminal type every ncurses knows; no delay after Escape; the pane stays after the
        // program ends so its last screen can be read.
        WriteFile(dir.File("tmux.conf"),
                  "set -g default-terminal screen\nset -g escape-time 0\nset -g remain-on-exit on\n"
                  "set -g status off\n");
    }
    ~CTmux() { Kill(); }

    std::string Tmux(const std::string& sArgs) const
    {
        // The server's socket lies in the scratch folder and goes with it.
        return Output("env -u TMUX TMUX_TMPDIR=" + Quote(m_dir.Path().string()) + " tmux -L " + m_sSocket +
                      " -f " + Quote(m_dir.File("tmux.conf")) + " " + sArgs + " 2>&1");
    }
    // Runs the shell command in the scratch folder in a new pane of nWidth x nHeight.
    void Start(const std::string& sCommand, int nWidth = 80, int nHeight = 24)
    {
        Tmux("new-session -d -s t -x " + std::to_string(nWidth) + " -y " + std::to_string(nHeight) + " " +
             Quote("cd " + Quote(m_dir.Path().string()) + " && " + sCommand));
        m_bStarted = true;
    }
    void Keys(const std::string& sKeys) const { Tmux("send-keys -t t " + sKeys); }
    std::string Screen(bool bAttributes = false) const
    {
        return Tmux(std::string("capture-pane -p ") + (bAttributes ? "-e " : "") + "-t t");
    }
    // Waits until the screen satisfies the test; false (with the screen in sLast) when it does not.
    bool WaitFor(const std::function<bool(const std::string&)>& test, std::string* pLast = nullptr) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::string s;
        while (std::chrono::steady_clock::now() < deadline) {
            s = Screen();
            if (test(s)) {
                if (pLast)
                    *pLast = s;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (pLast)
            *pLast = s;
        return false;
    }
    bool WaitForText(const std::string& sText, std::string* pLast = nullptr) const
    {
        return WaitFor([&](const std::string& s) { return s.find(sText) != std::string::npos; }, pLast);
    }
    void Kill()
    {
        if (m_bStarted)
            Tmux("kill-server");
        m_bStarted = false;
    }

private:
    const testpaths::ScratchDir& m_dir;
    std::string m_sSocket;
    bool m_bStarted = false;
};

std::string Folder(const std::vector<std::string>& subjects)
{
    nlohmann::json doc = {{"tasks", nlohmann::json::array()}};
    for (std::size_t i = 0; i < subjects.size(); ++i)
        doc["tasks"].push_back({{"entryId", "E" + std::to_string(i + 1)}, {"subject", subjects[i]}});
    return doc.dump();
}

std::vector<std::string> Titles(const std::string& sJson)
{
    std::vector<std::string> titles;
    const nlohmann::json doc = nlohmann::json::parse(sJson);
    for (const auto& task : doc["tasks"])
        titles.push_back(task["title"]);
    return titles;
}

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string sLine; std::getline(in, sLine);)
        lines.push_back(sLine);
    return lines;
}

// Columns of a screen line of UTF-8 text (the frame's characters are one column each, a
// combining accent, U+0300 to U+036F, none).
std::size_t Columns(const std::string& s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool bAccent =
            i + 1 < s.size() && (c == 0xCC || (c == 0xCD && static_cast<unsigned char>(s[i + 1]) < 0xB0));
        n += (c & 0xC0) != 0x80 && !bAccent;
    }
    return n;
}

class TerminalDialog : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TmuxInstalled())
            GTEST_SKIP() << "tmux is not installed; the terminal dialog is not tested";
        WriteFile(m_dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    }
    void TearDown() override { m_tmux.Kill(); }

    // taskhost import outlooktasks in the pane; its exit status goes to exit.txt, its standard
    // error to err.txt.
    void StartImport(const std::string& sArgs, int nWidth = 80, int nHeight = 24)
    {
        m_tmux.Start("env LANG=C.UTF-8 TZ=UTC TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
                         Quote((testpaths::BinDir() / "taskhost").string()) + " import outlooktasks " + sArgs +
                         " 2>err.txt; echo \"exit=$?\" >exit.txt",
                     nWidth, nHeight);
    }
    // The exit status of the import once it has ended; -1 when it did not end.
    int ExitStatus() const
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string s = ReadFile(m_dir.File("exit.txt"));
            if (s.size() > 5 && s.back() == '\n')
                return std::stoi(s.substr(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return -1;
    }
    std::string Err() const { return testhost::WithoutRegistryNote(ReadFile(m_dir.File("err.txt"))); }

    testpaths::ScratchDir m_dir;
    CTmux m_tmux{m_dir};
};

TEST_F(TerminalDialog, ShowsTheTemplateAndTakesTheChosenTasksAndOption)
{
    WriteFile(m_dir.File("folder.json"), Folder({"write report", "Buy milk", "Call Anna"}));
    StartImport("--from folder.json -o tasks.json");
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText("Import Tasks from Outlook", &sScreen)) << sScreen;
    for (const char* sz :
         {"Select tasks to import", "[ ] Remove tasks from Outlook after importing", "< OK >", "[ Cancel ]"})
        EXPECT_NE(sScreen.find(sz), std::string::npos) << sz << "\n" << sScreen;
    // The entries in the list's (sorted) order, each checked.
    const std::size_t nMilk = sScreen.find("[x] Buy milk");
    const std::size_t nAnna = sScreen.find("[x] Call Anna");
    const std::size_t nReport = sScreen.find("[x] write report");
    ASSERT_NE(nReport, std::string::npos) << sScreen;
    EXPECT_LT(nMilk, nAnna);
    EXPECT_LT(nAnna, nReport);
    // The mnemonics of the template's texts are underlined.
    const std::string sAttributes = m_tmux.Screen(true);
    EXPECT_NE(sAttributes.find("\x1b[4mS"), std::string::npos) << sAttributes;
    EXPECT_NE(sAttributes.find("\x1b[4mR"), std::string::npos) << sAttributes;

    // Tab from OK over Cancel into the list (its caret on the first entry), the second entry
    // unchecked.
    m_tmux.Keys("Tab Tab Down Space");
    ASSERT_TRUE(m_tmux.WaitForText("[ ] Call Anna", &sScreen)) << sScreen;
    EXPECT_NE(sScreen.find("[x] Buy milk"), std::string::npos) << sScreen;
    // Shift-Tab back to Cancel; there the letter alone is the option's mnemonic.
    m_tmux.Keys("BTab r");
    ASSERT_TRUE(m_tmux.WaitForText("[x] Remove tasks", &sScreen)) << sScreen;
    // Enter on the check box presses the default button, OK.
    m_tmux.Keys("Enter");
    ASSERT_EQ(ExitStatus(), 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Titles(ReadFile(m_dir.File("tasks.json"))), (std::vector<std::string>{"Buy milk", "write report"}));
    const nlohmann::json folder = nlohmann::json::parse(ReadFile(m_dir.File("folder.json")));
    ASSERT_EQ(folder["tasks"].size(), 1u);
    EXPECT_EQ(folder["tasks"][0]["subject"], "Call Anna");
    EXPECT_EQ(ReadFile(m_dir.File("config/taskhost.ini")), "[Importers\\Outlook]\nRemoveOutlookTasks=1\n");
}

TEST_F(TerminalDialog, EscapeCancelsAndNothingIsWrittenOrRemoved)
{
    const std::string sFolder = Folder({"write report", "Buy milk"});
    WriteFile(m_dir.File("folder.json"), sFolder);
    StartImport("--remove --from folder.json -o tasks.json");
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText("[x] write report", &sScreen)) << sScreen;
    // Alt and the label's letter put the focus into the list; Escape there cancels all the same.
    m_tmux.Keys("M-s Space");
    ASSERT_TRUE(m_tmux.WaitForText("[ ] Buy milk", &sScreen)) << sScreen;
    m_tmux.Keys("Escape");
    EXPECT_EQ(ExitStatus(), 1);
    EXPECT_NE(Err().find("taskhost: error: the import was cancelled"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("tasks.json")));
    EXPECT_EQ(ReadFile(m_dir.File("folder.json")), sFolder);
}

TEST_F(TerminalDialog, AListLongerThanTheScreenScrollsAndTheDialogFollowsAResize)
{
    std::vector<std::string> subjects;
    for (int i = 1; i <= 60; ++i)
        subjects.push_back("Task " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    WriteFile(m_dir.File("folder.json"), Folder(subjects));
    StartImport("--from folder.json -o tasks.json");
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText("[x] Task 01", &sScreen)) << sScreen;
    EXPECT_EQ(sScreen.find("Task 60"), std::string::npos) << sScreen;
    EXPECT_LE(Lines(sScreen).size(), 24u);

    m_tmux.Keys("M-s End");
    ASSERT_TRUE(m_tmux.WaitForText(" 60/60 ", &sScreen)) << sScreen;
    EXPECT_NE(sScreen.find("[x] Task 60"), std::string::npos) << sScreen;
    EXPECT_EQ(sScreen.find("Task 01"), std::string::npos) << sScreen;
    // A page up moves within the shown entries, the next one scrolls.
    m_tmux.Keys("Space PageUp");
    ASSERT_TRUE(m_tmux.WaitFor([](const std::string& s) { return s.find(" 60/60 ") == std::string::npos; }, &sScreen))
        << sScreen;
    EXPECT_NE(sScreen.find("[ ] Task 60"), std::string::npos) << sScreen;
    m_tmux.Keys("PageUp");
    ASSERT_TRUE(m_tmux.WaitFor([](const std::string& s) { return s.find("Task 60") == std::string::npos; }, &sScreen))
        << sScreen;
    m_tmux.Keys("Home");
    ASSERT_TRUE(m_tmux.WaitForText(" 1/60 ", &sScreen)) << sScreen;
    EXPECT_NE(sScreen.find("[x] Task 01"), std::string::npos) << sScreen;

    // Smaller: the whole dialog still fits, with fewer entries shown.
    m_tmux.Tmux("resize-window -t t -x 50 -y 14");
    ASSERT_TRUE(m_tmux.WaitFor(
        [](const std::string& s) {
            const std::vector<std::string> lines = Lines(s);
            for (const std::string& sLine : lines)
                if (Columns(sLine) > 50)
                    return false;
            return lines.size() <= 14 && s.find("< OK >") != std::string::npos &&
                   s.find("Import Tasks from Outlook") != std::string::npos;
        },
        &sScreen))
        << sScreen;
    EXPECT_NE(sScreen.find("[x] Task 01"), std::string::npos) << sScreen;
    EXPECT_EQ(sScreen.find("Task 10"), std::string::npos) << sScreen;
    // Too small for the dialog: said so, and Escape still works; bigger again: the dialog is back.
    m_tmux.Tmux("resize-window -t t -x 40 -y 6");
    ASSERT_TRUE(m_tmux.WaitForText("too small", &sScreen)) << sScreen;
    m_tmux.Tmux("resize-window -t t -x 80 -y 24");
    ASSERT_TRUE(m_tmux.WaitForText("[x] Task 01", &sScreen)) << sScreen;

    m_tmux.Keys("Enter");
    ASSERT_EQ(ExitStatus(), 0) << Err();
    const std::vector<std::string> titles = Titles(ReadFile(m_dir.File("tasks.json")));
    ASSERT_EQ(titles.size(), 59u);
    EXPECT_EQ(titles.front(), "Task 01");
    EXPECT_EQ(titles.back(), "Task 59");
}

TEST_F(TerminalDialog, TheErrorOfTheFolderAppearsAsAMessageBox)
{
    WriteFile(m_dir.File("broken.json"), R"({"tasks": 5})");
    StartImport("--from broken.json -o tasks.json");
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText("broken.json: ", &sScreen)) << sScreen;
    EXPECT_NE(sScreen.find(" Error "), std::string::npos) << sScreen;
    EXPECT_NE(sScreen.find("< OK >"), std::string::npos) << sScreen;
    EXPECT_EQ(sScreen.find("Import Tasks from Outlook"), std::string::npos) << sScreen;
    // Dismissed, the dialog opens with an empty list; its OK does not ask the folder again.
    m_tmux.Keys("Enter");
    ASSERT_TRUE(m_tmux.WaitForText("Import Tasks from Outlook", &sScreen)) << sScreen;
    m_tmux.Keys("Enter");
    EXPECT_EQ(ExitStatus(), 1);
    EXPECT_NE(Err().find("outlooktasks could not import its tasks"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("tasks.json")));
}

TEST_F(TerminalDialog, TheTaskListOnStandardOutputIsNeverMixedWithTheScreen)
{
    WriteFile(m_dir.File("folder.json"), Folder({"Buy milk", "Café öffnen"}));
    // Standard output redirected: the dialog is drawn on the terminal all the same, and the file
    // holds the task list only.
    StartImport("--from folder.json >list.json");
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText("[x] Café öffnen", &sScreen)) << sScreen;
    m_tmux.Keys("Enter");
    ASSERT_EQ(ExitStatus(), 0) << Err();
    EXPECT_EQ(Titles(ReadFile(m_dir.File("list.json"))), (std::vector<std::string>{"Buy milk", "Café öffnen"}));
    m_tmux.Kill();

    // Standard output the terminal: the list follows the ended screen.
    std::filesystem::remove(m_dir.File("exit.txt"));
    StartImport("--from folder.json");
    ASSERT_TRUE(m_tmux.WaitForText("[x] Buy milk", &sScreen)) << sScreen;
    m_tmux.Keys("Enter");
    ASSERT_EQ(ExitStatus(), 0) << Err();
    ASSERT_TRUE(m_tmux.WaitForText("\"title\": \"Café öffnen\"", &sScreen)) << sScreen;
    EXPECT_EQ(sScreen.find("Import Tasks from Outlook"), std::string::npos) << sScreen;
    EXPECT_NE(sScreen.find("\"projectName\""), std::string::npos) << sScreen;
}

}  // namespace

TEST_F(TerminalDialog, TooSmallShowsOnlyTheWrappedNoticeAndOnlyEscapeActs)
{
    const std::string sFolder = Folder({"write report", "Buy milk"});
    WriteFile(m_dir.File("folder.json"), sFolder);
    StartImport("--remove --from folder.json -o tasks.json", 20, 6);
    // The notice whole, in lines that fit, at each size down to 10 x 3.
    for (const auto& [nWidth, nHeight, szNotice] :
         {std::tuple{20, 6, "The terminal is too small for the dialog. Enlarge it, or press Escape to cancel."},
          std::tuple{10, 3, "Too small. Esc: cancel"}}) {
        m_tmux.Tmux("resize-window -t t -x " + std::to_string(nWidth) + " -y " + std::to_string(nHeight));
        // The words on the screen, in order, one space between them.
        auto words = [](const std::string& s) {
            std::istringstream in(s);
            std::string sWords;
            for (std::string sWord; in >> sWord;)
                sWords += (sWords.empty() ? "" : " ") + sWord;
            return sWords;
        };
        std::string sScreen;
        const std::string sNotice = szNotice;
        ASSERT_TRUE(m_tmux.WaitFor([&](const std::string& s) { return words(s) == sNotice; }, &sScreen))
            << nWidth << "x" << nHeight << "\n"
            << sScreen;
        for (const std::string& sLine : Lines(sScreen))
            EXPECT_LE(Columns(sLine), static_cast<std::size_t>(nWidth)) << sScreen;
        EXPECT_EQ(sScreen.find("write report"), std::string::npos) << sScreen;
        // The keys of what is not shown do nothing: the option, OK, a toggle.
        m_tmux.Keys("M-r Enter Space Tab Enter");
    }
    m_tmux.Keys("Escape");
    EXPECT_EQ(ExitStatus(), 1);
    EXPECT_NE(Err().find("taskhost: error: the import was cancelled"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("tasks.json")));
    EXPECT_EQ(ReadFile(m_dir.File("folder.json")), sFolder);
}

TEST_F(TerminalDialog, CharactersAreMeasuredAsReadersSeeThemAndTheDialogGrowsForLongTitles)
{
    const std::string sLong(150, 'L');
    const std::string sTooLong = "Z" + std::string(260, 'z');
    // A letter with a combining accent, and a letter with two.
    WriteFile(m_dir.File("folder.json"),
              Folder({"Cafe\xCC\x81 au lait", "A\xCC\x8A\xCC\x81ngstr", sLong, sTooLong}));
    StartImport("--from folder.json -o tasks.json", 200, 24);
    std::string sScreen;
    ASSERT_TRUE(m_tmux.WaitForText(sLong, &sScreen)) << sScreen;
    // Each line of the list ends at the same column: an accent takes no place of its own.
    std::vector<std::size_t> ends;
    for (const std::string& sLine : Lines(sScreen))
        if (sLine.find("[x] ") != std::string::npos)
            ends.push_back(Columns(sLine.substr(0, sLine.rfind("\xE2\x94\x82"))));
    ASSERT_EQ(ends.size(), 4u) << sScreen;
    for (std::size_t n : ends)
        EXPECT_EQ(n, ends.front()) << sScreen;
    EXPECT_NE(sScreen.find("[x] Cafe\xCC\x81 au lait "), std::string::npos) << sScreen;
    // Wider than 76 columns for the 150-letter title, as wide as the terminal for the longer
    // one, which is cut with an ellipsis.
    EXPECT_GT(ends.front(), 150u + 4u) << sScreen;
    EXPECT_NE(sScreen.find("zzz\xE2\x80\xA6"), std::string::npos) << sScreen;
    for (const std::string& sLine : Lines(sScreen))
        EXPECT_LE(Columns(sLine), 200u);
    m_tmux.Keys("Escape");
    EXPECT_EQ(ExitStatus(), 1);
}
