// Input files as the host reads them: regular files only, opened without blocking on a FIFO or
// a device, read once from one descriptor and bounded by the input size limit. A plug-in gets
// the bytes that were read, never the path again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The input size limit unless --max-input-size says otherwise: 256 MiB.
inline constexpr std::uint64_t TASKHOST_DEFAULT_MAX_INPUT_SIZE = std::uint64_t{256} << 20;

// How messages name an input: "standard input" for "-", else the path.
std::string InputDisplayName(const std::string& sPath);

// Standard input ("-") or a pipe: read once, and its bytes kept for the next reader.
bool IsStreamInput(const std::string& sPath);

// The whole content of a regular file or a pipe ("-": standard input, whatever it is, read
// once and kept for a second reader) of at most nMaxSize bytes. Throws CHostError naming the
// file: missing, a folder, neither a regular file nor a pipe (a device, a socket), or too large.
std::string ReadInputFile(const std::string& sPath, std::uint64_t nMaxSize);

// The bytes of a file followed by zero bytes that are not part of them, for a parser that reads
// ahead of the end in blocks.
struct CPaddedInput {
    std::unique_ptr<char[]> pData;
    std::size_t nSize = 0;
    std::string_view Bytes() const { return {pData.get(), nSize}; }
};
// The same as ReadInputFile, with nPadding zero bytes after the content.
CPaddedInput ReadPaddedInputFile(const std::string& sPath, std::uint64_t nMaxSize, std::size_t nPadding);

// The input of a converter that opens it by path, for as long as this object lives: a regular
// file is handed on as the descriptor the host opened and checked (Path() names that descriptor,
// so the converter reads the file the host looked at, not whatever the name means by then, and
// no copy of it is made); a stream's bytes are read once and put into an anonymous file.
class CConverterInput {
public:
    // Throws CHostError (CInputError) as ReadInputFile does, or when the anonymous file cannot
    // be made.
    CConverterInput(const std::string& sPath, std::uint64_t nMaxSize);
    ~CConverterInput();
    CConverterInput(const CConverterInput&) = delete;
    CConverterInput& operator=(const CConverterInput&) = delete;

    const std::string& Path() const { return m_sPath; }
    // A regular file that grew beyond the limit while the converter read it is refused after
    // all: throws CInputError as ReadInputFile does.
    void CheckLimit() const;
    // The bytes again (at most the limit), for a look at them after the converter failed; ""
    // when they cannot be read back.
    std::string ReadBack() const;

private:
    std::string m_sInput;
    std::uint64_t m_nMaxSize;
    int m_fd = -1;
    std::string m_sPath;
    std::unique_ptr<class CInputCopy> m_pCopy;
};

// Bytes in an anonymous file that lives only as long as this object, for a converter that
// opens its input by path: Path() names it while it lives.
class CInputCopy {
public:
    // Throws CHostError when the anonymous file cannot be made or filled.
    CInputCopy(const std::string& sBytes, const std::string& sForName);
    ~CInputCopy();
    CInputCopy(const CInputCopy&) = delete;
    CInputCopy& operator=(const CInputCopy&) = delete;

    const std::string& Path() const { return m_sPath; }
    // The bytes again, for a look at them after the converter failed; "" when they cannot be
    // read back.
    std::string ReadBack() const;

private:
    int m_fd = -1;
    std::string m_sPath;
};
