// Input files on Windows: regular files only, read once through the framework's file class and
// bounded by the input size limit.
#include "InputFile.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "File.h"
#include "HostError.h"

namespace {

[[noreturn]] void Fail(const std::string& sPath, const std::string& sWhat)
{
    throw CInputError("cannot read " + InputDisplayName(sPath) + ": " + sWhat);
}

[[noreturn]] void FailTooLarge(const std::string& sPath, std::uint64_t nMaxSize)
{
    Fail(sPath,
         "larger than the input limit of " + std::to_string(nMaxSize) + " bytes (--max-input-size raises it)");
}

std::string SystemMessage(DWORD nError) { return "system error " + std::to_string(nError); }

// Standard input, read once and kept: a task list and a file to import may both name it.
const std::string& StandardInput(std::uint64_t nMaxSize)
{
    static std::string s_sInput;
    static bool s_bRead = false;
    if (!s_bRead) {
        _setmode(_fileno(stdin), _O_BINARY);
        char cBuf[65536];
        while (std::size_t n = std::fread(cBuf, 1, sizeof cBuf, stdin)) {
            s_sInput.append(cBuf, n);
            if (s_sInput.size() > nMaxSize)
                FailTooLarge("-", nMaxSize);
        }
        s_bRead = true;
    }
    if (s_sInput.size() > nMaxSize)
        FailTooLarge("-", nMaxSize);
    return s_sInput;
}

// The whole file, at most nMaxSize bytes of it.
std::string ReadWhole(const std::string& sPath, std::uint64_t nMaxSize)
{
    if (sPath == "-")
        return StandardInput(nMaxSize);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(sPath, ec);
    if (fs::is_directory(status))
        Fail(sPath, "it is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status))
        Fail(sPath, "not a regular file");
    platform::CFile file;
    DWORD nError = 0;
    if (!file.Open(sPath.c_str(), platform::CFile::modeRead | platform::CFile::shareDenyNone, &nError))
        Fail(sPath, nError == platform::ERROR_FILE_NOT_FOUND || nError == platform::ERROR_PATH_NOT_FOUND
                        ? "No such file or directory"
                        : SystemMessage(nError));
    try {
        std::uint64_t nLength = file.GetLength();
        if (nLength > nMaxSize)
            FailTooLarge(sPath, nMaxSize);
        std::string sBytes(static_cast<std::size_t>(nLength), '\0');
        sBytes.resize(file.Read(sBytes.data(), sBytes.size()));
        // A file that grew meanwhile is read to its new end, within the limit.
        char cMore[65536];
        while (std::size_t n = file.Read(cMore, sizeof cMore)) {
            sBytes.append(cMore, n);
            if (sBytes.size() > nMaxSize)
                FailTooLarge(sPath, nMaxSize);
        }
        return sBytes;
    } catch (const platform::CFileException& e) {
        Fail(sPath, SystemMessage(e.m_lOsError));
    }
}

}  // namespace

std::string InputDisplayName(const std::string& sPath) { return sPath == "-" ? "standard input" : sPath; }

// No named pipes are told apart on Windows: "-" is the one stream.
bool IsStreamInput(const std::string& sPath) { return sPath == "-"; }

std::string ReadInputFile(const std::string& sPath, std::uint64_t nMaxSize) { return ReadWhole(sPath, nMaxSize); }

CPaddedInput ReadPaddedInputFile(const std::string& sPath, std::uint64_t nMaxSize, std::size_t nPadding)
{
    std::string sBytes = ReadWhole(sPath, nMaxSize);
    CPaddedInput input;
    input.pData.reset(new char[sBytes.size() + nPadding]);
    std::memcpy(input.pData.get(), sBytes.data(), sBytes.size());
    std::memset(input.pData.get() + sBytes.size(), 0, nPadding);
    input.nSize = sBytes.size();
    return input;
}

CInputCopy::CInputCopy(const std::string& sBytes, const std::string& sForName)
{
    // A temporary file of its own in the temporary folder, removed with this object.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    platform::CFile file;
    DWORD nError = 0;
    if (ec || !file.OpenTemporary((folder / "input").string().c_str(), &nError))
        throw CHostError("cannot pass on " + sForName + ": " + SystemMessage(nError));
    m_sPath = file.GetFilePath();
    try {
        file.Write(sBytes.data(), sBytes.size());
    } catch (const platform::CFileException& e) {
        file.Close();
        platform::CFile::Remove(m_sPath.c_str());
        throw CHostError("cannot pass on " + sForName + ": " + SystemMessage(e.m_lOsError));
    }
}

CInputCopy::~CInputCopy()
{
    if (!m_sPath.empty())
        platform::CFile::Remove(m_sPath.c_str());
}

std::string CInputCopy::ReadBack() const
{
    try {
        return ReadWhole(m_sPath, ~std::uint64_t{0});
    } catch (const CHostError&) {
        return {};
    }
}

// No descriptor is handed on here: the converter reads a copy of the bytes the host read.
CConverterInput::CConverterInput(const std::string& sPath, std::uint64_t nMaxSize)
    : m_sInput(sPath), m_nMaxSize(nMaxSize),
      m_pCopy(std::make_unique<CInputCopy>(ReadInputFile(sPath, nMaxSize), sPath))
{
    m_sPath = m_pCopy->Path();
}

CConverterInput::~CConverterInput() = default;

void CConverterInput::CheckLimit() const {}

std::string CConverterInput::ReadBack() const { return m_pCopy->ReadBack(); }
