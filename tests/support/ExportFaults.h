// An export that fails after pieces of the new file were written (the host failing, the disk
// full, the file-size limit reached) must report failure and leave the existing file as it was,
// with nothing beside it; shared by the exporters' tests.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "FaultSeams.h"
#include "File.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"

namespace exportfaults {

// A tree whose host fails (throws) at the nth call for a task's comments, midway through an
// export.
class CFailingTaskTree : public CRecordingTaskTree {
public:
    using CRecordingTaskTree::CRecordingTaskTree;
    int m_nThrowAt = -1;
    const char* GetTaskComments(TaskHandle hTask) const override
    {
        if (m_nThrowAt >= 0 && ++m_nCalls > m_nThrowAt)
            throw std::runtime_error("the host failed");
        return CRecordingTaskTree::GetTaskComments(hTask);
    }

private:
    mutable int m_nCalls = 0;
};

// Runs each fault against a fresh exporter of type Exporter writing szFileName, then checks the
// same exporter writes the file once nothing fails.
template <class Exporter>
void ExpectFailedExportsLeaveTheExistingFile(const char* szFileName)
{
    enum Fault { kHostThrows, kDiskFull, kFileSizeLimit };
    for (Fault nFault : {kHostThrows, kDiskFull, kFileSizeLimit}) {
#ifdef _WIN32
        if (nFault == kFileSizeLimit)
            continue;
#endif
        SCOPED_TRACE(nFault);
        testpaths::ScratchDir dir;
        const std::string sPath = dir.File(szFileName);
        testpaths::WriteFile(sPath, "previous content");
        CFailingTaskTree tree;
        for (int i = 0; i < 20000; ++i) {
            TaskHandle h = tree.Add("a task whose title is long enough for the file to take several pieces " +
                                    std::to_string(i));
            tree.Task(h).comments = "a note";
        }
        FaultSeamGuard seams;
#ifndef _WIN32
        struct rlimit oldLimit {};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
#endif
        if (nFault == kHostThrows)
            tree.m_nThrowAt = 15000;
        if (nFault == kDiskFull)
            platform::CFile::SetFaultForTesting(platform::CFile::faultWrite, platform::ERROR_DISK_FULL, 1);
#ifndef _WIN32
        if (nFault == kFileSizeLimit) {
            struct rlimit limit = oldLimit;
            limit.rlim_cur = 256 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
#endif
        Exporter exporter;
        EXPECT_FALSE(exporter.Export(&tree, sPath.c_str()));
#ifndef _WIN32
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::signal(SIGXFSZ, oldHandler);
#endif
        ResetFaultSeams();
        EXPECT_EQ(testpaths::ReadFile(sPath), "previous content");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        tree.m_nThrowAt = -1;
        EXPECT_TRUE(exporter.Export(&tree, sPath.c_str()));
        EXPECT_GT(std::filesystem::file_size(sPath), std::size_t{1} << 20);
    }
}

}  // namespace exportfaults
