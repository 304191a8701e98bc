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

#include "AsciiText.h"
#include "IcalTaskMapper.h"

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

// The whole file, refused unless it is a regular file within the size limit.
FileContent ReadWholeFile(const std::string& sPath)
{
    // Non-blocking, so that a FIFO given as the path cannot hang the open.
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        Fail(sPath, "cannot be opened: " + ErrnoText(errno) + ".");
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    FileContent content;
    if (::fstat(fd, &content.st) != 0)
        Fail(sPath, "cannot be read: " + ErrnoText(errno) + ".");
    if (!S_ISREG(content.st.st_mode))
        Fail(sPath, "is not a regular file.");
    if (static_cast<std::uint64_t>(content.st.st_size) > CICalendarFileStore::MAX_FILE_SIZE)
        Fail(sPath, "is larger than " + std::to_string(CICalendarFileStore::MAX_FILE_SIZE >> 20) + " MiB.");
    content.sText.resize(static_cast<std::size_t>(content.st.st_size));
    std::size_t nRead = 0;
    for (;;) {
        if (nRead == content.sText.size()) {
            // The file may have grown since fstat; read on, within the limit.
            if (content.sText.size() >= CICalendarFileStore::MAX_FILE_SIZE + 1)
                Fail(sPath, "is larger than " + std::to_string(CICalendarFileStore::MAX_FILE_SIZE >> 20) + " MiB.");
            content.sText.resize(std::min(content.sText.size() + 65536, CICalendarFileStore::MAX_FILE_SIZE + 1));
        }
        const ssize_t n = ::read(fd, content.sText.data() + nRead, content.sText.size() - nRead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(sPath, "cannot be read: " + ErrnoText(errno) + ".");
        }
        if (n == 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    content.sText.resize(nRead);
    return content;
}

// One VTODO directly inside a VCALENDAR, as bytes of the file: from the start of its BEGIN line
// to the end of its END line, line ending included.
struct RawBlock {
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
};

std::string Upper(std::string_view s) { return platform::ToUpperAscii(std::string(s)); }

std::string Trim(std::string_view s) { return std::string(platform::TrimAscii(s, " \t")); }

std::size_t BomLength(const std::string& sText) { return sText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// Checks the file's line structure (content lines, matching BEGIN and END) and finds its VTODO
// blocks. Lines are unfolded for reading only; the offsets are those of the raw bytes.
std::vector<RawBlock> ScanBlocks(const std::string& sPath, const std::string& sText)
{
    std::vector<RawBlock> blocks;
    std::vector<std::string> stack;
    RawBlock current;
    std::size_t nPos = BomLength(sText);
    std::size_t nLineNo = 0;
    const auto physicalLine = [&](std::size_t nFrom, std::string& sContent) {
        std::size_t nEol = sText.find('\n', nFrom);
        const std::size_t nNext = nEol == std::string::npos ? sText.size() : nEol + 1;
        std::size_t nContentEnd = nEol == std::string::npos ? sText.size() : nEol;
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
        const std::string sName = Upper(sLine.substr(0, nNameEnd));
        if (sName == "BEGIN") {
            const std::string sComponent = Upper(Trim(sLine.substr(nColon + 1)));
            if (stack.empty() && sComponent != "VCALENDAR")
                Fail(sPath, "does not parse: line " + std::to_string(nFirstLineNo) + " begins a " + sComponent +
                                " outside a VCALENDAR.");
            if (sComponent == "VTODO" && stack.size() == 1)
                current.nBegin = nStart;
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
            if (sComponent == "VTODO" && stack.size() == 1) {
                current.nEnd = nPos;
                blocks.push_back(current);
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

// The parsed file: the library's tree and each VTODO beside its raw block, in the file's order.
struct ParsedFile {
    FileContent content;
    ComponentPtr root;
    std::vector<RawBlock> blocks;
    std::vector<icalcomponent*> todos;
};

void CollectTodos(icalcomponent* pCalendar, std::vector<icalcomponent*>& todos)
{
    for (icalcomponent* pTodo = icalcomponent_get_first_component(pCalendar, ICAL_VTODO_COMPONENT); pTodo;
         pTodo = icalcomponent_get_next_component(pCalendar, ICAL_VTODO_COMPONENT))
        todos.push_back(pTodo);
}

ParsedFile ParseFile(const std::string& sPath)
{
    ParsedFile file;
    file.content = ReadWholeFile(sPath);
    const std::string& sText = file.content.sText;
    if (sText.find('\0') != std::string::npos)
        Fail(sPath, "does not parse: it holds a NUL byte, which text files do not.");
    file.blocks = ScanBlocks(sPath, sText);

    file.root.reset(icalparser_parse_string(sText.c_str() + BomLength(sText)));
    if (!file.root)
        Fail(sPath, "does not parse as iCalendar.");
    const icalcomponent_kind kind = icalcomponent_isa(file.root.get());
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        CollectTodos(file.root.get(), file.todos);
    } else if (kind == ICAL_XROOT_COMPONENT) {
        // Several VCALENDAR objects in one file.
        for (icalcomponent* pCalendar = icalcomponent_get_first_component(file.root.get(), ICAL_VCALENDAR_COMPONENT);
             pCalendar; pCalendar = icalcomponent_get_next_component(file.root.get(), ICAL_VCALENDAR_COMPONENT))
            CollectTodos(pCalendar, file.todos);
    } else {
        Fail(sPath, "does not parse: it holds no VCALENDAR.");
    }
    if (file.todos.size() != file.blocks.size())
        Fail(sPath, "does not parse: its VTODO components cannot be told apart.");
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

std::string DirectoryOf(const std::string& sPath)
{
    const std::size_t nSlash = sPath.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : sPath.substr(0, nSlash);
}

// Writes sText over the file through a temporary in the same folder (so the rename is atomic),
// with the file's permission bits, after making sure the file did not change since it was read.
void ReplaceFile(const std::string& sPath, const struct stat& stRead, const std::string& sText)
{
    // A symbolic link stays a link: its target is what gets replaced.
    std::string sTarget = sPath;
    if (char* szReal = ::realpath(sPath.c_str(), nullptr)) {
        sTarget = szReal;
        std::free(szReal);
    }
    const std::string sDir = DirectoryOf(sTarget);
    std::string sTemp = sDir + "/." + sTarget.substr(sTarget.rfind('/') + 1) + ".XXXXXX";
    const int fd = ::mkostemp(sTemp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(sPath, "cannot be rewritten: no temporary file in its folder: " + ErrnoText(errno) + ".");
    const auto failWith = [&](const std::string& sReason) {
        const int nErr = errno;
        ::close(fd);
        ::unlink(sTemp.c_str());
        Fail(sPath, "cannot be rewritten: " + sReason + (nErr ? ": " + ErrnoText(nErr) : "") + ".");
    };
    std::size_t nDone = 0;
    while (nDone < sText.size()) {
        const ssize_t n = ::write(fd, sText.data() + nDone, sText.size() - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith("writing the temporary file failed");
        }
        nDone += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, stRead.st_mode & 07777) != 0)
        failWith("the file's permissions cannot be kept");
    if (::fsync(fd) != 0)
        failWith("writing the temporary file failed");
    struct stat stNow {};
    if (::stat(sTarget.c_str(), &stNow) != 0 || stNow.st_ino != stRead.st_ino || stNow.st_dev != stRead.st_dev ||
        stNow.st_size != stRead.st_size || stNow.st_mtim.tv_sec != stRead.st_mtim.tv_sec ||
        stNow.st_mtim.tv_nsec != stRead.st_mtim.tv_nsec) {
        errno = 0;
        failWith("it changed while the task was being removed");
    }
    if (::close(fd) != 0) {
        const int nErr = errno;
        ::unlink(sTemp.c_str());
        Fail(sPath, "cannot be rewritten: " + ErrnoText(nErr) + ".");
    }
    if (::rename(sTemp.c_str(), sTarget.c_str()) != 0) {
        const int nErr = errno;
        ::unlink(sTemp.c_str());
        Fail(sPath, "cannot be rewritten: " + ErrnoText(nErr) + ".");
    }
    // The rename itself lasts once the folder is on disk.
    const int dirFd = ::open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

CICalendarFileStore::CICalendarFileStore(std::string sPath) : m_sPath(std::move(sPath)) {}

std::vector<StoredTask> CICalendarFileStore::FetchTasks()
{
    const ParsedFile file = ParseFile(m_sPath);
    std::vector<StoredTask> tasks;
    for (std::size_t i = 0; i < file.todos.size(); ++i) {
        // A recurring task is one task of the folder: its master. The overriding instances of
        // single occurrences are not listed.
        if (!IsTaskMaster(file.todos[i]))
            continue;
        StoredTask task = MapTodo(file.todos[i]);
        task.sLocator = MakeLocator(i, HashOf(file.content.sText, file.blocks[i]));
        tasks.push_back(std::move(task));
    }
    return tasks;
}

void CICalendarFileStore::RemoveTask(const StoredTask& task)
{
    std::size_t nIndex = 0;
    std::uint64_t nHash = 0;
    if (!ParseLocator(task.sLocator, nIndex, nHash))
        Fail(m_sPath, "does not hold the task \"" + task.sSubject + "\": it was not read from a file.");
    const ParsedFile file = ParseFile(m_sPath);
    const std::string& sText = file.content.sText;

    // The task's master block: same UID, same bytes as when fetched. Of identical copies, the
    // one nearest to where it was.
    std::size_t nFound = std::string::npos;
    std::size_t nMastersWithUid = 0;
    for (std::size_t i = 0; i < file.todos.size(); ++i) {
        if (!IsTaskMaster(file.todos[i]) || TodoUid(file.todos[i]) != task.sEntryID)
            continue;
        ++nMastersWithUid;
        if (HashOf(sText, file.blocks[i]) != nHash)
            continue;
        const auto distance = [&](std::size_t k) { return k > nIndex ? k - nIndex : nIndex - k; };
        if (nFound == std::string::npos || distance(i) < distance(nFound))
            nFound = i;
    }
    if (nFound == std::string::npos) {
        if (nMastersWithUid > 0)
            Fail(m_sPath, "was changed since the task \"" + task.sSubject +
                              "\" was read: the task changed, so it was not removed.");
        Fail(m_sPath, "no longer holds the task \"" + task.sSubject + "\"; nothing was removed.");
    }

    // The series goes with its master, unless another master of that UID stays behind.
    std::vector<bool> remove(file.blocks.size(), false);
    remove[nFound] = true;
    if (nMastersWithUid == 1) {
        for (std::size_t i = 0; i < file.todos.size(); ++i)
            if (!IsTaskMaster(file.todos[i]) && TodoUid(file.todos[i]) == task.sEntryID)
                remove[i] = true;
    }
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
    ReplaceFile(m_sPath, file.content.st, sNew);
}

}  // namespace outlookserver
