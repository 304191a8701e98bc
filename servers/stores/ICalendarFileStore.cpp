#include "ICalendarFileStore.h"

#include <fcntl.h>
#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "AsciiText.h"
#include "BoundedFile.h"
#include "File.h"
#include "IcalTaskMapper.h"
#include "SourceFileLock.h"

namespace outlookserver {

namespace {

[[noreturn]] void Fail(const std::string& sPath, const std::string& sReason)
{
    throw CTaskStoreError(TASKSTORE_E_FAIL, "The task file \"" + sPath + "\" " + sReason);
}

std::string ErrnoText(int nErr) { return std::generic_category().message(nErr); }

struct FileContent {
    std::string sText;
    struct stat st {};
};

// The whole file through the bounded reader: a regular file within the size limit.
FileContent ReadWholeFile(const std::string& sPath)
{
    platform::BoundedFile file = platform::ReadBoundedFile(sPath, CICalendarFileStore::MAX_FILE_SIZE);
    if (file.result != platform::BoundedReadResult::Read)
        Fail(sPath, platform::BoundedReadFailure(file, CICalendarFileStore::MAX_FILE_SIZE) + ".");
    FileContent content;
    content.sText = std::move(file.sText);
    content.st = file.st;
    return content;
}

// One component directly inside a VCALENDAR, as bytes of the file: from the start of its BEGIN
// line to the end of its END line, line ending included; nCalendar counts the file's VCALENDARs.
struct RawBlock {
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
    std::size_t nCalendar = 0;
};

// The file's VTODO blocks, and its VTIMEZONE blocks that resolve their times.
struct FileBlocks {
    std::vector<RawBlock> todos;
    std::vector<RawBlock> zones;
};

std::string Upper(std::string_view s) { return platform::ToUpperAscii(std::string(s)); }

std::string Trim(std::string_view s) { return std::string(platform::TrimAscii(s, " \t")); }

std::size_t BomLength(const std::string& sText) { return sText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// A BEGIN or END line as every reader takes it alike: no parameters, and a component name of
// letters, digits and '-' only.
bool IsPlainComponentLine(const std::string& sLine, std::size_t nNameEnd)
{
    if (sLine[nNameEnd] != ':')
        return false;
    const std::string sComponent = Trim(std::string_view(sLine).substr(nNameEnd + 1));
    if (sComponent.empty())
        return false;
    for (char c : sComponent)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// Checks the file's line structure (content lines, matching BEGIN and END, each line within its
// bound, components nested within theirs, counted as the library counts them) and finds its
// VTODO and VTIMEZONE blocks. Lines are unfolded for reading only; the offsets are those of the
// raw bytes.
FileBlocks ScanBlocks(const std::string& sPath, const std::string& sText)
{
    FileBlocks blocks;
    std::size_t nCalendars = 0;
    std::vector<std::string> stack;
    RawBlock current;
    std::size_t nPos = BomLength(sText);
    std::size_t nLineNo = 0;
    const auto physicalLine = [&](std::size_t nFrom, std::string& sContent) {
        std::size_t nEol = sText.find('\n', nFrom);
        const std::size_t nNext = nEol == std::string::npos ? sText.size() : nEol + 1;
        std::size_t nContentEnd = nEol == std::string::npos ? sText.size() : nEol;
        if (nContentEnd - nFrom > MAX_LINE_LENGTH)
            Fail(sPath, "does not parse: line " + std::to_string(nLineNo + 1) + " is longer than " +
                            std::to_string(MAX_LINE_LENGTH >> 10) + " KiB.");
        if (nContentEnd > nFrom && sText[nContentEnd - 1] == '\r')
            --nContentEnd;
        sContent.assign(sText, nFrom, nContentEnd - nFrom);
        return nNext;
    };
    while (nPos < sText.size()) {
        const std::size_t nStart = nPos;
        std::string sLine;
        nPos = physicalLine(nPos, sLine);
        ++nLineNo;
        const std::size_t nFirstLineNo = nLineNo;
        while (nPos < sText.size() && (sText[nPos] == ' ' || sText[nPos] == '\t')) {
            std::string sMore;
            nPos = physicalLine(nPos, sMore);
            ++nLineNo;
            sLine.append(sMore, 1, std::string::npos);
        }
        if (Trim(sLine).empty())
            continue;
        const std::size_t nColon = sLine.find(':');
        const std::size_t nNameEnd = sLine.find_first_of(";:");
        if (nColon == std::string::npos || nNameEnd == 0)
            Fail(sPath,
                 "does not parse: line " + std::to_string(nFirstLineNo) + " is not an iCalendar content line.");
        // As the library names it: "BEGIN :VTODO" begins a component there too.
        const std::string sName = ContentLineName(sLine);
        if ((sName == "BEGIN" || sName == "END") && !IsPlainComponentLine(sLine, nNameEnd))
            Fail(sPath, "does not parse: line " + std::to_string(nFirstLineNo) + " is a " + sName +
                            " line with parameters or without a plain component name, which readers of "
                            "iCalendar take in different ways.");
        if (sName == "BEGIN") {
            const std::string sComponent = Upper(Trim(sLine.substr(nColon + 1)));
            if (stack.empty() && sComponent != "VCALENDAR")
                Fail(sPath, "does not parse: line " + std::to_string(nFirstLineNo) + " begins a " + sComponent +
                                " outside a VCALENDAR.");
            if (stack.empty())
                ++nCalendars;
            if (stack.size() == 1)
                current = RawBlock{nStart, 0, nCalendars};
            stack.push_back(sComponent);
            if (stack.size() > MAX_COMPONENT_DEPTH)
                Fail(sPath, "does not parse: its components are nested more than " +
                                std::to_string(MAX_COMPONENT_DEPTH) + " deep.");
        } else if (sName == "END") {
            const std::string sComponent = Upper(Trim(sLine.substr(nColon + 1)));
            if (stack.empty() || stack.back() != sComponent)
                Fail(sPath,
                     "does not parse: line " + std::to_string(nFirstLineNo) + " ends a " + sComponent +
                         (stack.empty() ? std::string(" that was not begun.") : " inside a " + stack.back() + "."));
            stack.pop_back();
            if (stack.size() == 1 && (sComponent == "VTODO" || sComponent == "VTIMEZONE")) {
                current.nEnd = nPos;
                if (current.nEnd - current.nBegin > MAX_PARSED_SIZE)
                    Fail(sPath, "does not parse: its " + sComponent + " at line " + std::to_string(nFirstLineNo) +
                                    " is larger than " + std::to_string(MAX_PARSED_SIZE >> 20) + " MiB.");
                (sComponent == "VTODO" ? blocks.todos : blocks.zones).push_back(current);
            }
        } else if (stack.empty()) {
            Fail(sPath, "does not parse: line " + std::to_string(nFirstLineNo) + " lies outside a VCALENDAR.");
        }
    }
    if (!stack.empty())
        Fail(sPath, "does not parse: the " + stack.back() + " begun in it is not ended.");
    if (nLineNo == 0)
        Fail(sPath, "does not parse: it is empty.");
    return blocks;
}

struct ComponentDeleter {
    void operator()(icalcomponent* p) const { icalcomponent_free(p); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// What the file's VTODOs say, each beside its raw block, in the file's order.
struct ParsedTodo {
    bool bMaster = false;
    std::string sUid;
    StoredTask task;  // of a master only
};
struct ParsedFile {
    FileContent content;
    std::vector<RawBlock> blocks;
    std::vector<ParsedTodo> todos;
    std::vector<std::string> warnings;
};

ComponentPtr ParseComponent(const std::string& sText)
{
    return ComponentPtr(icalparser_parse_string(sText.c_str()));
}

// The library parses one component at a time, never the whole file, so that what it holds stays
// bounded: each VTODO on its own, inside a VCALENDAR of its calendar's time zones. Listing and
// removal so read the very blocks that a removal cuts out of the bytes.
ParsedFile ParseFile(const std::string& sPath)
{
    ParsedFile file;
    file.content = ReadWholeFile(sPath);
    const std::string& sText = file.content.sText;
    if (sText.find('\0') != std::string::npos)
        Fail(sPath, "does not parse: it holds a NUL byte, which text files do not.");
    FileBlocks blocks = ScanBlocks(sPath, sText);
    const auto bytesOf = [&](const RawBlock& block) {
        return sText.substr(block.nBegin, block.nEnd - block.nBegin);
    };

    ComponentPtr calendar;
    std::size_t nCalendar = 0;
    std::size_t nZone = 0;
    for (const RawBlock& block : blocks.todos) {
        if (!calendar || nCalendar != block.nCalendar) {
            nCalendar = block.nCalendar;
            std::string sZones;
            for (; nZone < blocks.zones.size() && blocks.zones[nZone].nCalendar <= nCalendar; ++nZone)
                if (blocks.zones[nZone].nCalendar == nCalendar)
                    sZones += bytesOf(blocks.zones[nZone]);
            if (sZones.size() > MAX_PARSED_SIZE)
                Fail(sPath, "does not parse: the time zones of a calendar in it are larger than " +
                                std::to_string(MAX_PARSED_SIZE >> 20) + " MiB.");
            calendar = ParseComponent("BEGIN:VCALENDAR\r\n" + sZones + "END:VCALENDAR\r\n");
            if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
                Fail(sPath, "does not parse as iCalendar.");
        }
        ComponentPtr todo = ParseComponent(bytesOf(block));
        if (!todo || icalcomponent_isa(todo.get()) != ICAL_VTODO_COMPONENT)
            Fail(sPath, "does not parse: its VTODO components cannot be told apart.");
        // In its calendar while it is read, so that its TZIDs find the calendar's zones.
        icalcomponent_add_component(calendar.get(), todo.get());
        ParsedTodo parsed;
        parsed.bMaster = IsTaskMaster(todo.get());
        parsed.sUid = TodoUid(todo.get());
        if (parsed.bMaster)
            parsed.task = MapTodo(todo.get(), &file.warnings);
        icalcomponent_remove_component(calendar.get(), todo.get());
        file.todos.push_back(std::move(parsed));
    }
    file.blocks = std::move(blocks.todos);
    return file;
}

std::uint64_t HashOf(const std::string& sText, const RawBlock& block)
{
    // FNV-1a: the locator only needs to notice that a block's bytes changed.
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = block.nBegin; i < block.nEnd; ++i) {
        h ^= static_cast<unsigned char>(sText[i]);
        h *= 1099511628211ull;
    }
    return h;
}

std::string MakeLocator(std::size_t nIndex, std::uint64_t nHash)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "vtodo:%zu:%016llx", nIndex, static_cast<unsigned long long>(nHash));
    return sz;
}

bool ParseLocator(const std::string& sLocator, std::size_t& nIndex, std::uint64_t& nHash)
{
    unsigned long long nIdx = 0, nH = 0;
    int nUsed = 0;
    if (std::sscanf(sLocator.c_str(), "vtodo:%llu:%16llx%n", &nIdx, &nH, &nUsed) != 2 ||
        static_cast<std::size_t>(nUsed) != sLocator.size())
        return false;
    nIndex = static_cast<std::size_t>(nIdx);
    nHash = nH;
    return true;
}

// An identity for a VTODO without UID: the hash of its whole component, so that it is found by
// what it is, never by where it stands.
std::string ContentIdentity(std::uint64_t nHash)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "fnv1a64:%016llx", static_cast<unsigned long long>(nHash));
    return sz;
}

// Whether iCalendar text holds any component besides time zones.
bool HoldsMoreThanTimeZones(const std::string& sText)
{
    ComponentPtr root(icalparser_parse_string(sText.c_str() + BomLength(sText)));
    if (!root)
        return true;  // not ours to judge: keep it
    const auto holdsItems = [](icalcomponent* pCalendar) {
        for (icalcomponent* p = icalcomponent_get_first_component(pCalendar, ICAL_ANY_COMPONENT); p;
             p = icalcomponent_get_next_component(pCalendar, ICAL_ANY_COMPONENT))
            if (icalcomponent_isa(p) != ICAL_VTIMEZONE_COMPONENT)
                return true;
        return false;
    };
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT)
        return holdsItems(root.get());
    for (icalcomponent* p = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); p;
         p = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
        if (holdsItems(p))
            return true;
    return false;
}

std::string StampText(const struct stat& st)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "%llu:%llu:%lld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
    return sz;
}

// Deletes the item file once it is sure to be the one read; "" when done, else why not.
std::string DeleteItemFile(const std::string& sPath, const struct stat& stRead)
{
    if (!IsSameFileAsRead(sPath, stRead))
        return "The task file \"" + sPath + "\" changed while the tasks were being removed; none was removed.";
    if (::unlink(sPath.c_str()) != 0)
        return "The task file \"" + sPath + "\" cannot be deleted: " + ErrnoText(errno) + "; no task was removed.";
    // The deletion lasts once the folder is on disk.
    const std::size_t nSlash = sPath.rfind('/');
    const std::string sDir = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : sPath.substr(0, nSlash);
    const int dirFd = ::open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::string();
}

}  // namespace

CICalendarFileStore::CICalendarFileStore(std::string sPath, bool bOneItem)
    : m_sPath(std::move(sPath)), m_bOneItem(bOneItem)
{}

std::string CICalendarFileStore::StampOf(const std::string& sPath)
{
    struct stat st {};
    if (::stat(sPath.c_str(), &st) != 0)
        return std::string();
    return StampText(st);
}

bool CICalendarFileStore::ListingIsCurrent()
{
    return !m_sListedStamp.empty() && StampOf(m_sPath) == m_sListedStamp;
}

std::vector<StoredTask> CICalendarFileStore::FetchTasks()
{
    m_lock.Acquire(m_sPath, "The task file \"" + m_sPath +
                                "\" is in use by another import; nothing was read from it. Try again once that "
                                "import has finished.");
    m_sListedStamp.clear();
    ParsedFile file = ParseFile(m_sPath);

    std::vector<StoredTask> tasks;
    for (std::size_t i = 0; i < file.todos.size(); ++i) {
        // A recurring task is one task of the folder: its master. The overriding instances of
        // single occurrences are not listed.
        if (!file.todos[i].bMaster)
            continue;
        StoredTask task = std::move(file.todos[i].task);
        const std::uint64_t nHash = HashOf(file.content.sText, file.blocks[i]);
        task.sLocator = MakeLocator(i, nHash);
        if (task.sEntryID.empty())
            task.sEntryID = ContentIdentity(nHash);
        tasks.push_back(std::move(task));
    }
    // The stamp of what was read, not of the file now: a change in between is a change.
    m_sListedStamp = StampText(file.content.st);
    ReportStoreWarnings(m_sPath, file.warnings);
    return tasks;
}

void CICalendarFileStore::RemoveTask(const StoredTask& task)
{
    const auto kept = RemoveTasks({task});
    if (!kept.empty())
        throw CTaskStoreError(TASKSTORE_E_FAIL, kept.front().second);
}

std::vector<std::pair<std::size_t, std::string>> CICalendarFileStore::RemoveTasks(const std::vector<StoredTask>& tasks)
{
    std::vector<std::pair<std::size_t, std::string>> kept;
    if (tasks.empty())
        return kept;
    const auto keepAll = [&](const std::string& sWhy) {
        kept.clear();
        for (std::size_t i = 0; i < tasks.size(); ++i)
            kept.emplace_back(i, sWhy);
        return kept;
    };
    ParsedFile file;
    try {
        file = ParseFile(m_sPath);
    } catch (const CTaskStoreError& e) {
        return keepAll(e.what());
    }
    const std::string& sText = file.content.sText;
    std::vector<std::uint64_t> hashes(file.blocks.size());
    std::vector<std::string> uids(file.blocks.size());
    // The blocks of each identity, masters and overriding instances apart.
    std::unordered_map<std::string, std::vector<std::size_t>> mastersOf, instancesOf;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        hashes[i] = HashOf(sText, file.blocks[i]);
        uids[i] = file.todos[i].sUid;
        if (uids[i].empty())
            uids[i] = ContentIdentity(hashes[i]);
        (file.todos[i].bMaster ? mastersOf : instancesOf)[uids[i]].push_back(i);
    }
    static const std::vector<std::size_t> kNone;
    const auto blocksOf = [](const auto& map, const std::string& sUid) -> const std::vector<std::size_t>& {
        auto it = map.find(sUid);
        return it == map.end() ? kNone : it->second;
    };

    std::vector<bool> remove(file.blocks.size(), false);
    std::vector<std::size_t> removing;  // the tasks whose block goes
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        const StoredTask& task = tasks[t];
        std::size_t nIndex = 0;
        std::uint64_t nHash = 0;
        if (!ParseLocator(task.sLocator, nIndex, nHash)) {
            kept.emplace_back(t, "The task \"" + task.sSubject + "\" was not read from the task file \"" +
                                     m_sPath + "\", so it was not removed from it.");
            continue;
        }
        // The task's master block: same identity, same bytes as when read. Of identical copies, the
        // one nearest to where it was.
        std::size_t nFound = std::string::npos;
        const std::vector<std::size_t>& masters = blocksOf(mastersOf, task.sEntryID);
        const std::size_t nMastersWithUid = masters.size();
        for (std::size_t i : masters) {
            if (remove[i] || hashes[i] != nHash)
                continue;
            const auto distance = [&](std::size_t k) { return k > nIndex ? k - nIndex : nIndex - k; };
            if (nFound == std::string::npos || distance(i) < distance(nFound))
                nFound = i;
        }
        if (nFound == std::string::npos) {
            kept.emplace_back(t, nMastersWithUid > 0
                                     ? "The task \"" + task.sSubject + "\" changed in the task file \"" + m_sPath +
                                           "\" since it was read, so it was kept there."
                                     : "The task file \"" + m_sPath + "\" no longer holds the task \"" +
                                           task.sSubject + "\"; it was not removed.");
            continue;
        }
        remove[nFound] = true;
        removing.push_back(t);
        // The series goes with its master, unless another master of that UID stays behind.
        if (nMastersWithUid == 1)
            for (std::size_t i : blocksOf(instancesOf, task.sEntryID))
                remove[i] = true;
    }
    if (removing.empty())
        return kept;

    std::string sNew;
    sNew.reserve(sText.size());
    std::size_t nCopied = 0;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        if (!remove[i])
            continue;
        sNew.append(sText, nCopied, file.blocks[i].nBegin - nCopied);
        nCopied = file.blocks[i].nEnd;
    }
    sNew.append(sText, nCopied, std::string::npos);

    // An item file left with nothing but time zones goes as a whole.
    if (m_bOneItem && !HoldsMoreThanTimeZones(sNew)) {
        if (const std::string sWhy = DeleteItemFile(m_sPath, file.content.st); !sWhy.empty()) {
            for (std::size_t t : removing)
                kept.emplace_back(t, sWhy);
            std::sort(kept.begin(), kept.end());
        }
        return kept;
    }
    bool bChanged = false;
    DWORD nError = 0;
    const platform::ReplaceCheck unchanged = [&](const std::string& sTarget) -> DWORD {
        bChanged = !IsSameFileAsRead(sTarget, file.content.st);
        return bChanged ? platform::ERROR_SHARING_VIOLATION : 0;
    };
    if (!platform::CFile::ReplaceContent(m_sPath.c_str(), sNew.data(), sNew.size(), unchanged, &nError)) {
        const std::string sWhy =
            bChanged
                ? "The task file \"" + m_sPath + "\" changed while the tasks were being removed; none was removed."
                : "The task file \"" + m_sPath + "\" cannot be rewritten: " + ReplaceErrorText(nError) +
                      "; no task was removed.";
        for (std::size_t t : removing)
            kept.emplace_back(t, sWhy);
        std::sort(kept.begin(), kept.end());
    }
    return kept;
}

}  // namespace outlookserver
