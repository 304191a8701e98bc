/*
 * Answers the tasks of a JSON folder file and removes tasks from it by rewriting the file.
 * FetchTasks takes the lock, loads the document and turns each item into a StoredTask. RemoveTasks
 * later loads the file afresh, compares each given task with its present state and writes the
 * document back without those that still match. Load also hands out the file's state at reading,
 * which is checked again just when the file is to be replaced. Errors in reading throw
 * CTaskStoreError, whereas RemoveTasks reports them per task.
 */
#include "JsonTaskStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "CivilDate.h"
#include "File.h"
#include "MemoryTaskStore.h"
#include "SourceFileLock.h"

namespace outlookserver {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& sPath, const std::string& sWhat)
{
    throw CTaskStoreError(TASKSTORE_E_FAIL, sPath + ": " + sWhat);
}

// Gives an automation date: numbers pass unchanged, and text is converted from days since 1970
// plus a fraction. 1970-01-02T06:00:00 becomes 1 + 25569 + 0.25 = 25570.25.
double ParseDate(const std::string& sPath, const std::string& sField, const json& value)
{
    if (value.is_null())
        return OUTLOOK_DATE_NONE;
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        Fail(sPath, sField + ": a date is text or a number");
    std::string s = value.get<std::string>();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // Catches a character behind the seconds: sscanf then returns 7, which the check below
    // refuses. A date alone gives 3 and must be 10 characters long.
    char cTail = 0;
    int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &cTail);
    if (!(n == 3 && s.size() == 10) && n != 6)
        Fail(sPath, sField + ": \"" + s + "\" is not YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 ||
        sec < 0)
        Fail(sPath, sField + ": \"" + s + "\" is no valid date");
    // Day 0 of automation dates is 30 December 1899.
    const auto nDay = platform::DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + 25569;
    return static_cast<double>(nDay) + (h * 3600 + mi * 60 + sec) / 86400.0;
}

json Load(const std::string& sPath, struct stat* pStRead = nullptr)
{
#ifdef _WIN32
    // The runtime's descriptors: binary, not inherited.
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
#else
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0)
        Fail(sPath, "cannot be read");
    std::string sText;
    struct stat st {};
    // Taken from the open descriptor, so the state belongs to the file being read even if another
    // one takes over the path meanwhile.
    bool bRead = ::fstat(fd, &st) == 0;
    char buffer[65536];
    for (ssize_t n; bRead && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        // An interrupted read (EINTR) falls through both branches and is tried again; any other
        // error ends the loop.
        if (n < 0 && errno != EINTR)
            bRead = false;
        else if (n > 0)
            sText.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!bRead)
        Fail(sPath, "cannot be read");
    // The rewrite replaces the file only while it still is the one read here.
    if (pStRead)
        *pStRead = st;
    json doc = json::parse(sText, nullptr, false);
    // Parsing without exceptions gives a discarded value on malformed text. The order matters:
    // "tasks" may be looked up only once the document is known to be an object that contains it.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("tasks") || !doc["tasks"].is_array())
        Fail(sPath, "is not a task folder (a JSON object with a \"tasks\" array)");
    return doc;
}

// Checks the type of each known member and throws at the first bad one, naming its place, for
// instance tasks[2].dueDate. Missing members keep their defaults and unknown ones are ignored.
StoredTask ParseTask(const std::string& sPath, const json& item, size_t nIndex)
{
    std::string sWhere = "tasks[" + std::to_string(nIndex) + "]";
    if (!item.is_object())
        Fail(sPath, sWhere + ": a task is an object");
    StoredTask task;
    auto text = [&](const char* szName, std::string& s) {
        if (auto it = item.find(szName); it != item.end()) {
            if (!it->is_string())
                Fail(sPath, sWhere + "." + szName + ": must be text");
            s = it->get<std::string>();
        }
    };
    text("entryId", task.sEntryID);
    text("subject", task.sSubject);
    text("body", task.sBody);
    text("categories", task.sCategories);
    text("owner", task.sOwner);
    text("delegator", task.sDelegator);
    if (task.sEntryID.empty())
        Fail(sPath, sWhere + ".entryId: every task needs one");
    if (auto it = item.find("importance"); it != item.end()) {
        // 1.0 is refused, because the library holds it as a floating-point number.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 2)
            Fail(sPath, sWhere + ".importance: must be 0, 1 or 2");
        task.nImportance = it->get<std::int32_t>();
    }
    if (auto it = item.find("complete"); it != item.end()) {
        if (!it->is_boolean())
            Fail(sPath, sWhere + ".complete: must be true or false");
        task.bComplete = it->get<bool>();
    }
    auto date = [&](const char* szName, double& d) {
        if (auto it = item.find(szName); it != item.end())
            d = ParseDate(sPath, sWhere + "." + szName, *it);
    };
    date("dateCompleted", task.dDateCompleted);
    date("dueDate", task.dDueDate);
    date("startDate", task.dStartDate);
    date("creationTime", task.dCreationTime);
    date("lastModificationTime", task.dLastModificationTime);
    task.sLocator = task.sEntryID;
    return task;
}

// The same state of one task: every field the folder answers.
bool SameTask(const StoredTask& a, const StoredTask& b)
{
    // Dates are compared exactly; this works because the same text converts to the same double at
    // each reading.
    return a.sSubject == b.sSubject && a.sBody == b.sBody && a.sCategories == b.sCategories &&
           a.sEntryID == b.sEntryID && a.sOwner == b.sOwner && a.sDelegator == b.sDelegator &&
           a.nImportance == b.nImportance && a.bComplete == b.bComplete && a.dDateCompleted == b.dDateCompleted &&
           a.dDueDate == b.dDueDate && a.dStartDate == b.dStartDate && a.dCreationTime == b.dCreationTime &&
           a.dLastModificationTime == b.dLastModificationTime;
}

}  // namespace

// Gives all tasks or throws: one bad item fails the whole folder. IDs must be unique because
// RemoveTasks finds a task by nothing else.
std::vector<StoredTask> CJsonTaskStore::FetchTasks()
{
    m_lock.Acquire(m_sPath, m_sPath + ": is in use by another import; nothing was read from it. Try again once that "
                                      "import has finished.");
    json doc = Load(m_sPath);
    std::vector<StoredTask> tasks;
    std::set<std::string> ids;
    for (size_t i = 0; i < doc["tasks"].size(); ++i) {
        tasks.push_back(ParseTask(m_sPath, doc["tasks"][i], i));
        if (!ids.insert(tasks.back().sEntryID).second)
            Fail(m_sPath,
                 "tasks[" + std::to_string(i) + "].entryId: \"" + tasks.back().sEntryID + "\" is not unique");
    }
    return tasks;
}

// Runs as a batch of one, so at most one entry comes back, and its text becomes the message.
void CJsonTaskStore::RemoveTask(const StoredTask& task)
{
    const auto kept = RemoveTasks({task});
    if (!kept.empty())
        throw CTaskStoreError(TASKSTORE_E_NOTFOUND, kept.front().second);
}

// Returns the tasks that were not removed, as pairs of index in the given list and reason, sorted
// by index; an empty result means that all are gone. A file that cannot be loaded keeps every task
// with the same reason.
std::vector<std::pair<std::size_t, std::string>> CJsonTaskStore::RemoveTasks(const std::vector<StoredTask>& tasks)
{
    std::vector<std::pair<std::size_t, std::string>> kept;
    if (tasks.empty())
        return kept;
    struct stat stRead {};
    json doc;
    try {
        doc = Load(m_sPath, &stRead);
    } catch (const CTaskStoreError& e) {
        for (std::size_t i = 0; i < tasks.size(); ++i)
            kept.emplace_back(i, e.what());
        return kept;
    }
    json& items = doc["tasks"];
    // Each task is found by its EntryID and must still be the state that was read.
    std::map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].is_object())
            if (auto it = items[i].find("entryId"); it != items[i].end() && it->is_string())
                positions.emplace(it->get<std::string>(), i);
    std::vector<bool> remove(items.size(), false);
    std::vector<std::size_t> removing;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        auto it = positions.find(tasks[t].sEntryID);
        // The second test catches a task given twice: its first entry has already claimed the
        // item.
        if (it == positions.end() || remove[it->second]) {
            kept.emplace_back(t, "The task \"" + tasks[t].sSubject + "\" is no longer in the folder.");
            continue;
        }
        // Stays false when the item no longer parses, so a damaged task counts as changed and is
        // kept.
        bool bSame = false;
        try {
            bSame = SameTask(ParseTask(m_sPath, items[it->second], it->second), tasks[t]);
        } catch (const CTaskStoreError&) {
        }
        if (!bSame) {
            kept.emplace_back(t, "The task \"" + tasks[t].sSubject + "\" changed in " + m_sPath +
                                     " since it was read, so it was kept there.");
            continue;
        }
        remove[it->second] = true;
        removing.push_back(t);
    }
    if (removing.empty())
        return kept;
    json rest = json::array();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!remove[i])
            rest.push_back(std::move(items[i]));
    // items refers into doc, so this puts the shortened list into the document. Everything else in
    // it, unknown members included, is written back, though laid out anew by dump with names in
    // sorted order.
    items = std::move(rest);
    const std::string sText = doc.dump(2) + "\n";

    bool bChanged = false;
    DWORD nError = 0;
    // Passed to ReplaceContent to refuse the replacement if the file is no longer the one loaded
    // above. bChanged records that cause, so that the message can tell it from a failed write.
    const platform::ReplaceCheck unchanged = [&](const std::string& sTarget) -> DWORD {
        bChanged = !IsSameFileAsRead(sTarget, stRead);
        return bChanged ? platform::ERROR_SHARING_VIOLATION : 0;
    };
    if (!platform::CFile::ReplaceContent(m_sPath.c_str(), sText.data(), sText.size(), unchanged, &nError)) {
        const std::string sWhy =
            bChanged ? m_sPath + ": changed while the tasks were being removed; none was removed."
                     : m_sPath + ": cannot be rewritten: " + ReplaceErrorText(nError) + "; no task was removed.";
        // Nothing was written, so the tasks marked for removal are kept as well. They are appended
        // behind earlier entries, hence the sort.
        for (std::size_t t : removing)
            kept.emplace_back(t, sWhy);
        std::sort(kept.begin(), kept.end());
    }
    return kept;
}

}  // namespace outlookserver
