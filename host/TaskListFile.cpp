/*
 * Turns JSON text into tasks in a CHostTaskTree and turns such a tree back into JSON text. On the
 * way in, LoadTaskListFile reads the bytes and ReadTaskList checks the nesting, parses, and hands
 * the parsed document to a CTaskListReader, which collects the given ids first and then adds the
 * tasks from parent to child. On the way out, WriteTaskList builds the document through the
 * recursive TaskToJson, and SaveTaskListFile passes the finished text on for writing. Bad input is
 * reported by exception, and tasks added before the bad place stay in the tree, so a caller must
 * not use the tree after a failed read.
 */
#include "TaskListFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CodePage.h"
#include "HostError.h"
#include "IsoDate.h"
#include "Progress.h"
#include "ReplacingFile.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Held in 64 bits because Integer and Date compare 64-bit values against them; the largest
// unsigned 32-bit number would not fit in a signed 32-bit one.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

// The place of a byte as an editor shows it: lines from 1, columns from 1 in characters (a
// UTF-8 continuation byte starts no column of its own).
std::string LineColumn(std::string_view sText, std::size_t nOffset)
{
    std::size_t nLine = 1, nColumn = 1;
    for (std::size_t i = 0; i < nOffset && i < sText.size(); ++i) {
        auto c = static_cast<unsigned char>(sText[i]);
        if (c == '\n') {
            ++nLine;
            nColumn = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++nColumn;
        }
    }
    return "line " + std::to_string(nLine) + ", column " + std::to_string(nColumn);
}

// The parser and the walks below recurse per level: refuse deep nesting before parsing.
void CheckDepth(std::string_view sText, const std::string& sFile)
{
    // Counts only brackets outside strings, since a title may hold any number of them. It does not
    // check that brackets match; the parser does that afterwards.
    int nDepth = 0;
    bool bInString = false;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        char c = sText[i];
        if (bInString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                bInString = false;
        } else if (c == '"') {
            bInString = true;
        } else if (c == '[' || c == '{') {
            // The document object is level 1, the "tasks" array 2 and a top-level task 3. A task
            // at level n therefore sits at 2n + 1 and an object inside it, such as "timeEstimate",
            // at 2n + 2, which is exactly the limit when n is MAX_DEPTH.
            if (++nDepth > TASKLIST_MAX_JSON_DEPTH)
                throw CTaskListError(sFile, LineColumn(sText, i),
                                     "nested deeper than " + std::to_string(TASKLIST_MAX_JSON_DEPTH) + " levels");
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take this below zero. That does no harm, because the
            // parser stops at that bracket and reports it.
            --nDepth;
        }
    }
}

// Serves one document: the reserved ids, the next free id and the lost-characters flag build up
// during a single ReadDocument call and are not reset.
class CTaskListReader {
public:
    // Keeps references to both arguments, so the file name and the tree must outlive the reader.
    CTaskListReader(const std::string& sFile, CHostTaskTree& tree) : m_sFile(sFile), m_tree(tree) {}

    // Makes two passes: the first takes the ids, the second fills the tree. Neither key is
    // required, so "{}" is accepted and adds no task.
    void ReadDocument(const json& doc)
    {
        if (!doc.is_object())
            Fail("", "must be an object with \"projectName\" and \"tasks\"");
        // A "tasks" value that is no array is passed over here, because ReadTasks reports it in
        // the second pass.
        if (auto it = doc.find("tasks"); it != doc.end() && it->is_array())
            ReserveIDs(*it, "tasks");
        for (const auto& [sKey, value] : doc.items()) {
            if (sKey == "projectName")
                m_tree.SetProjectNameText(Text(value, sKey));
            else if (sKey == "tasks")
                ReadTasks(value, sKey, 0);
            else
                Fail(sKey, "unknown field");
        }
    }

    // Covers the texts converted so far, so it is complete only once ReadDocument has returned.
    bool LostCharacters() const { return m_bLostCharacters; }

private:
    // Marked as not returning so that callers can go on without a return or a value of their own
    // after it; Color relies on this for nDigit.
    [[noreturn]] void Fail(const std::string& sPlace, const std::string& sWhat) const
    {
        throw CTaskListError(m_sFile, sPlace, sWhat);
    }

    // Ids given in the file are taken first, so that a task without one never takes a later
    // task's id.
    void ReserveIDs(const json& tasks, const std::string& sPath)
    {
        // Goes through the whole tree of tasks before the first one is added. The path grows along
        // the way, for example to "tasks[0].subtasks[1].id", so that an error names the exact
        // place.
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const json& task = tasks[i];
            // Not reported here: ReadTask fails on the same element with a message about the
            // missing object.
            if (!task.is_object())
                continue;
            std::string sTaskPath = sPath + "[" + std::to_string(i) + "]";
            if (auto it = task.find("id"); it != task.end()) {
                // The range starts at 1, so a file cannot give a task the id 0.
                auto nID = static_cast<std::uint32_t>(Integer(*it, sTaskPath + ".id", 1, kUInt32Max));
                // One set serves all levels, so two tasks with the same id are found even when
                // they have different parents.
                if (!m_reserved.insert(nID).second)
                    Fail(sTaskPath + ".id", "id " + std::to_string(nID) + " is used by another task");
            }
            if (auto it = task.find("subtasks"); it != task.end() && it->is_array())
                ReserveIDs(*it, sTaskPath + ".subtasks");
        }
    }

    std::uint32_t FreeID()
    {
        // With ids 1, 2 and 4 reserved, the first call returns 3 and the next one 5. The counter
        // only moves on, so ids already ruled out are not tried again, and ids the tree already
        // holds are passed over too.
        while (m_reserved.count(m_nNextFree) || m_tree.IsIDInUse(m_nNextFree))
            ++m_nNextFree;
        return m_nNextFree++;
    }

    // hParent is 0 for the top-level tasks. Tasks are added in array order.
    void ReadTasks(const json& tasks, const std::string& sPath, TaskHandle hParent)
    {
        if (!tasks.is_array())
            Fail(sPath, "must be an array of tasks");
        for (std::size_t i = 0; i < tasks.size(); ++i)
            ReadTask(tasks[i], sPath + "[" + std::to_string(i) + "]", hParent);
    }

    // Works in three steps: title and id, which AddTask needs; then the remaining fields, written
    // straight into the new task; then the subtasks. Fields that are absent keep the values the
    // new task came with.
    void ReadTask(const json& task, const std::string& sPath, TaskHandle hParent)
    {
        if (!task.is_object())
            Fail(sPath, "must be an object (a task)");
        std::string sTitle;
        std::uint32_t nID = 0;
        if (auto it = task.find("title"); it != task.end())
            sTitle = Text(*it, sPath + ".title");
        // ReserveIDs has already checked this id for range and duplicates, so the conversion here
        // cannot fail for an id it visited.
        if (auto it = task.find("id"); it != task.end())
            nID = static_cast<std::uint32_t>(Integer(*it, sPath + ".id", 1, kUInt32Max));
        else
            nID = FreeID();
        TaskHandle hTask = m_tree.AddTask(sTitle, hParent, nID);
        // A null handle is the tree's refusal to add the task, and it must be caught before Find's
        // result is dereferenced below.
        if (!hTask)
            Fail(sPath, "tasks nested deeper than " + std::to_string(CHostTaskTree::MAX_DEPTH) + " levels");
        ProgressTaskRead();
        CHostTask& t = *m_tree.Find(hTask);

        // Each key is handled on its own, so the order of the keys does not matter. A new field
        // needs a branch here and a matching line in TaskToJson, or it will be refused on reading
        // or dropped on writing.
        for (const auto& [sKey, value] : task.items()) {
            std::string sPlace = sPath + "." + sKey;
            // Both were used for AddTask above; without this line they would end up as unknown
            // fields.
            if (sKey == "title" || sKey == "id")
                continue;
            if (sKey == "comments")
                t.sComments = Text(value, sPlace);
            else if (sKey == "status")
                t.sStatus = Text(value, sPlace);
            else if (sKey == "fileReference")
                t.sFileReference = Text(value, sPlace);
            else if (sKey == "color")
                t.color = Color(value, sPlace);
            else if (sKey == "priority")
                t.nPriority = static_cast<int>(Integer(value, sPlace, -128, 127));
            else if (sKey == "percentDone")
                t.nPercentDone = static_cast<int>(Integer(value, sPlace, 0, 100));
            else if (sKey == "timeEstimate")
                Time(value, sPlace, t.dTimeEstimate, t.nTimeEstimateUnits);
            else if (sKey == "timeSpent")
                Time(value, sPlace, t.dTimeSpent, t.nTimeSpentUnits);
            else if (sKey == "lastModified")
                t.tLastModified = Date(value, sPlace);
            else if (sKey == "doneDate")
                t.tDoneDate = Date(value, sPlace);
            else if (sKey == "startDate")
                t.tStartDate = Date(value, sPlace);
            else if (sKey == "dueDate")
                t.tDueDate = Date(value, sPlace);
            else if (sKey == "creationDate")
                t.tCreationDate = Date(value, sPlace);
            else if (sKey == "position")
                t.nPosition = static_cast<int>(Integer(value, sPlace, kInt32Min, kInt32Max));
            else if (sKey == "flagged")
                t.bFlagged = Boolean(value, sPlace);
            else if (sKey == "createdBy")
                t.sCreatedBy = Text(value, sPlace);
            else if (sKey == "allocatedTo")
                t.allocatedTo = People(value, sPlace);
            else if (sKey == "allocatedBy")
                t.sAllocatedBy = Text(value, sPlace);
            else if (sKey == "category")
                t.sCategory = Text(value, sPlace);
            else if (sKey == "risk")
                t.nRisk = static_cast<int>(Integer(value, sPlace, kInt32Min, kInt32Max));
            else if (sKey == "externalId")
                t.sExternalID = Text(value, sPlace);
            else if (sKey == "cost")
                t.dCost = Number(value, sPlace);
            else if (sKey == "dependency")
                t.sDependency = Text(value, sPlace);
            else if (sKey == "recurrence")
                Recurrence(value, sPlace, t);
            else if (sKey == "version")
                t.sVersion = Text(value, sPlace);
            else if (sKey == "attributes")
                t.attributes = Attributes(value, sPlace);
            else if (sKey == "subtasks")
                continue;
            else
                Fail(sPlace, "unknown field");
        }
        // Children last: the reference into the tree above does not survive their creation.
        if (auto it = task.find("subtasks"); it != task.end())
            ReadTasks(*it, sPath + ".subtasks", hTask);
    }

    // All texts of the document pass through here, attribute names included, so the check for
    // U+0000 and the conversion apply to them alike.
    std::string Text(const json& value, const std::string& sPlace)
    {
        if (!value.is_string())
            Fail(sPlace, "must be a string");
        const std::string& sUtf8 = value.get_ref<const std::string&>();
        if (sUtf8.find('\0') != std::string::npos)
            Fail(sPlace, "must not contain the character U+0000");
        bool bUsedDefault = false;
        std::string sAnsi = platform::Utf8ToAnsi(sUtf8, &bUsedDefault);
        // Combined with "or", so that a later text that converts fully does not clear the flag.
        m_bLostCharacters |= bUsedDefault;
        return sAnsi;
    }

    // Takes whole numbers only: 5 passes, while 5.0 and "5" are refused. The parser stores a
    // number without a minus sign as unsigned and one with it as signed, hence the two branches.
    // nMax must not be negative, because it is cast to unsigned below.
    std::int64_t Integer(const json& value, const std::string& sPlace, std::int64_t nMin, std::int64_t nMax)
    {
        std::string sRange = "must be a whole number from " + std::to_string(nMin) + " to " + std::to_string(nMax);
        if (value.is_number_unsigned()) {
            auto n = value.get<std::uint64_t>();
            // The upper bound is compared as unsigned before the cast. Otherwise
            // 18446744073709551615 would turn into -1 and pass where negative numbers are allowed.
            if (n > static_cast<std::uint64_t>(nMax) || static_cast<std::int64_t>(n) < nMin)
                Fail(sPlace, sRange);
            return static_cast<std::int64_t>(n);
        }
        if (!value.is_number_integer())
            Fail(sPlace, sRange);
        auto n = value.get<std::int64_t>();
        if (n < nMin || n > nMax)
            Fail(sPlace, sRange);
        return n;
    }

    double Number(const json& value, const std::string& sPlace)
    {
        // Whole numbers are accepted as well, so 3 is read as 3.0.
        if (!value.is_number() || !std::isfinite(value.get<double>()))
            Fail(sPlace, "must be a finite number");
        return value.get<double>();
    }

    bool Boolean(const json& value, const std::string& sPlace)
    {
        if (!value.is_boolean())
            Fail(sPlace, "must be true or false");
        return value.get<bool>();
    }

    // Takes either a number of seconds or a text, and uses one message for every failure so that
    // the user sees both accepted forms.
    time32_t Date(const json& value, const std::string& sPlace)
    {
        const char* szForm = "must be an ISO 8601 date such as \"2009-02-02T00:00:00+01:00\" or whole "
                             "seconds since 1970, within 1901-12-13 to 2038-01-19";
        if (value.is_number_integer() || value.is_number_unsigned()) {
            // Has to come before the signed read below, where a number of 2^63 or more would turn
            // negative. 2147483648 is one above the limit and is refused here.
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kInt32Max))
                Fail(sPlace, szForm);
            auto n = value.get<std::int64_t>();
            if (n < kInt32Min || n > kInt32Max)
                Fail(sPlace, szForm);
            return static_cast<time32_t>(n);
        }
        if (!value.is_string())
            Fail(sPlace, szForm);
        // No value means that the text could not be read as a date.
        std::optional<time32_t> t = ParseIsoDateTime(value.get_ref<const std::string&>());
        if (!t)
            Fail(sPlace, szForm);
        return *t;
    }

    // Null gives no colour, which differs from "#000000": black is a colour whose value happens to
    // be 0.
    std::optional<COLORREF> Color(const json& value, const std::string& sPlace)
    {
        if (value.is_null())
            return std::nullopt;
        const char* szForm = "must be a colour \"#rrggbb\" or null";
        if (!value.is_string())
            Fail(sPlace, szForm);
        const std::string& s = value.get_ref<const std::string&>();
        // With the length fixed at 7, the loop below takes exactly six digits, so the result fits
        // in 24 bits.
        if (s.size() != 7 || s[0] != '#')
            Fail(sPlace, szForm);
        // Gathers the digits as 0xRRGGBB, then swaps red and blue. "#FF8000" becomes 0xFF8000 and
        // is returned as 0x0080FF.
        COLORREF rgb = 0;
        for (std::size_t i = 1; i < 7; ++i) {
            char c = s[i];
            unsigned nDigit;
            if (c >= '0' && c <= '9')
                nDigit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                nDigit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                nDigit = static_cast<unsigned>(c - 'A' + 10);
            else
                Fail(sPlace, szForm);
            rgb = (rgb << 4) | nDigit;
        }
        // #rrggbb to a COLORREF, red in the low byte.
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

    // Writes straight into the caller's two variables. A key that is left out leaves its variable
    // unchanged, so {"units": 2} alone is accepted.
    void Time(const json& value, const std::string& sPlace, double& dAmount, int& nUnits)
    {
        if (!value.is_object())
            Fail(sPlace, "must be an object with \"amount\" and \"units\"");
        for (const auto& [sKey, item] : value.items()) {
            if (sKey == "amount")
                dAmount = Number(item, sPlace + ".amount");
            else if (sKey == "units")
                nUnits = static_cast<int>(Integer(item, sPlace + ".units", kInt32Min, kInt32Max));
            else
                Fail(sPlace + "." + sKey, "unknown field");
        }
    }

    // As with Time, the four parts are optional and a missing one keeps its present value. The two
    // specifics are unsigned and take the full 32-bit range, while the regularity is signed.
    void Recurrence(const json& value, const std::string& sPlace, CHostTask& t)
    {
        if (!value.is_object())
            Fail(sPlace, "must be an object with \"regularity\", \"specific1\", \"specific2\" and "
                         "\"recalcFromDue\"");
        for (const auto& [sKey, item] : value.items()) {
            std::string sItemPlace = sPlace + "." + sKey;
            if (sKey == "regularity")
                t.nRegularity = static_cast<int>(Integer(item, sItemPlace, kInt32Min, kInt32Max));
            else if (sKey == "specific1")
                t.dwSpecific1 = static_cast<DWORD>(Integer(item, sItemPlace, 0, kUInt32Max));
            else if (sKey == "specific2")
                t.dwSpecific2 = static_cast<DWORD>(Integer(item, sItemPlace, 0, kUInt32Max));
            else if (sKey == "recalcFromDue")
                t.bRecalcFromDue = Boolean(item, sItemPlace);
            else
                Fail(sItemPlace, "unknown field");
        }
    }

    std::vector<std::string> People(const json& value, const std::string& sPlace)
    {
        if (!value.is_array())
            Fail(sPlace, "must be an array of names");
        // Checked before any name is converted, so an oversized list costs no conversions.
        if (value.size() > CHostTaskTree::MAX_ALLOCATED_TO)
            Fail(sPlace, "at most " + std::to_string(CHostTaskTree::MAX_ALLOCATED_TO) + " people");
        std::vector<std::string> people;
        for (std::size_t i = 0; i < value.size(); ++i)
            people.push_back(Text(value[i], sPlace + "[" + std::to_string(i) + "]"));
        return people;
    }

    std::map<std::string, std::string> Attributes(const json& value, const std::string& sPlace)
    {
        if (!value.is_object())
            Fail(sPlace, "must be an object of named texts");
        std::map<std::string, std::string> attributes;
        for (const auto& [sKey, item] : value.items()) {
            std::string sItemPlace = sPlace + "." + sKey;
            // Storing either of these two names would create a second source for a value that
            // comes from another field, and the two could then disagree.
            if (sKey == CHostTaskTree::ATTRIB_TEXTWEBCOLOR)
                Fail(sItemPlace, "is derived from \"color\" and cannot be stored");
            if (sKey == CHostTaskTree::ATTRIB_DEPENDS)
                Fail(sItemPlace, "is derived from \"dependency\" and cannot be stored");
            // The key is wrapped in a json value so that it goes through the same check and
            // conversion as any other text.
            std::string sName = Text(json(sKey), sItemPlace);
            // Different UTF-8 names may become the same name in the ANSI code page; the one
            // visited later then replaces the earlier one.
            attributes[sName] = Text(item, sItemPlace);
        }
        return attributes;
    }

    const std::string& m_sFile;
    CHostTaskTree& m_tree;
    // The ids given in the document, filled by ReserveIDs before FreeID is first called.
    std::set<std::uint32_t> m_reserved;
    // Starts at 1 because 0 is not accepted as an id in a file either.
    std::uint32_t m_nNextFree = 1;
    bool m_bLostCharacters = false;
};

std::string Utf8(const std::string& sAnsi) { return platform::AnsiToUtf8(sAnsi); }

// Builds the object for one task and, by recursion, for everything below it. The handle must
// belong to a task in the tree, since Find's result is used unchecked. Keys appear in the order in
// which they are set here, so moving a line changes the layout of saved files.
ordered_json TaskToJson(const CHostTaskTree& tree, TaskHandle hTask)
{
    const CHostTask& t = *tree.Find(hTask);
    ProgressTaskWritten();
    ordered_json j;
    // Title and id always; every other field only when it differs from its default.
    j["title"] = Utf8(t.sTitle);
    j["id"] = t.nID;
    auto text = [&j](const char* szKey, const std::string& s) {
        if (!s.empty())
            j[szKey] = Utf8(s);
    };
    // Zero stands for "no date", so a date of exactly 0 seconds leaves no key behind.
    auto date = [&j](const char* szKey, time32_t tDate) {
        if (tDate != 0)
            j[szKey] = FormatIsoDateTime(tDate);
    };
    text("comments", t.sComments);
    text("status", t.sStatus);
    text("fileReference", t.sFileReference);
    // Asks whether there is a colour, not whether it is nonzero, so black is written as well.
    if (t.color)
        j["color"] = CHostTaskTree::FormatWebColor(*t.color);
    if (t.nPriority != 0)
        j["priority"] = t.nPriority;
    if (t.nPercentDone != 0)
        j["percentDone"] = t.nPercentDone;
    // Either part is enough to write both: an amount of 0 with units 2 is kept, because the units
    // would otherwise be lost.
    if (t.dTimeEstimate != 0 || t.nTimeEstimateUnits != 0)
        j["timeEstimate"] = {{"amount", t.dTimeEstimate}, {"units", t.nTimeEstimateUnits}};
    if (t.dTimeSpent != 0 || t.nTimeSpentUnits != 0)
        j["timeSpent"] = {{"amount", t.dTimeSpent}, {"units", t.nTimeSpentUnits}};
    date("lastModified", t.tLastModified);
    date("doneDate", t.tDoneDate);
    date("startDate", t.tStartDate);
    date("dueDate", t.tDueDate);
    date("creationDate", t.tCreationDate);
    if (t.nPosition != 0)
        j["position"] = t.nPosition;
    if (t.bFlagged)
        j["flagged"] = true;
    text("createdBy", t.sCreatedBy);
    if (!t.allocatedTo.empty()) {
        ordered_json people = ordered_json::array();
        for (const std::string& s : t.allocatedTo)
            people.push_back(Utf8(s));
        j["allocatedTo"] = std::move(people);
    }
    text("allocatedBy", t.sAllocatedBy);
    text("category", t.sCategory);
    if (t.nRisk != 0)
        j["risk"] = t.nRisk;
    text("externalId", t.sExternalID);
    // Minus zero compares equal to 0, so its sign is tested separately to let it survive a save
    // and a load.
    if (t.dCost != 0 || std::signbit(t.dCost))
        j["cost"] = t.dCost;
    text("dependency", t.sDependency);
    // One part that differs from its default writes all four.
    if (t.nRegularity != 0 || t.dwSpecific1 != 0 || t.dwSpecific2 != 0 || t.bRecalcFromDue)
        j["recurrence"] = {{"regularity", t.nRegularity},
                           {"specific1", t.dwSpecific1},
                           {"specific2", t.dwSpecific2},
                           {"recalcFromDue", t.bRecalcFromDue}};
    text("version", t.sVersion);
    if (!t.attributes.empty()) {
        // Built in one go: each insertion into an ordered object searches its keys, which makes
        // a task with many attributes quadratic. A key met again (names that convert alike)
        // keeps its place and takes the later value, as an insertion would.
        std::vector<std::pair<std::string, ordered_json>> items;
        // Maps a converted name to its position in items.
        std::unordered_map<std::string, std::size_t> index;
        for (const auto& [sName, sValue] : t.attributes) {
            std::string sKey = Utf8(sName);
            // items.size() is the position the new pair will get. The key is copied into the
            // index, so sKey is still whole when it is moved into items.
            auto [it, bNew] = index.try_emplace(sKey, items.size());
            if (bNew)
                items.emplace_back(std::move(sKey), Utf8(sValue));
            else
                items[it->second].second = Utf8(sValue);
        }
        // The keys are already unique at this point, which matters because building from a range
        // does not merge equal keys.
        j["attributes"] = ordered_json(ordered_json::object_t(items.begin(), items.end()));
    }
    if (t.hFirstChild) {
        ordered_json subtasks = ordered_json::array();
        // Follows the sibling links, so subtasks are written in tree order and reading them back
        // adds them in that order.
        for (TaskHandle h = t.hFirstChild; h; h = tree.Find(h)->hNextSibling)
            subtasks.push_back(TaskToJson(tree, h));
        j["subtasks"] = std::move(subtasks);
    }
    return j;
}

}  // namespace

// The depth check, the parsing and the walk must run in this order, as each relies on the one
// before.
CTaskListReadInfo ReadTaskList(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree)
{
    CheckDepth(sJson, sFileName);
    json doc;
    try {
        doc = json::parse(sJson.begin(), sJson.end());
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for a double ("1E800"). Keep nlohmann's description, without its "[json.exception...]" tag.
        std::string sWhat = e.what();
        // Turns "[json.exception.parse_error.101] parse error at ..." into "parse error at ...". A
        // description without the tag is left as it is.
        if (auto nTagEnd = sWhat.find("] "); sWhat.rfind("[json.exception", 0) == 0 && nTagEnd != std::string::npos)
            sWhat.erase(0, nTagEnd + 2);
        // A syntax error knows the byte it stopped at (counted from 1): its place comes first,
        // counted in characters, and nlohmann's own place (counted in bytes) goes.
        std::string sPlace;
        // Byte 5 means offset 4 in the text. Other exceptions, such as the one for an oversized
        // number, carry no byte, and the place then stays empty.
        if (const auto* pParseError = dynamic_cast<const json::parse_error*>(&e); pParseError && pParseError->byte > 0) {
            sPlace = LineColumn(sJson, pParseError->byte - 1);
            if (auto nColon = sWhat.find(": "); sWhat.rfind("parse error at line ", 0) == 0 && nColon != std::string::npos)
                sWhat.erase(0, nColon + 2);
        }
        throw CTaskListError(sFileName, sPlace, "malformed JSON: " + sWhat);
    }
    CTaskListReader reader(sFileName, tree);
    reader.ReadDocument(doc);
    return CTaskListReadInfo{reader.LostCharacters()};
}

// Both keys are written even for an empty tree, which gives "tasks" an empty array. The text is
// indented by two spaces, and characters outside ASCII are kept as UTF-8 and not escaped.
std::string WriteTaskList(const CHostTaskTree& tree)
{
    ordered_json doc;
    doc["projectName"] = Utf8(tree.ProjectName());
    ordered_json tasks = ordered_json::array();
    for (TaskHandle h = tree.GetFirstTask(0); h; h = tree.GetNextTask(h))
        tasks.push_back(TaskToJson(tree, h));
    doc["tasks"] = std::move(tasks);
    // Bytes that are no UTF-8 (a plug-in's text under code page 65001) become U+FFFD.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

CTaskListReadInfo LoadTaskListFile(const std::string& sPath, CHostTaskTree& tree)
{
    std::error_code ec;
    // With an error code this call does not throw. A path that cannot be examined counts as no
    // folder, and opening it below then gives the error.
    if (std::filesystem::is_directory(sPath, ec))
        throw CInputError("cannot read " + sPath + ": it is a folder");
    // Binary mode keeps line ends as they are in the file, so the parser sees the exact bytes.
    std::ifstream in(sPath, std::ios::binary);
    if (!in)
        throw CInputError("cannot read " + sPath + ": " + std::strerror(errno));
    std::ostringstream ss;
    // An empty file copies nothing, which marks ss as failed but not in. The empty text goes on to
    // the parser and is reported there as malformed JSON.
    ss << in.rdbuf();
    if (in.bad())
        throw CInputError("cannot read " + sPath + ": " + std::strerror(errno));
    return ReadTaskList(ss.str(), sPath, tree);
}

void SaveTaskListFile(const CHostTaskTree& tree, const std::string& sPath)
{
    // The whole text is built before the call starts, so an exception while converting the tree
    // leaves the existing file untouched.
    WriteFileReplacing(sPath, WriteTaskList(tree));
}
