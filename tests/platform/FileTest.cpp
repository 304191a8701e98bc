/*
 * Checks the translation of errno values into Windows error codes, then takes a file through a
 * save by way of a temporary file. Each test works in its own scratch folder. The second test
 * depends on its order: open the temporary file beside the target, write, close, and rename it
 * over the target.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "File.h"
#include "TestPaths.h"

namespace {

using platform::CFile;

TEST(FileTest, ErrnoBecomesWindowsCodes)
{
    testpaths::ScratchDir dir;
    struct CCase {
        int nErrno;
        DWORD nExpected;
    };
    // Values without a counterpart of their own, here EBADF and 0, become the general failure
    // code.
    static const CCase cases[] = {
        {ENOENT, platform::ERROR_FILE_NOT_FOUND},
        {ENOTDIR, platform::ERROR_PATH_NOT_FOUND},
        {EACCES, platform::ERROR_ACCESS_DENIED},
        {EISDIR, platform::ERROR_ACCESS_DENIED},
        {EWOULDBLOCK, platform::ERROR_SHARING_VIOLATION},
        {ENOSPC, platform::ERROR_DISK_FULL},
        {EBADF, platform::ERROR_GEN_FAILURE},
        {0, platform::ERROR_GEN_FAILURE},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.nErrno);
        EXPECT_EQ(platform::ErrnoToSystemError(c.nErrno, dir.File("x").c_str()), c.nExpected);
    }
    // A missing file in a missing folder is a missing path.
    EXPECT_EQ(platform::ErrnoToSystemError(ENOENT, dir.File("no/x").c_str()), platform::ERROR_PATH_NOT_FOUND);
}

TEST(FileTest, FaultSeamAndTemporaryFiles)
{
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("f.txt");
    testpaths::WriteFile(sPath, "abc");
    ::chmod(sPath.c_str(), 0640);

    CFile file;
    DWORD nError = 0;
    // The temporary file lies in the target's folder, so the later rename stays within one file
    // system, and it takes over the target's permissions, here 0640.
    ASSERT_TRUE(file.OpenTemporary(sPath.c_str(), &nError));
    std::string sTemp = file.GetFilePath();
    EXPECT_EQ(std::filesystem::path(sTemp).parent_path(), dir.Path());
    struct stat st;
    ASSERT_EQ(::stat(sTemp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // The last argument is the number of writes let through first: "1" succeeds and "2" throws.
    // Passing error 0 clears the fault, so "3" succeeds and the length is 2.
    CFile::SetFaultForTesting(CFile::faultWrite, platform::ERROR_DISK_FULL, 1);
    EXPECT_NO_THROW(file.Write("1", 1));
    try {
        file.Write("2", 1);
        FAIL() << "no exception";
    } catch (const platform::CFileException& e) {
        EXPECT_EQ(e.m_lOsError, platform::ERROR_DISK_FULL);
    }
    CFile::SetFaultForTesting(CFile::faultWrite, 0);
    EXPECT_NO_THROW(file.Write("3", 1));
    EXPECT_EQ(file.GetLength(), 2u);
    file.Close();
    // A closed file has no length to give and throws.
    EXPECT_THROW(file.GetLength(), platform::CFileException);

    // The rename replaces the existing target, so "abc" gives way to "13", without the failed "2".
    ASSERT_TRUE(CFile::Rename(sTemp.c_str(), sPath.c_str(), &nError));
    EXPECT_EQ(testpaths::ReadFile(sPath), "13");
    EXPECT_TRUE(CFile::CanWrite(sPath.c_str()));
    EXPECT_FALSE(CFile::CanWrite(dir.File("no/x").c_str(), &nError));
    EXPECT_EQ(nError, platform::ERROR_PATH_NOT_FOUND);
}

}  // namespace
