/*
 * Reads the JSON text of a task folder in one pass and builds the tasks as it goes.
 * ReadJsonTaskFolder gets the bytes, and ParseJsonTaskFolder runs one CFolderParser over them. The
 * parser's methods share the position m_i: those that read a value start at it and leave m_i just
 * behind it, and ParseObject and ParseArray hand each member or item to a callback that must do
 * the same. Values that no task field takes are still checked, then passed over by SkipValue. The
 * first error throws CTaskStoreError, so a caller gets the whole list of tasks or nothing.
 */
#include "JsonTaskFolder.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <new>
#include <set>

#include "BoundedFile.h"
#include "CivilDate.h"

namespace outlookserver {

namespace {

// Keeps a view of the text and a reference to the path, so both must outlive the parser. One
// object serves one run, because Parse moves its tasks out.
class CFolderParser {
public:
    CFolderParser(std::string_view sText, const std::string& sPath) : m_s(sText), m_sPath(sPath) {}

    std::vector<JsonFolderTask> Parse()
    {
        // A byte order mark is taken as a JSON library takes it: skipped.
        if (m_s.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_i = 3;
        SkipSpace();
        if (Peek() != '{')
            Fail("", "is not a task folder (a JSON object with a \"tasks\" array)");
        // Tells a folder with an empty array, which gives no tasks, from an object without
        // "tasks", which is refused further down.
        bool bTasks = false;
        ParseObject(1, "", [&](const std::string& sKey, const std::string& sPlace) {
            if (sKey != "tasks")
                return SkipValue(2, sPlace);
            if (Peek() != '[')
                Fail(sPlace, "must be an array of tasks");
            bTasks = true;
            ParseArray(2, sPlace, [&](std::size_t, const std::string& sItem) { ParseTask(sItem); });
        });
        SkipSpace();
        // Only white space may follow the closing brace, so a second object behind the folder is
        // refused and not silently ignored.
        if (m_i != m_s.size())
            Fail(Where(), "text after the folder's object");
        if (!bTasks)
            Fail("", "is not a task folder (a JSON object with a \"tasks\" array)");
        // A member is not moved by a plain return; without std::move the whole list would be
        // copied.
        return std::move(m_tasks);
    }

private:
    [[noreturn]] void Fail(const std::string& sPlace, const std::string& sWhat) const
    {
        throw CTaskStoreError(TASKSTORE_E_FAIL, m_sPath + ": " + (sPlace.empty() ? "" : sPlace + ": ") + sWhat);
    }
    // The place of a syntax error: line and column (in bytes), both from 1.
    std::string Where() const
    {
        std::size_t nLine = 1, nColumn = 1;
        for (std::size_t k = 0; k < m_i && k < m_s.size(); ++k) {
            if (m_s[k] == '\n') {
                ++nLine;
                nColumn = 1;
            } else {
                ++nColumn;
            }
        }
        return "line " + std::to_string(nLine) + ", column " + std::to_string(nColumn);
    }
    [[noreturn]] void Syntax(const std::string& sWhat) const { Fail(Where(), "malformed JSON: " + sWhat); }

    // Gives '\0' at the end of the text, so callers can compare without a bounds check. A real
    // zero byte looks the same; where the difference matters, m_i is compared with the size.
    char Peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    void SkipSpace()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r'))
            ++m_i;
    }
    void Expect(char c)
    {
        SkipSpace();
        if (Peek() != c)
            Syntax(std::string("expected '") + c + "'");
        ++m_i;
    }
    // The folder's object is depth 1, the "tasks" array 2 and a task 3. Nested values are read by
    // recursion through SkipValue, so the limit also bounds the stack they use: depth 64 passes,
    // 65 is refused.
    void CheckDepth(std::size_t nDepth) const
    {
        if (nDepth > JSON_FOLDER_MAX_DEPTH)
            Fail(Where(), "nested more than " + std::to_string(JSON_FOLDER_MAX_DEPTH) + " deep");
    }

    // Calls onMember(key, place) with the position at the member's value, which it must read.
    template <typename OnMember>
    void ParseObject(std::size_t nDepth, const std::string& sPlace, OnMember onMember)
    {
        CheckDepth(nDepth);
        Expect('{');
        std::set<std::string> keys;
        SkipSpace();
        if (Peek() == '}') {
            ++m_i;
            return;
        }
        for (;;) {
            SkipSpace();
            if (Peek() != '"')
                Syntax("expected a name in quotes");
            std::string sKey = ParseString();
            // The place grows with the nesting: "tasks", then "tasks[0]", then "tasks[0].subject".
            const std::string sMember = sPlace.empty() ? sKey : sPlace + "." + sKey;
            if (!keys.insert(sKey).second)
                Fail(sMember, "given twice");
            Expect(':');
            SkipSpace();
            onMember(sKey, sMember);
            SkipSpace();
            if (Peek() == ',') {
                // The loop now requires another name, so {"a":1,} fails at its closing brace.
                ++m_i;
                continue;
            }
            Expect('}');
            return;
        }
    }

    // Calls onItem(index, place) with the position at the item, which it must read. After a
    // trailing comma it is called at the ']', so the callback has to refuse whatever does not
    // start a value, as ParseTask and SkipValue do.
    template <typename OnItem>
    void ParseArray(std::size_t nDepth, const std::string& sPlace, OnItem onItem)
    {
        CheckDepth(nDepth);
        Expect('[');
        SkipSpace();
        if (Peek() == ']') {
            ++m_i;
            return;
        }
        for (std::size_t nIndex = 0;; ++nIndex) {
            SkipSpace();
            onItem(nIndex, sPlace + "[" + std::to_string(nIndex) + "]");
            SkipSpace();
            if (Peek() == ',') {
                ++m_i;
                continue;
            }
            Expect(']');
            return;
        }
    }

    // Expects a code point up to 0x10FFFF that is no surrogate; ParseString sees to both. U+00E9
    // takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
    void AppendUtf8(std::string& s, std::uint32_t c)
    {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::uint32_t Hex4()
    {
        if (m_i + 4 > m_s.size())
            Syntax("a \\u escape needs four hex digits");
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            n <<= 4;
            if (c >= '0' && c <= '9')
                n |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                n |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                n |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                Syntax("a \\u escape needs four hex digits");
        }
        return n;
    }
    // Valid UTF-8 of one character at m_i, appended; refused otherwise.
    void CopyUtf8(std::string& s)
    {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(m_s[m_i + k]); };
        const unsigned char c = b(0);
        // Stays 0 for a byte that cannot start a character (0x80 to 0xC1, 0xF5 and above), which
        // is then refused.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            // The second byte has a narrower range after some lead bytes. E0 and F0 raise the
            // lower bound to shut out overlong forms such as E0 80 80; ED lowers the upper one to
            // shut out surrogates, and F4 to shut out code points above 0x10FFFF.
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        // The length test must come before the loop, since b() reads m_s without a bounds check.
        bool bOk = n > 0 && m_i + n <= m_s.size();
        for (std::size_t k = 1; bOk && k < n; ++k)
            bOk = k == 1 ? b(k) >= lo && b(k) <= hi : b(k) >= 0x80 && b(k) <= 0xBF;
        if (!bOk)
            Syntax("invalid UTF-8 in a string");
        s.append(m_s.substr(m_i, n));
        m_i += n;
    }
    // The caller must have seen the opening quote at m_i, as it is skipped unchecked. The result
    // has its escapes decoded and is valid UTF-8.
    std::string ParseString()
    {
        ++m_i;  // the opening quote
        std::string s;
        for (;;) {
            if (m_i >= m_s.size())
                Syntax("a string is not closed");
            const char c = m_s[m_i];
            if (c == '"') {
                ++m_i;
                return s;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                Syntax("a control character in a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                CopyUtf8(s);
                continue;
            }
            ++m_i;
            if (c != '\\') {
                s += c;
                continue;
            }
            // At the end of the text this is '\0' and m_i moves one past the size; the default
            // case steps back before it reports the error.
            const char e = Peek();
            ++m_i;
            switch (e) {
            case '"':
                s += '"';
                break;
            case '\\':
                s += '\\';
                break;
            case '/':
                s += '/';
                break;
            case 'b':
                s += '\b';
                break;
            case 'f':
                s += '\f';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u': {
                std::uint32_t u = Hex4();
                if (u >= 0xD800 && u <= 0xDBFF) {
                    // Hex4 leaves m_i at most at the size, where compare finds a shorter text and
                    // no match instead of throwing.
                    if (m_s.compare(m_i, 2, "\\u") != 0)
                        Syntax("a lone surrogate in a \\u escape");
                    m_i += 2;
                    const std::uint32_t lo = Hex4();
                    if (lo < 0xDC00 || lo > 0xDFFF)
                        Syntax("a lone surrogate in a \\u escape");
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    Syntax("a lone surrogate in a \\u escape");
                }
                AppendUtf8(s, u);
                break;
            }
            default:
                // Back onto the unknown character, so that the reported column is its own.
                --m_i;
                Syntax("an unknown escape in a string");
            }
        }
    }
    // A number's text, checked against the JSON grammar; nothing is converted.
    std::string_view ParseNumber()
    {
        const std::size_t nStart = m_i;
        const auto digits = [&] {
            const std::size_t n = m_i;
            while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9')
                ++m_i;
            return m_i - n;
        };
        if (Peek() == '-')
            ++m_i;
        // A leading 0 stands alone, as JSON demands: of 012 only the 0 is taken, and the caller
        // then fails at the 1 where it expects a comma or a closing bracket.
        if (Peek() == '0')
            ++m_i;
        else if (digits() == 0)
            Syntax("a malformed number");
        if (Peek() == '.') {
            ++m_i;
            if (digits() == 0)
                Syntax("a malformed number");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_i;
            if (Peek() == '+' || Peek() == '-')
                ++m_i;
            if (digits() == 0)
                Syntax("a malformed number");
        }
        return m_s.substr(nStart, m_i - nStart);
    }
    // Reads a value for its syntax alone. Ignored members thus obey the same rules as the others:
    // bad UTF-8, repeated names and too deep nesting are refused there too. nDepth is the depth
    // this value has if it is an object or array.
    void SkipValue(std::size_t nDepth, const std::string& sPlace)
    {
        SkipSpace();
        const char c = Peek();
        if (c == '{')
            ParseObject(nDepth, sPlace,
                        [&](const std::string&, const std::string& sMember) { SkipValue(nDepth + 1, sMember); });
        else if (c == '[')
            ParseArray(nDepth, sPlace, [&](std::size_t, const std::string& sItem) { SkipValue(nDepth + 1, sItem); });
        else if (c == '"')
            ParseString();
        else if (c == '-' || (c >= '0' && c <= '9'))
            ParseNumber();
        else if (m_s.compare(m_i, 4, "true") == 0 || m_s.compare(m_i, 4, "null") == 0)
            m_i += 4;
        else if (m_s.compare(m_i, 5, "false") == 0)
            m_i += 5;
        else
            Syntax(m_i >= m_s.size() ? "the text ends inside the folder" : "expected a value");
    }

    // A date: null, an automation date as a number, or local "YYYY-MM-DD[THH:MM:SS]".
    double ParseDate(const std::string& sPlace)
    {
        SkipSpace();
        const char c = Peek();
        if (m_s.compare(m_i, 4, "null") == 0) {
            m_i += 4;
            return OUTLOOK_DATE_NONE;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::string_view sNumber = ParseNumber();
            double dDate = 0;
            // Takes a range, which suits a view that has no terminating zero, and uses a decimal
            // point whatever the locale.
            std::from_chars(sNumber.data(), sNumber.data() + sNumber.size(), dDate);
            return dDate;
        }
        if (c != '"')
            Fail(sPlace, "a date is text or a number");
        const std::string s = ParseString();
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        int nUsed = 0;
        // %n stores how many characters were used and does not count in the result. Comparing it
        // with the size refuses a tail: "2024-05-01T10:20:30Z" uses 19 of its 20 characters.
        const bool bDate = s.size() == 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &nUsed) == 3;
        const bool bDateTime =
            !bDate && std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &nUsed) == 6;
        if ((!bDate && !bDateTime) || static_cast<std::size_t>(nUsed) != s.size())
            Fail(sPlace, "\"" + s + "\" is not YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
        if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
            sec > 59)
            Fail(sPlace, "\"" + s + "\" is no valid date");
        // Day 0 of automation dates is 30 December 1899.
        const long nDay = platform::DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + 25569;
        // The time becomes a fraction of the day: 2000-01-01T12:00:00 is 10957 + 25569 = 36526
        // days and 43200 / 86400, so 36526.5.
        return static_cast<double>(nDay) + (h * 3600 + mi * 60 + sec) / 86400.0;
    }

    // Members may come in any order and may be missing, in which case the field keeps its default.
    // The entry ID can therefore be checked only after the whole object has been read.
    void ParseTask(const std::string& sPlace)
    {
        SkipSpace();
        if (Peek() != '{')
            Fail(sPlace, "a task is an object");
        JsonFolderTask entry;
        entry.nBegin = m_i;
        StoredTask& task = entry.task;
        const auto text = [&](const std::string& sMember, std::string& s) {
            if (Peek() != '"')
                Fail(sMember, "must be text");
            s = ParseString();
        };
        ParseObject(3, sPlace, [&](const std::string& sKey, const std::string& sMember) {
            if (sKey == "entryId")
                text(sMember, task.sEntryID);
            else if (sKey == "subject")
                text(sMember, task.sSubject);
            else if (sKey == "body")
                text(sMember, task.sBody);
            else if (sKey == "categories")
                text(sMember, task.sCategories);
            else if (sKey == "owner")
                text(sMember, task.sOwner);
            else if (sKey == "delegator")
                text(sMember, task.sDelegator);
            else if (sKey == "importance") {
                const char c = Peek();
                // Judged by its text: 1.0 or 1e0 is no whole number here, as in the host's files.
                const std::string_view sNumber = c == '-' || (c >= '0' && c <= '9') ? ParseNumber() : "";
                if (sNumber != "0" && sNumber != "1" && sNumber != "2")
                    Fail(sMember, "must be 0, 1 or 2");
                // Exactly one digit is left after the check above, so its character gives the
                // value.
                task.nImportance = sNumber[0] - '0';
            } else if (sKey == "complete") {
                if (m_s.compare(m_i, 4, "true") == 0) {
                    task.bComplete = true;
                    m_i += 4;
                } else if (m_s.compare(m_i, 5, "false") == 0) {
                    task.bComplete = false;
                    m_i += 5;
                } else {
                    Fail(sMember, "must be true or false");
                }
            } else if (sKey == "dateCompleted")
                task.dDateCompleted = ParseDate(sMember);
            else if (sKey == "dueDate")
                task.dDueDate = ParseDate(sMember);
            else if (sKey == "startDate")
                task.dStartDate = ParseDate(sMember);
            else if (sKey == "creationTime")
                task.dCreationTime = ParseDate(sMember);
            else if (sKey == "lastModificationTime")
                task.dLastModificationTime = ParseDate(sMember);
            else
                SkipValue(4, sMember);
        });
        // One past the '}', so nEnd - nBegin is the length of the task's text. Both count from the
        // first byte of the text, including a byte order mark.
        entry.nEnd = m_i;
        if (task.sEntryID.empty())
            Fail(sPlace + ".entryId", "every task needs one");
        // The set spans the whole folder, so the later of two tasks with one ID is the one named
        // in the error.
        if (!m_ids.insert(task.sEntryID).second)
            Fail(sPlace + ".entryId", "\"" + task.sEntryID + "\" is not unique");
        task.sLocator = task.sEntryID;
        m_tasks.push_back(std::move(entry));
    }

    std::string_view m_s;
    const std::string& m_sPath;
    // Byte offset of the next unread character, shared by all methods.
    std::size_t m_i = 0;
    std::vector<JsonFolderTask> m_tasks;
    std::set<std::string> m_ids;
};

}  // namespace

std::vector<JsonFolderTask> ParseJsonTaskFolder(std::string_view sText, const std::string& sPath)
{
    try {
        return CFolderParser(sText, sPath).Parse();
    } catch (const std::bad_alloc&) {
        // What the parser held is freed by now, so the message can be made.
        throw CTaskStoreError(TASKSTORE_E_FAIL, sPath + ": cannot be read: out of memory");
    }
}

std::vector<JsonFolderTask> ReadJsonTaskFolder(const std::string& sPath, std::string* pText, struct stat* pStat)
{
    platform::BoundedFile file = platform::ReadBoundedFile(sPath, platform::BOUNDED_JSON_FOLDER_SIZE);
    if (file.result != platform::BoundedReadResult::Read)
        throw CTaskStoreError(TASKSTORE_E_FAIL,
                              sPath + ": " + platform::BoundedReadFailure(file, platform::BOUNDED_JSON_FOLDER_SIZE));
    // Parsed before the text is moved out below, since the parser reads it in place. The tasks own
    // their strings, so they survive the move. If parsing throws, pText and pStat stay untouched.
    std::vector<JsonFolderTask> tasks = ParseJsonTaskFolder(file.sText, sPath);
    if (pText)
        *pText = std::move(file.sText);
    if (pStat)
        *pStat = file.st;
    return tasks;
}

}  // namespace outlookserver
