// Running taskhost import outlooktasks against the stand-in server of a registry file in a
// scratch folder, for the picture and window driver tests.
#pragma once

#include <string>

#include "HostRun.h"
#include "RasterTestSupport.h"
#include "TestPaths.h"

namespace dialogtest {

using HostRun = testhost::RunResult;

// A scratch folder with the server registry and a task folder of three tasks.
inline void PrepareFolder(const testpaths::ScratchDir& dir)
{
    testpaths::WriteFile(dir.File("servers.ini"), "[Outlook.Application]\nlibrary = " +
                                                      (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    testpaths::WriteFile(dir.File("folder.json"), R"({"tasks": [
        {"entryId": "E1", "subject": "write report"},
        {"entryId": "E2", "subject": "Buy milk"},
        {"entryId": "E3", "subject": "call Anna"}]})");
}

// Runs the import in dir with the words given, after the environment assignments in sEnv; the
// look of the themed controls is never inherited.
inline HostRun RunImport(const testpaths::ScratchDir& dir, const std::string& sArgs, const std::string& sEnv = "")
{
    return testhost::RunHost(dir, "import outlooktasks " + sArgs,
                             "-u TASKCONV_UXTHEME_ACTIVE -u TASKCONV_UXTHEME_APPPROPS -u TASKCONV_UXTHEME_HIDE "
                             "TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
                                 sEnv);
}

// Pixels that differ by more than nTolerance in a channel; -1 when the sizes differ.
inline int CountDifferences(const rastertest::Picture& a, const rastertest::Picture& b, int nTolerance)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight)
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.vecPixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            int d = static_cast<int>((a.vecPixels[i] >> shift) & 0xFF) -
                    static_cast<int>((b.vecPixels[i] >> shift) & 0xFF);
            if (d > nTolerance || d < -nTolerance) {
                ++n;
                break;
            }
        }
    return n;
}

}  // namespace dialogtest
