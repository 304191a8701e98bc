#include "IniProfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AsciiText.h"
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

void CIniProfile::Load()
{
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    std::ifstream in(m_sPath);
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::string_view s = platform::TrimIniSpace(sLine);
        if (platform::IsIniBlankOrComment(s))
            continue;
        std::string sName, sValue;
        if (platform::ParseIniSection(s, sName))
            m_sections.push_back({std::move(sName), {}});
        else if (platform::ParseIniEntry(s, sName, sValue) && !m_sections.empty())
            m_sections.back().entries.emplace_back(std::move(sName), std::move(sValue));
    }
}

std::string* CIniProfile::Find(const std::string& sSection, const std::string& sEntry)
{
    for (Section& section : m_sections)
        if (platform::EqualNoCaseAscii(section.sName, sSection))
            for (auto& entry : section.entries)
                if (platform::EqualNoCaseAscii(entry.first, sEntry))
                    return &entry.second;
    return nullptr;
}

bool CIniProfile::ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue)
{
    Load();
    std::string* pValue = Find(sSection, sEntry);
    if (!pValue)
        return false;
    // As the platform reads a profile integer: the leading digits, 0 when there are none.
    nValue = static_cast<int>(std::strtol(pValue->c_str(), nullptr, 10));
    return true;
}

bool CIniProfile::WriteInt(const std::string& sSection, const std::string& sEntry, int nValue)
{
    Load();
    if (std::string* pValue = Find(sSection, sEntry)) {
        *pValue = std::to_string(nValue);
    } else {
        Section* pSection = nullptr;
        for (Section& section : m_sections)
            if (platform::EqualNoCaseAscii(section.sName, sSection))
                pSection = &section;
        if (!pSection) {
            m_sections.push_back({sSection, {}});
            pSection = &m_sections.back();
        }
        pSection->entries.emplace_back(sEntry, std::to_string(nValue));
    }
    std::ostringstream text;
    for (const Section& section : m_sections) {
        text << '[' << section.sName << "]\n";
        for (const auto& entry : section.entries)
            text << entry.first << '=' << entry.second << '\n';
    }
    try {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::path(m_sPath).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        WriteFileReplacing(m_sPath, text.str());
    } catch (const CHostError& e) {
        m_sWriteError = e.what();
        return false;
    }
    m_sWriteError.clear();
    return true;
}
