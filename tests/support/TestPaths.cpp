/*
 * Gives a test a scratch folder that lasts as long as its ScratchDir object, and reads or writes
 * whole files in binary mode so that line endings stay as they are.
 */
#include "TestPaths.h"

#include <cstdlib>
#include <fstream>
#ifdef _WIN32
#include <random>
#endif
#include <sstream>
#include <stdexcept>

namespace testpaths {

ScratchDir::ScratchDir()
{
#ifdef _WIN32
    // No mkdtemp on Windows: a random name, taken when creating the folder succeeds.
    std::random_device random;
    for (int nTry = 0; nTry < 100; ++nTry) {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("taskconv-test-" + std::to_string(random()));
        std::error_code ec;
        // False for a name that already exists, which sends the loop on to another random one.
        if (std::filesystem::create_directory(path, ec)) {
            m_path = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "taskconv-test-XXXXXX").string();
    // mkdtemp creates the folder and replaces the X characters in place, so tmpl then holds the
    // real path.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a scratch folder");
    m_path = tmpl;
#endif
}

ScratchDir::~ScratchDir()
{
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& sContent)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << sContent;
}

}  // namespace testpaths
