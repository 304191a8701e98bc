// An output replaced through a temporary is durable: the file's data reaches the disk before it
// takes the target's place, and the folder's entry after.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "File.h"
#include "HostError.h"
#include "ReplacingFile.h"
#include "TestPaths.h"

namespace {

// What the calls below saw, in order, while bRecording is set.
bool bRecording = false;
std::vector<std::string> events;
// The disk's writing behind a writer fails (EIO) once this many ranges were handed to it; -1: never.
int nWriteBackFailsAfter = -1;
int nWriteBacks = 0;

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

extern "C" int sync_file_range(int fd, off64_t nOffset, off64_t nCount, unsigned int nFlags)
{
    ++nWriteBacks;
    if (nWriteBackFailsAfter >= 0 && nWriteBacks > nWriteBackFailsAfter) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range")(fd, nOffset, nCount, nFlags);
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

// An output of several write-back pieces, written by each of the writers that go to a temporary:
// the disk's writing follows the writer, and when it fails midway (the disk's error, or the
// file-size limit) the failure is reported and the old file stays, with nothing beside it.
TEST(ReplacingFile, ALargeOutputWrittenBackAsItGoesOrFailingMidway)
{
    const std::string sPiece(std::size_t{1} << 16, 'x');
    const std::size_t nPieces = static_cast<std::size_t>(platform::CWriteBehind::kStep * 5 / 2 / sPiece.size());
    // Each writer makes the whole output in place of sPath; false when it reports failure.
    using Writer = bool (*)(const std::string& sPath, const std::string& sPiece, std::size_t nPieces);
    struct CWriter {
        const char* szName;
        Writer write;
    };
    static const CWriter writers[] = {
        {"the host's output",
         [](const std::string& sPath, const std::string& sPiece, std::size_t nPieces) {
             try {
                 CReplacingFile file(sPath);
                 for (std::size_t i = 0; i < nPieces; ++i)
                     file.Write(sPiece);
                 file.Commit();
                 return true;
             } catch (const CHostError&) {
                 return false;
             }
         }},
        {"a converter writing the host's temporary",
         [](const std::string& sPath, const std::string& sPiece, std::size_t nPieces) {
             try {
                 CReplacingFile file(sPath);
                 platform::CFile out;
                 if (!out.Open(file.TempPath().c_str(),
                               platform::CFile::modeCreate | platform::CFile::modeNoTruncate |
                                   platform::CFile::shareExclusive | platform::CFile::modeWrite))
                     return false;
                 platform::CFileContentWriter writer(out);
                 for (std::size_t i = 0; i < nPieces; ++i)
                     writer.Write(sPiece);
                 if (writer.Finish() != 0)
                     return false;
                 out.Flush();
                 out.Close();
                 file.Commit();
                 return true;
             } catch (const CHostError&) {
                 return false;
             } catch (const platform::CFileException&) {
                 return false;
             }
         }},
        {"a file's content replaced as it is made",
         [](const std::string& sPath, const std::string& sPiece, std::size_t nPieces) {
             return platform::CFile::ReplaceContent(sPath.c_str(), [&](platform::CContentWriter& out) {
                        for (std::size_t i = 0; i < nPieces; ++i)
                            out.Write(sPiece);
                        return true;
                    }) != FALSE;
         }},
        {"a file's content replaced by bytes",
         [](const std::string& sPath, const std::string& sPiece, std::size_t nPieces) {
             std::string sAll;
             for (std::size_t i = 0; i < nPieces; ++i)
                 sAll += sPiece;
             return platform::CFile::ReplaceContent(sPath.c_str(), sAll.data(), sAll.size()) != FALSE;
         }},
    };
    enum Fault { kNone, kWriteBackFails, kFileSizeLimit };
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    for (const CWriter& writer : writers) {
        for (Fault nFault : {kNone, kWriteBackFails, kFileSizeLimit}) {
            SCOPED_TRACE(std::string(writer.szName) + ", fault " + std::to_string(nFault));
            testpaths::ScratchDir dir;
            const std::string sPath = dir.File("out.txt");
            testpaths::WriteFile(sPath, "old");
            struct rlimit oldLimit {};
            ::getrlimit(RLIMIT_FSIZE, &oldLimit);
            nWriteBacks = 0;
            // After the first piece was handed to the disk and while the second is waited for.
            nWriteBackFailsAfter = nFault == kWriteBackFails ? 2 : -1;
            if (nFault == kFileSizeLimit) {
                struct rlimit limit = oldLimit;
                limit.rlim_cur = platform::CWriteBehind::kStep * 2 + 12345;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const bool bWritten = writer.write(sPath, sPiece, nPieces);
            ::setrlimit(RLIMIT_FSIZE, &oldLimit);
            nWriteBackFailsAfter = -1;
            EXPECT_EQ(bWritten, nFault == kNone);
            EXPECT_GE(nWriteBacks, 3);
            if (nFault == kNone)
                EXPECT_EQ(std::filesystem::file_size(sPath), sPiece.size() * nPieces);
            else
                EXPECT_EQ(testpaths::ReadFile(sPath), "old");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        }
    }
    ::signal(SIGXFSZ, oldHandler);
}

// Beyond what stays cached, the pieces on the disk are let go of from the cache as the writer
// goes: every byte still reads back, through each kind of writer.
TEST(ReplacingFile, AnOutputBeyondWhatStaysCachedReadsBackWhole)
{
    const std::size_t nSize =
        static_cast<std::size_t>(platform::CWriteBehind::kKeepCached + platform::CWriteBehind::kStep * 3 + 12345);
    std::string sContent(nSize, '\0');
    for (std::size_t i = 0; i < nSize; ++i)
        sContent[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("big.txt");
    testpaths::WriteFile(sPath, "old");
    WriteFileReplacing(sPath, sContent);
    EXPECT_TRUE(testpaths::ReadFile(sPath) == sContent);
    std::reverse(sContent.begin(), sContent.end());
    ASSERT_TRUE(platform::CFile::ReplaceContent(sPath.c_str(), [&](platform::CContentWriter& out) {
        for (std::size_t i = 0; i < nSize; i += 100000)
            out.Write(std::string_view(sContent).substr(i, 100000));
        return true;
    }));
    EXPECT_TRUE(testpaths::ReadFile(sPath) == sContent);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
