#include "IniProfile.h"

#include <cstdlib>
#include <filesystem>

#include "AsciiText.h"
#include "BoundedFile.h"
#include "HostError.h"
#include "IniText.h"
#include "ReplacingFile.h"

std::string HostConfigDir()
{
    if (const char* sz = std::getenv("TASKHOST_CONFIG_DIR"); sz && *sz)
        return sz;
    std::filesystem::path config = platform::UserConfigDir();
    return config.empty() ? std::string() : (config / "taskhost").string();
}

namespace {

// One line of the text: its bytes from nBegin to nEnd (line ending not included), the next line
// at nNext.
struct Line {
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
    std::size_t nNext = 0;
};

// Calls onLine(line, trimmed text) for each line.
template <typename OnLine>
void ForEachLine(const std::string& sText, OnLine onLine)
{
    std::size_t nPos = 0;
    while (nPos < sText.size()) {
        const std::size_t nEol = sText.find('\n', nPos);
        Line line{nPos, nEol == std::string::npos ? sText.size() : nEol,
                  nEol == std::string::npos ? sText.size() : nEol + 1};
        onLine(line, platform::TrimIniSpace(std::string_view(sText).substr(line.nBegin, line.nEnd - line.nBegin)));
        nPos = line.nNext;
    }
}

}  // namespace

void CIniProfile::Load()
{
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    platform::BoundedFile file = platform::ReadBoundedFile(m_sPath, platform::BOUNDED_SETTINGS_FILE_SIZE);
    if (file.result == platform::BoundedReadResult::Read)
        m_sText = std::move(file.sText);
    else if (file.result != platform::BoundedReadResult::Missing)
        // Not read, so not to be replaced: its settings would be lost.
        m_sReadError = "the profile " + m_sPath + " " +
                       platform::BoundedReadFailure(file, platform::BOUNDED_SETTINGS_FILE_SIZE);
}

CIniProfile::Place CIniProfile::Find(const std::string& sSection, const std::string& sEntry) const
{
    Place place;
    bool bInSection = false;
    ForEachLine(m_sText, [&](const Line& line, std::string_view s) {
        if (platform::IsIniBlankOrComment(s))
            return;
        std::string sName, sValue;
        if (platform::ParseIniSection(s, sName)) {
            bInSection = platform::EqualNoCaseAscii(sName, sSection);
            if (bInSection)
                place.nSectionEnd = line.nNext;
            return;
        }
        if (!bInSection || !platform::ParseIniEntry(s, sName, sValue))
            return;
        place.nSectionEnd = line.nNext;
        if (place.bFound || !platform::EqualNoCaseAscii(sName, sEntry))
            return;
        place.bFound = true;
        place.sValue = sValue;
        // The value's bytes in the line, without the spaces around it.
        const std::size_t nEq = m_sText.find('=', line.nBegin);
        std::size_t nBegin = nEq + 1;
        std::size_t nEnd = line.nEnd;
        while (nBegin < nEnd && (m_sText[nBegin] == ' ' || m_sText[nBegin] == '\t'))
            ++nBegin;
        while (nEnd > nBegin && (m_sText[nEnd - 1] == ' ' || m_sText[nEnd - 1] == '\t' || m_sText[nEnd - 1] == '\r'))
            --nEnd;
        place.nValueBegin = nBegin;
        place.nValueEnd = nEnd;
    });
    return place;
}

bool CIniProfile::ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue)
{
    Load();
    const Place place = Find(sSection, sEntry);
    if (!place.bFound)
        return false;
    // As the platform reads a profile integer: the leading digits, 0 when there are none.
    nValue = static_cast<int>(std::strtol(place.sValue.c_str(), nullptr, 10));
    return true;
}

bool CIniProfile::WriteInt(const std::string& sSection, const std::string& sEntry, int nValue)
{
    Load();
    if (!m_sReadError.empty()) {
        m_sWriteError = m_sReadError;
        return false;
    }
    // Only the value changes, or one line is added: every other byte stays as it was.
    const std::string sNewline = m_sText.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const Place place = Find(sSection, sEntry);
    std::string sText = m_sText;
    if (place.bFound) {
        sText.replace(place.nValueBegin, place.nValueEnd - place.nValueBegin, std::to_string(nValue));
    } else {
        std::string sAdded = sEntry + "=" + std::to_string(nValue) + sNewline;
        std::size_t nAt = place.nSectionEnd;
        if (nAt == std::string::npos) {
            sAdded = "[" + sSection + "]" + sNewline + sAdded;
            nAt = sText.size();
        }
        // The line before must be ended for the new one to stand on its own.
        if (nAt > 0 && sText[nAt - 1] != '\n')
            sAdded = sNewline + sAdded;
        sText.insert(nAt, sAdded);
    }
    try {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::path(m_sPath).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        WriteFileReplacing(m_sPath, sText);
    } catch (const CHostError& e) {
        m_sWriteError = e.what();
        return false;
    }
    m_sText = std::move(sText);
    m_sWriteError.clear();
    return true;
}
