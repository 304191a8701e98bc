// An output replaced through a temporary is durable: the file's data reaches the disk before it
// takes the target's place, and the folder's entry after.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReplacingFile.h"
#include "TestPaths.h"

namespace {

// What the calls below saw, in order, while bRecording is set.
bool bRecording = false;
std::vector<std::string> events;

template <typename Fn>
Fn Next(const char* szName)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, szName));
}

}  // namespace

// The test executable's own definitions come before the C library's, for hostcore too.
extern "C" int fsync(int fd)
{
    if (bRecording) {
        struct stat st {};
        ::fstat(fd, &st);
        events.push_back(S_ISDIR(st.st_mode) ? "sync folder" : "sync file");
    }
    return Next<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* szOld, const char* szNew) noexcept
{
    if (bRecording)
        events.push_back("place");
    return Next<int (*)(const char*, const char*)>("rename")(szOld, szNew);
}

extern "C" int linkat(int fdOld, const char* szOld, int fdNew, const char* szNew, int nFlags) noexcept
{
    if (bRecording)
        events.push_back("place");
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fdOld, szOld, fdNew, szNew, nFlags);
}

namespace {

TEST(ReplacingFile, SyncsTheFileBeforePlacingItAndTheFolderAfter)
{
    testpaths::ScratchDir dir;
    for (bool bExists : {false, true}) {
        SCOPED_TRACE(bExists ? "over a file" : "a new file");
        if (bExists)
            testpaths::WriteFile(dir.File("out.json"), "old");
        events.clear();
        bRecording = true;
        WriteFileReplacing(dir.File("out.json"), "new content");
        bRecording = false;
        EXPECT_EQ(testpaths::ReadFile(dir.File("out.json")), "new content");
        // The last placing step, with a sync of the data before it and of the folder after.
        std::size_t nPlace = events.size();
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == "place")
                nPlace = i;
        ASSERT_LT(nPlace, events.size()) << "nothing was placed";
        std::vector<std::string> before(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(nPlace));
        std::vector<std::string> after(events.begin() + static_cast<std::ptrdiff_t>(nPlace) + 1, events.end());
        EXPECT_NE(std::find(before.begin(), before.end(), "sync file"), before.end());
        EXPECT_EQ(after, std::vector<std::string>{"sync folder"});
    }
}

}  // namespace
