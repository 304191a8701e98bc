// Where tests find their files, and a scratch folder that removes itself.
#pragma once

#include <filesystem>
#include <string>

namespace testpaths {

// The folder of real third-party files, beside the project; may be absent.
inline std::filesystem::path CorpusDir() { return TASKCONV_CORPUS_DIR; }
// Our own small golden files.
inline std::filesystem::path DataDir() { return TASKCONV_TEST_DATA_DIR; }
// Where the built plug-ins and the host lie.
inline std::filesystem::path BinDir() { return TASKCONV_BIN_DIR; }

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& sName) const { return (m_path / sName).string(); }

private:
    std::filesystem::path m_path;
};

// The whole content of a file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& sContent);

}  // namespace testpaths
