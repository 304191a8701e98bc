/*
 * Keeps one temporary folder per process; writing a name again replaces that file's bytes, and a
 * failure to create the folder or file aborts.
 */
#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

struct CScratchDir {
    std::string sDir;
    CScratchDir()
    {
        const char* szTmp = std::getenv("TMPDIR");
        std::string sTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/taskconv-fuzz-XXXXXX";
        // mkdtemp fills in the X's in place, so sTemplate names the real folder only afterwards.
        if (!mkdtemp(sTemplate.data()))
            std::abort();
        sDir = sTemplate;
    }
    ~CScratchDir()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(sDir, ec);
    }
};

}  // namespace

std::string ScratchPath(const char* szName)
{
    static CScratchDir dir;
    return dir.sDir + "/" + szName;
}

std::string WriteScratch(const char* szName, const std::uint8_t* pData, std::size_t nSize)
{
    const std::string sPath = ScratchPath(szName);
    std::FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (!pFile)
        std::abort();
    // Empty input skips fwrite and leaves an empty file.
    if (nSize && std::fwrite(pData, 1, nSize, pFile) != nSize)
        std::abort();
    std::fclose(pFile);
    return sPath;
}

}  // namespace fuzz
