// The system ANSI code page and the conversions between it and Unicode, as the home platform
// offers them. The plug-ins speak 8-bit text in the system code page; the DOM component and the
// host's JSON speak Unicode, which is carried here as UTF-8.
//
// The system code page is read once from the environment variable TASKCONV_CODEPAGE (a number
// such as 1252, 1251 or 65001); unset or invalid gives 1252. Tests may override it in-process.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned CP_ACP = 0;  // "the system ANSI code page" in the calls below
inline constexpr unsigned CP_UTF8 = 65001;

// The environment variable that names the system code page; the host sets it for the plug-ins.
inline constexpr const char* CODEPAGE_ENVIRONMENT_VARIABLE = "TASKCONV_CODEPAGE";

// The system ANSI code page in force for this process.
unsigned GetACP();

// Test seam: replaces the system code page for the rest of the process (0 restores the
// environment's choice).
void SetACPForTesting(unsigned nCodePage);

// Code pages the conversions know: 1250 to 1258, 28591 (ISO-8859-1), 28605 (ISO-8859-15),
// 20127 (US-ASCII) and 65001 (UTF-8).
bool IsValidCodePage(unsigned nCodePage);

// The encoding name an XML declaration uses for a code page ("windows-1251", "UTF-8",
// "ISO-8859-1"); empty when unknown.
std::string GetCodePageEncodingName(unsigned nCodePage);

// The code page an encoding name stands for (case-insensitive, as XML declarations write them:
// "UTF-8", "windows-1252", "ISO-8859-15", "cp1251" ...); 0 when unknown. UTF-16 is not a code page
// here: see DecodeUtf16.
unsigned GetCodePageFromEncodingName(std::string_view sName);

// Bytes in a code page to UTF-8, as MultiByteToWideChar does: the single-byte code pages map
// every byte, their undefined bytes included, so any byte string converts and converts back
// unchanged. Returns false (and leaves sUtf8 unspecified) only where the bytes are not valid in
// the code page (malformed UTF-8 with 65001).
bool MultiByteToUtf8(unsigned nCodePage, std::string_view sBytes, std::string& sUtf8);

// UTF-8 to bytes in a code page, as WideCharToMultiByte does: a character the code page cannot
// hold becomes '?' (and *pUsedDefault is set when given). Malformed UTF-8 input is replaced the
// same way.
std::string Utf8ToMultiByte(unsigned nCodePage, std::string_view sUtf8, bool* pUsedDefault = nullptr);

// Shorthands for the system code page.
std::string AnsiToUtf8(std::string_view sAnsi);
std::string Utf8ToAnsi(std::string_view sUtf8, bool* pUsedDefault = nullptr);

// UTF-16 text (little or big endian) to UTF-8; false when the units are not valid UTF-16.
bool Utf16ToUtf8(std::string_view sBytes, bool bBigEndian, std::string& sUtf8);

// UTF-16 strings (as automation carries them) and the system code page, as
// WideCharToMultiByte / MultiByteToWideChar with CP_ACP convert them: a character the code page
// cannot hold becomes '?' (and *pUsedDefault is set when given); a lone surrogate becomes '?' too.
std::string Utf16ToAnsi(std::u16string_view s, bool* pUsedDefault = nullptr);
std::u16string AnsiToUtf16(std::string_view sAnsi);

// UTF-16 strings and UTF-8; a lone surrogate becomes U+FFFD, malformed UTF-8 too.
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view sUtf8);

// Locale information of the user, as GetLocaleInfoA answers it.
using LCID = unsigned;
using LCTYPE = unsigned;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

// Writes the requested value as text into szData (at most cchData characters with the
// terminating zero) and returns the characters written including the zero, 0 on failure.
// LOCALE_IDEFAULTANSICODEPAGE answers the system code page as decimal text.
int GetLocaleInfoA(LCID nLocale, LCTYPE nType, char* szData, int cchData);

}  // namespace platform
