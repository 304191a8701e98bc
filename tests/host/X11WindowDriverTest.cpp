// taskhost import --window on a virtual X server (Xvfb), driven with xdotool as a person drives
// it: the window shows the same picture as --picture, clicks and keys reach the dialog's
// handlers, OK imports what is checked.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "DialogPictureCommandTest.h"

extern char** environ;

namespace {

using testhost::Quote;
using testpaths::ReadFile;

bool HaveProgram(const char* szName)
{
    return std::system(("command -v " + std::string(szName) + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits up to the timeout; the exit status, or -1 (and the process killed) when it did not end.
int WaitFor(pid_t pid, std::chrono::seconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    int nStatus = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &nStatus, WNOHANG) == pid)
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &nStatus, 0);
    return -1;
}

std::string Capture(const std::string& sCommand)
{
    std::string sOut;
    if (FILE* p = popen(sCommand.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            sOut += buf;
        pclose(p);
    }
    return sOut;
}

class X11WindowDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (!rastertest::HaveDialogFace())
            GTEST_SKIP() << "the dialog face (fonts-wine) is not installed: the window's coordinates are its";
        // Xvfb picks a display number nobody uses and tells it through a pipe.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_xvfb =
            Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        close(fds[1]);
        ASSERT_GT(m_xvfb, 0);
        std::string sNumber;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            sNumber += c;
        close(fds[0]);
        ASSERT_FALSE(sNumber.empty()) << "Xvfb did not start";
        m_sDisplay = ":" + sNumber;
        for (int i = 0; i < 250 && !m_pDisplay; ++i) {
            m_pDisplay = XOpenDisplay(m_sDisplay.c_str());
            if (!m_pDisplay)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(m_pDisplay, nullptr) << "Xvfb did not start on " << m_sDisplay;
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        if (m_host > 0)
            WaitFor(m_host, std::chrono::seconds(0));
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            WaitFor(m_xvfb, std::chrono::seconds(5));
        }
    }

    // xdotool on the virtual display.
    std::string XDoTool(const std::string& sArgs)
    {
        return Capture("DISPLAY=" + m_sDisplay + " timeout 10 xdotool " + sArgs + " 2>/dev/null");
    }

    // The window's pixels as the server has them.
    bool Screenshot(Window w, rastertest::Picture& pic)
    {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(m_pDisplay, w, &attrs))
            return false;
        XImage* pImage = XGetImage(m_pDisplay, w, 0, 0, static_cast<unsigned>(attrs.width),
                                   static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
        if (!pImage)
            return false;
        pic.nWidth = attrs.width;
        pic.nHeight = attrs.height;
        pic.vecPixels.clear();
        for (int y = 0; y < attrs.height; ++y)
            for (int x = 0; x < attrs.width; ++x)
                pic.vecPixels.push_back(static_cast<std::uint32_t>(XGetPixel(pImage, x, y) & 0xFFFFFF));
        XDestroyImage(pImage);
        return true;
    }

    std::string m_sDisplay;
    pid_t m_xvfb = -1;
    pid_t m_host = -1;
    Display* m_pDisplay = nullptr;
};

TEST_F(X11WindowDriver, ClicksAndKeysRunTheDialogAndTheWindowShowsItsPicture)
{
    testpaths::ScratchDir dir;
    dialogtest::PrepareFolder(dir);
    dialogtest::HostRun ref = dialogtest::RunImport(dir, "--from folder.json --picture opening.png");
    ASSERT_EQ(ref.nExit, 0) << ref.sErr;
    rastertest::Picture opening;
    ASSERT_TRUE(rastertest::ReadPng(dir.File("opening.png"), opening));

    std::string sHost =
        "cd " + Quote(dir.Path().string()) +
        " && exec env -u TASKCONV_UXTHEME_ACTIVE -u TASKCONV_UXTHEME_APPPROPS -u TASKCONV_UXTHEME_HIDE" +
        " DISPLAY=" + m_sDisplay + " TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
        Quote((testpaths::BinDir() / "taskhost").string()) +
        " import outlooktasks --from folder.json --window -o out.json >out.txt 2>err.txt </dev/null";
    m_host = Spawn({"sh", "-c", sHost});
    ASSERT_GT(m_host, 0);
    std::string sWindow = XDoTool("search --sync --name 'Import Tasks from Outlook'");
    ASSERT_FALSE(sWindow.empty()) << "no window: " << ReadFile(dir.File("err.txt"));
    sWindow = sWindow.substr(0, sWindow.find('\n'));
    Window w = std::stoul(sWindow);

    // The window shows the dialog as it opens (once it has been drawn).
    int nDiffering = -1;
    rastertest::Picture shot;
    for (int i = 0; i < 100 && nDiffering != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Screenshot(w, shot))
            nDiffering = dialogtest::CountDifferences(shot, opening, 8);
    }
    EXPECT_EQ(nDiffering, 0) << "the window is not the --picture of the opening dialog";

    // Window coordinates: the client area starts at (3, 22) below the frame and the caption; the
    // list at 7, 18 dialog units is at (11, 29) in it (base units 6 x 13), its entries 14 pixels
    // high inside its 2-pixel edge; the option check box at 7, 144 is at (11, 234), 16 pixels high.
    // Entry 0 ("Buy milk") unchecked by a click on its box, entry 1 ("call Anna") by Down and
    // space, the option checked by a click, then Enter presses OK.
    XDoTool("mousemove --window " + sWindow + " 22 62 click 1");
    XDoTool("key --window " + sWindow + " Down space");
    XDoTool("mousemove --window " + sWindow + " 20 264 click 1");
    XDoTool("key --window " + sWindow + " Return");
    int nExit = WaitFor(m_host, std::chrono::seconds(20));
    m_host = -1;
    ASSERT_EQ(nExit, 0) << ReadFile(dir.File("err.txt"));

    nlohmann::json imported = nlohmann::json::parse(ReadFile(dir.File("out.json")));
    ASSERT_EQ(imported["tasks"].size(), 1u) << imported.dump();
    EXPECT_EQ(imported["tasks"][0]["title"], "write report");
    nlohmann::json folder = nlohmann::json::parse(ReadFile(dir.File("folder.json")));
    ASSERT_EQ(folder["tasks"].size(), 2u) << "the option removed the imported task from the folder";
    EXPECT_NE(ReadFile(dir.File("config/taskhost.ini")).find("RemoveOutlookTasks=1"), std::string::npos);
}

TEST_F(X11WindowDriver, TheCloseBoxAndEscapeCancel)
{
    testpaths::ScratchDir dir;
    dialogtest::PrepareFolder(dir);
    std::string sBefore = ReadFile(dir.File("folder.json"));
    for (const char* szAction : {"close", "escape"}) {
        SCOPED_TRACE(szAction);
        std::string sHost =
            "cd " + Quote(dir.Path().string()) + " && exec env DISPLAY=" + m_sDisplay +
            " TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
            Quote((testpaths::BinDir() / "taskhost").string()) +
            " import outlooktasks --from folder.json --remove --window -o out.json >out.txt 2>err.txt </dev/null";
        m_host = Spawn({"sh", "-c", sHost});
        ASSERT_GT(m_host, 0);
        std::string sWindow = XDoTool("search --sync --name 'Import Tasks from Outlook'");
        ASSERT_FALSE(sWindow.empty());
        sWindow = sWindow.substr(0, sWindow.find('\n'));
        if (std::string(szAction) == "close") {
            // The close box: 16 x 14 pixels at the right end of the caption bar.
            XWindowAttributes attrs{};
            XGetWindowAttributes(m_pDisplay, std::stoul(sWindow), &attrs);
            XDoTool("mousemove --window " + sWindow + " " + std::to_string(attrs.width - 3 - 2 - 8) + " 12 click 1");
        } else {
            XDoTool("key --window " + sWindow + " Escape");
        }
        int nExit = WaitFor(m_host, std::chrono::seconds(20));
        m_host = -1;
        EXPECT_EQ(nExit, 1) << "the import was cancelled";
        // Said as the terminal dialog says it, not as a failed conversion.
        EXPECT_EQ(testhost::WithoutRegistryNote(ReadFile(dir.File("err.txt"))),
                  "taskhost: error: the import was cancelled\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.json")));
        EXPECT_EQ(ReadFile(dir.File("folder.json")), sBefore);
    }
}

// The list of a long folder as a person scrolls it: the caret stays in view as it moves, the
// scroll bar's arrows, track and thumb and the mouse wheel move what is shown (the wheel three
// entries a notch) and leave the caret, and a list with the focus shows it on its caret entry.
// Each step is checked on the window's pixels: the row of the selection's highlight, or the list
// compared with the opening picture.
TEST_F(X11WindowDriver, TheListOfAThousandTasksScrollsAndKeepsItsCaretInView)
{
    testpaths::ScratchDir dir;
    dialogtest::PrepareFolder(dir);
    nlohmann::json folder = {{"tasks", nlohmann::json::array()}};
    for (int i = 0; i < 1000; ++i) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "Task %04d", i);
        folder["tasks"].push_back({{"entryId", "E" + std::to_string(i)}, {"subject", sz}});
    }
    testpaths::WriteFile(dir.File("folder.json"), folder.dump());
    std::string sHost =
        "cd " + Quote(dir.Path().string()) +
        " && exec env -u TASKCONV_UXTHEME_ACTIVE -u TASKCONV_UXTHEME_APPPROPS -u TASKCONV_UXTHEME_HIDE" +
        " DISPLAY=" + m_sDisplay + " TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
        Quote((testpaths::BinDir() / "taskhost").string()) +
        " import outlooktasks --from folder.json --window -o out.json >out.txt 2>err.txt </dev/null";
    m_host = Spawn({"sh", "-c", sHost});
    ASSERT_GT(m_host, 0);
    std::string sWindow = XDoTool("search --sync --name 'Import Tasks from Outlook'");
    ASSERT_FALSE(sWindow.empty()) << "no window: " << ReadFile(dir.File("err.txt"));
    sWindow = sWindow.substr(0, sWindow.find('\n'));
    const Window w = std::stoul(sWindow);

    // Window coordinates (the client area at (3, 22)): the list's entries from y 53 to 249, its
    // scroll bar in the 16 columns before its right edge at x 366.
    constexpr int kListTop = 53, kListBottom = 249, kBarX = 358, kTextX = 300;
    auto shot = [&](rastertest::Picture& pic) {
        // The window is painted again after each input; a moment for the server to show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(Screenshot(w, pic));
    };
    auto at = [](const rastertest::Picture& pic, int x, int y) {
        return pic.vecPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.nWidth) + x];
    };
    // The list's rows, as pixels, differing from another picture's.
    auto listDiffers = [&](const rastertest::Picture& a, const rastertest::Picture& b) {
        int n = 0;
        for (int y = kListTop; y < kListBottom; ++y)
            for (int x = 15; x < kBarX + 8; ++x)
                n += at(a, x, y) != at(b, x, y);
        return n;
    };
    rastertest::Picture opening, pic;
    for (int i = 0; i < 100 && (opening.vecPixels.empty() || at(opening, kTextX, kListTop + 4) == 0); ++i)
        shot(opening);

    // Tab, Tab: from OK over Cancel into the list, nothing selected; its focus rectangle is on
    // the first entry, and only there.
    XDoTool("key --window " + sWindow + " Tab Tab");
    shot(pic);
    int nFirstChanged = -1, nLastChanged = -1;
    for (int y = kListTop; y < kListBottom; ++y)
        for (int x = 15; x < kBarX - 8; ++x)
            if (at(pic, x, y) != at(opening, x, y)) {
                nFirstChanged = nFirstChanged < 0 ? y : nFirstChanged;
                nLastChanged = y;
            }
    ASSERT_GE(nFirstChanged, kListTop) << "no focus rectangle in the list";
    EXPECT_LT(nLastChanged - kListTop, 24) << "the focus rectangle is on the first entry only";

    // A click on the first entry's text selects it: the highlight's colour and the rows' height.
    XDoTool("mousemove --window " + sWindow + " " + std::to_string(kTextX) + " " + std::to_string(kListTop + 6) +
            " click 1");
    shot(pic);
    const std::uint32_t crHighlight = at(pic, kTextX, kListTop + 6);
    ASSERT_NE(crHighlight, at(opening, kTextX, kListTop + 6));
    auto band = [&](const rastertest::Picture& p, int& nHeight) {
        int nTop = -1;
        nHeight = 0;
        // Four columns, so that the dotted focus rectangle over the highlight does not hide it.
        for (int y = kListTop; y < kListBottom; ++y)
            if (at(p, kTextX, y) == crHighlight || at(p, kTextX + 1, y) == crHighlight) {
                nTop = nTop < 0 ? y : nTop;
                ++nHeight;
            }
        return nTop;
    };
    int nRowHeight = 0;
    const int nTop0 = band(pic, nRowHeight);
    ASSERT_GE(nRowHeight, 14);
    // The row of the selection on the screen; -1 when it is out of view.
    auto selectedRow = [&]() {
        rastertest::Picture p;
        shot(p);
        int nHeight = 0;
        const int nTop = band(p, nHeight);
        return nTop < 0 || nHeight < nRowHeight - 1 ? -1 : (nTop - nTop0 + nRowHeight / 2) / nRowHeight;
    };
    const int nLastRow = (kListBottom - kListTop) / nRowHeight - 1;

    auto key = [&](const char* sz) { XDoTool("key --window " + sWindow + " " + sz); };
    auto click = [&](int x, int y) {
        XDoTool("mousemove --window " + sWindow + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    };
    auto wheel = [&](int nButton) {
        XDoTool("mousemove --window " + sWindow + " " + std::to_string(kTextX) + " 120 click " +
                std::to_string(nButton));
    };
    key("End");
    EXPECT_EQ(selectedRow(), nLastRow) << "End shows the last entry at the bottom";
    key("Up");
    EXPECT_EQ(selectedRow(), nLastRow - 1);
    key("space");                // Task 0998 unchecked
    click(kBarX, kListTop + 6);  // the up arrow: one entry
    EXPECT_EQ(selectedRow(), nLastRow);
    wheel(4);  // up a notch: three entries
    EXPECT_EQ(selectedRow(), -1);
    click(kBarX, kListBottom - 6);  // the down arrow, twice: still one entry short
    click(kBarX, kListBottom - 6);
    EXPECT_EQ(selectedRow(), -1);
    click(kBarX, kListBottom - 6);
    EXPECT_EQ(selectedRow(), nLastRow);
    wheel(5);  // down a notch: no further than the last entry
    EXPECT_EQ(selectedRow(), nLastRow - 1);
    click(kBarX, kListTop + 40);  // the track above the thumb: a page up
    EXPECT_EQ(selectedRow(), -1);
    // The thumb, found in the bar, dragged to the top: the list shows its first entries, as it
    // opened.
    shot(pic);
    int nThumb = -1;
    for (int y = kListTop + 20; y < kListBottom - 20 && nThumb < 0; ++y)
        if (at(pic, kBarX, y) == at(pic, kBarX + 1, y) && at(pic, kBarX, y + 1) == at(pic, kBarX + 1, y + 1) &&
            at(pic, kBarX, y) == at(pic, kBarX, y + 1))
            nThumb = y + 1;
    ASSERT_GT(nThumb, 0) << "no thumb in the scroll bar";
    EXPECT_GT(listDiffers(pic, opening), 0);
    XDoTool("mousemove --window " + sWindow + " " + std::to_string(kBarX) + " " + std::to_string(nThumb) +
            " mousedown 1 mousemove --window " + sWindow + " " + std::to_string(kBarX) + " " +
            std::to_string(kListTop + 30) + " mousemove --window " + sWindow + " " + std::to_string(kBarX) + " " +
            std::to_string(kListTop) + " mouseup 1");
    shot(pic);
    EXPECT_EQ(listDiffers(pic, opening), 0) << "the list is not back at its first entries";
    // The caret stayed where it was: Down moves it on and brings it into view at the bottom.
    key("Down");
    EXPECT_EQ(selectedRow(), nLastRow);
    key("Home");
    EXPECT_EQ(selectedRow(), 0);

    key("Return");
    int nExit = WaitFor(m_host, std::chrono::seconds(30));
    m_host = -1;
    ASSERT_EQ(nExit, 0) << ReadFile(dir.File("err.txt"));
    const nlohmann::json imported = nlohmann::json::parse(ReadFile(dir.File("out.json")));
    ASSERT_EQ(imported["tasks"].size(), 999u);
    for (const auto& task : imported["tasks"])
        EXPECT_NE(task["title"], "Task 0998");
}

}  // namespace
