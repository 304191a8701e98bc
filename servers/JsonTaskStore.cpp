#include "JsonTaskStore.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CivilDate.h"
#include "MemoryTaskStore.h"

namespace outlookserver {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& sPath, const std::string& sWhat)
{
    throw CTaskStoreError(TASKSTORE_E_FAIL, sPath + ": " + sWhat);
}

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

json Load(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    if (!in)
        Fail(sPath, "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("tasks") || !doc["tasks"].is_array())
        Fail(sPath, "is not a task folder (a JSON object with a \"tasks\" array)");
    return doc;
}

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

}  // namespace

std::vector<StoredTask> CJsonTaskStore::FetchTasks()
{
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

void CJsonTaskStore::RemoveTask(const StoredTask& task)
{
    json doc = Load(m_sPath);
    json& tasks = doc["tasks"];
    bool bFound = false;
    for (auto it = tasks.begin(); it != tasks.end(); ++it)
        if (it->is_object() && it->value("entryId", json()) == json(task.sEntryID)) {
            tasks.erase(it);
            bFound = true;
            break;
        }
    if (!bFound)
        throw CTaskStoreError(TASKSTORE_E_NOTFOUND,
                              "The task \"" + task.sSubject + "\" is no longer in the folder.");
    std::string sTemp = m_sPath + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(sTemp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        out.close();
        if (!out) {
            std::remove(sTemp.c_str());
            Fail(m_sPath, "cannot be written");
        }
    }
    if (std::rename(sTemp.c_str(), m_sPath.c_str()) != 0) {
        std::remove(sTemp.c_str());
        Fail(m_sPath, "cannot be replaced");
    }
}

}  // namespace outlookserver
