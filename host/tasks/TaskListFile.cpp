#include "TaskListFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>
#if __has_include(<simdjson.h>)
#define TASKHOST_FAST_JSON 1
#include <simdjson.h>
#endif

#include "CodePage.h"
#include "HostError.h"
#include "IdSet.h"
#include "InputFile.h"
#include "IsoDate.h"
#include "Progress.h"
#include "ReplacingFile.h"
#include "Utf8.h"

using nlohmann::json;

namespace {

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
            if (++nDepth > TASKLIST_MAX_JSON_DEPTH)
                throw CTaskListError(sFile, LineColumn(sText, i),
                                     "nested deeper than " + std::to_string(TASKLIST_MAX_JSON_DEPTH) + " levels");
        } else if (c == ']' || c == '}') {
            --nDepth;
        }
    }
}

// A parsed JSON value. The values of a document are linked through their first child and next
// sibling, so that freeing the document walks those links and allocates nothing, even while an
// out-of-memory exception unwinds.
struct CJsonValue {
    enum Kind : unsigned char { Null, Boolean, Signed, Unsigned, Float, String, Array, Object };
    Kind kind = Null;
    bool bValue = false;
    std::int64_t nSigned = 0;
    std::uint64_t nUnsigned = 0;
    double dValue = 0;
    std::string sText;  // a string's value
    std::string sKey;   // the member's name, in an object
    CJsonValue* pFirst = nullptr;
    CJsonValue* pLast = nullptr;
    CJsonValue* pNext = nullptr;
    std::size_t nCount = 0;

    bool is_object() const { return kind == Object; }
    bool is_array() const { return kind == Array; }
    bool is_string() const { return kind == String; }
    bool is_null() const { return kind == Null; }
    bool is_boolean() const { return kind == Boolean; }
    bool is_number() const { return kind == Signed || kind == Unsigned || kind == Float; }
    bool is_number_unsigned() const { return kind == Unsigned; }
    // Signed or unsigned, as the JSON library counts them.
    bool is_number_integer() const { return kind == Signed || kind == Unsigned; }
    std::size_t size() const { return nCount; }
    double Double() const
    {
        return kind == Float    ? dValue
               : kind == Signed ? static_cast<double>(nSigned)
                                : static_cast<double>(nUnsigned);
    }
    std::int64_t Int64() const { return kind == Unsigned ? static_cast<std::int64_t>(nUnsigned) : nSigned; }
    // The member of that name, null when there is none (names are unique, see the builder).
    const CJsonValue* Find(std::string_view sName) const
    {
        for (const CJsonValue* p = pFirst; p; p = p->pNext)
            if (p->sKey == sName)
                return p;
        return nullptr;
    }
    void Append(CJsonValue* pChild)
    {
        (pLast ? pLast->pNext : pFirst) = pChild;
        pLast = pChild;
        ++nCount;
    }
};

// Frees a value and everything below it: each value's children are spliced into the chain
// being freed, so no stack is needed.
void FreeJson(CJsonValue* p) noexcept
{
    while (p) {
        if (p->pFirst) {
            p->pLast->pNext = p->pNext;
            p->pNext = p->pFirst;
            p->pFirst = p->pLast = nullptr;
        }
        CJsonValue* pNext = p->pNext;
        delete p;
        p = pNext;
    }
}

struct CJsonDocument {
    CJsonValue* pRoot = nullptr;
    CJsonDocument() = default;
    ~CJsonDocument() { FreeJson(pRoot); }
    CJsonDocument(const CJsonDocument&) = delete;
    CJsonDocument& operator=(const CJsonDocument&) = delete;
};

// Builds a CJsonDocument from the parser's events. A name given twice in one object is refused
// here, naming the place, as the reader refuses an unknown field.
class CJsonBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    CJsonBuilder(CJsonDocument& doc, const std::string& sFile, std::string_view sJson)
        : m_doc(doc), m_sFile(sFile), m_sJson(sJson)
    {}

    bool null() { return Add(CJsonValue::Null) != nullptr; }
    bool boolean(bool b) { return (Add(CJsonValue::Boolean)->bValue = b, true); }
    bool number_integer(number_integer_t n) { return (Add(CJsonValue::Signed)->nSigned = n, true); }
    bool number_unsigned(number_unsigned_t n) { return (Add(CJsonValue::Unsigned)->nUnsigned = n, true); }
    bool number_float(number_float_t d, const string_t&) { return (Add(CJsonValue::Float)->dValue = d, true); }
    bool string(string_t& s) { return (Add(CJsonValue::String)->sText = std::move(s), true); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return Open(CJsonValue::Object); }
    bool start_array(std::size_t) { return Open(CJsonValue::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& sKey)
    {
        CFrame& frame = m_frames.back();
        // A few names are compared directly; an object with many gets an index of them.
        bool bTwice = false;
        if (frame.pValue->nCount < 16) {
            bTwice = frame.pValue->Find(sKey) != nullptr;
        } else {
            if (!frame.pNames) {
                frame.pNames = std::make_unique<std::unordered_set<std::string_view>>();
                for (const CJsonValue* p = frame.pValue->pFirst; p; p = p->pNext)
                    frame.pNames->insert(p->sKey);
            }
            bTwice = frame.pNames->count(sKey) != 0;
        }
        if (bTwice)
            throw CTaskListError(m_sFile, Place(sKey), "given twice");
        m_sKey = std::move(sKey);
        return true;
    }

    bool parse_error(std::size_t nPosition, const std::string&, const nlohmann::detail::exception& e)
    {
        // A syntax error, or a number too large for a double ("1E800"). Keep the library's
        // description, without its "[json.exception...]" tag.
        std::string sWhat = e.what();
        if (auto nTagEnd = sWhat.find("] "); sWhat.rfind("[json.exception", 0) == 0 && nTagEnd != std::string::npos)
            sWhat.erase(0, nTagEnd + 2);
        // A syntax error knows the byte it stopped at (counted from 1): its place comes first,
        // counted in characters, and the library's own place (counted in bytes) goes.
        std::string sPlace;
        if (dynamic_cast<const nlohmann::detail::parse_error*>(&e) && nPosition > 0) {
            sPlace = LineColumn(m_sJson, nPosition - 1);
            if (auto nColon = sWhat.find(": ");
                sWhat.rfind("parse error at line ", 0) == 0 && nColon != std::string::npos)
                sWhat.erase(0, nColon + 2);
        }
        throw CTaskListError(m_sFile, sPlace, "malformed JSON: " + sWhat);
    }

private:
    struct CFrame {
        CJsonValue* pValue;
        std::unique_ptr<std::unordered_set<std::string_view>> pNames;
    };

    CJsonValue* Add(CJsonValue::Kind kind)
    {
        auto pValue = std::make_unique<CJsonValue>();
        pValue->kind = kind;
        CJsonValue* p = pValue.get();
        if (m_frames.empty()) {
            m_doc.pRoot = pValue.release();
        } else {
            CFrame& frame = m_frames.back();
            if (frame.pValue->is_object()) {
                p->sKey = std::move(m_sKey);
                if (frame.pNames)
                    frame.pNames->insert(p->sKey);
            }
            frame.pValue->Append(pValue.release());
        }
        return p;
    }

    bool Open(CJsonValue::Kind kind)
    {
        CJsonValue* p = Add(kind);
        m_frames.push_back(CFrame{p, nullptr});
        return true;
    }

    bool Close()
    {
        m_frames.pop_back();
        return true;
    }

    // The path of the member sKey of the innermost object, as the reader names places.
    std::string Place(const std::string& sKey) const
    {
        std::string sPlace;
        for (std::size_t i = 0; i + 1 < m_frames.size(); ++i) {
            const CJsonValue* pParent = m_frames[i].pValue;
            if (pParent->is_object())
                sPlace += (sPlace.empty() ? "" : ".") + pParent->pLast->sKey;
            else
                sPlace += "[" + std::to_string(pParent->nCount - 1) + "]";
        }
        return sPlace + (sPlace.empty() ? "" : ".") + sKey;
    }

    CJsonDocument& m_doc;
    const std::string& m_sFile;
    std::string_view m_sJson;
    std::vector<CFrame> m_frames;
    std::string m_sKey;
};

// The fields of a task, found by name with one lookup instead of a comparison per field.
enum class CField {
    kUnknown,
    kTitle,
    kId,
    kComments,
    kStatus,
    kFileReference,
    kColor,
    kPriority,
    kPercentDone,
    kTimeEstimate,
    kTimeSpent,
    kLastModified,
    kDoneDate,
    kStartDate,
    kDueDate,
    kCreationDate,
    kPosition,
    kFlagged,
    kCreatedBy,
    kAllocatedTo,
    kAllocatedBy,
    kCategory,
    kRisk,
    kExternalId,
    kCost,
    kDependency,
    kRecurrence,
    kVersion,
    kAttributes,
    kSubtasks
};

// Whether s is the name sz: with the length known here, the comparison needs no call.
template <std::size_t N>
bool Named(std::string_view s, const char (&sz)[N])
{
    return s.size() == N - 1 && std::memcmp(s.data(), sz, N - 1) == 0;
}

CField FieldOf(std::string_view s)
{
    // By length first: most lengths leave one or two names to compare.
    switch (s.size()) {
    case 2:
        return Named(s, "id") ? CField::kId : CField::kUnknown;
    case 4:
        return Named(s, "risk") ? CField::kRisk : Named(s, "cost") ? CField::kCost : CField::kUnknown;
    case 5:
        return Named(s, "title") ? CField::kTitle : Named(s, "color") ? CField::kColor : CField::kUnknown;
    case 6:
        return Named(s, "status") ? CField::kStatus : CField::kUnknown;
    case 7:
        return Named(s, "dueDate")   ? CField::kDueDate
               : Named(s, "flagged") ? CField::kFlagged
               : Named(s, "version") ? CField::kVersion
                                     : CField::kUnknown;
    case 8:
        switch (s[0]) {
        case 'c':
            return Named(s, "comments")   ? CField::kComments
                   : Named(s, "category") ? CField::kCategory
                                          : CField::kUnknown;
        case 'p':
            return Named(s, "priority")   ? CField::kPriority
                   : Named(s, "position") ? CField::kPosition
                                          : CField::kUnknown;
        case 'd':
            return Named(s, "doneDate") ? CField::kDoneDate : CField::kUnknown;
        case 's':
            return Named(s, "subtasks") ? CField::kSubtasks : CField::kUnknown;
        default:
            return CField::kUnknown;
        }
    case 9:
        return Named(s, "timeSpent")   ? CField::kTimeSpent
               : Named(s, "startDate") ? CField::kStartDate
               : Named(s, "createdBy") ? CField::kCreatedBy
                                       : CField::kUnknown;
    case 10:
        return Named(s, "externalId")   ? CField::kExternalId
               : Named(s, "dependency") ? CField::kDependency
               : Named(s, "recurrence") ? CField::kRecurrence
               : Named(s, "attributes") ? CField::kAttributes
                                        : CField::kUnknown;
    case 11:
        return Named(s, "percentDone")   ? CField::kPercentDone
               : Named(s, "allocatedTo") ? CField::kAllocatedTo
               : Named(s, "allocatedBy") ? CField::kAllocatedBy
                                         : CField::kUnknown;
    case 12:
        return Named(s, "timeEstimate")   ? CField::kTimeEstimate
               : Named(s, "lastModified") ? CField::kLastModified
               : Named(s, "creationDate") ? CField::kCreationDate
                                          : CField::kUnknown;
    case 13:
        return Named(s, "fileReference") ? CField::kFileReference : CField::kUnknown;
    default:
        return CField::kUnknown;
    }
}

// A place in the file as messages name it ("tasks[3].title"), put together only when it is
// needed: for a message, or for a text that lost characters.
class CPlace {
public:
    CPlace(std::string_view sPlace) : m_sBase(sPlace) {}
    CPlace(const std::string& sPlace) : m_sBase(sPlace) {}
    // The member sMember of the object at sBase, or at *pParent.
    CPlace(std::string_view sBase, std::string_view sMember) : m_sBase(sBase), m_sMore(sMember), m_kind(kMember) {}
    CPlace(const CPlace* pParent, std::string_view sMember) : m_pParent(pParent), m_sMore(sMember), m_kind(kMember)
    {}
    // Element nIndex of the array at *pParent.
    CPlace(const CPlace* pParent, std::size_t nIndex) : m_pParent(pParent), m_nIndex(nIndex), m_kind(kIndex) {}
    // *pParent followed by a note ("tasks[0].attributes.a (the name)"); szNote starts with its space.
    static CPlace Noted(const CPlace* pParent, const char* szNote)
    {
        CPlace place(pParent, std::string_view(szNote));
        place.m_kind = kNote;
        return place;
    }
    std::string Str() const
    {
        std::string s = m_pParent ? m_pParent->Str() : std::string(m_sBase);
        switch (m_kind) {
        case kMember:
            s += '.';
            s += m_sMore;
            break;
        case kIndex:
            s += '[';
            s += std::to_string(m_nIndex);
            s += ']';
            break;
        case kNote:
            s += m_sMore;
            break;
        case kBase:
            break;
        }
        return s;
    }

private:
    enum Kind : unsigned char { kBase, kMember, kIndex, kNote };
    const CPlace* m_pParent = nullptr;
    std::string_view m_sBase;
    std::string_view m_sMore;
    std::size_t m_nIndex = 0;
    Kind m_kind = kBase;
};

// The builder's document as the reader looks at it. Its objects hold each name once.
class CTreeView {
public:
    static constexpr bool kFast = false;

    CTreeView() = default;
    explicit CTreeView(const CJsonValue* p) : m_p(p) {}
    CJsonValue::Kind Kind() const { return m_p->kind; }
    std::uint64_t Unsigned() const { return m_p->nUnsigned; }
    std::int64_t Int64() const { return m_p->Int64(); }
    double Double() const { return m_p->Double(); }
    bool Bool() const { return m_p->bValue; }
    std::string_view Str() const { return m_p->sText; }
    std::size_t size() const { return m_p->nCount; }
    bool Find(std::string_view sName, CTreeView& found) const
    {
        const CJsonValue* p = m_p->Find(sName);
        if (p)
            found = CTreeView(p);
        return p != nullptr;
    }
    template <typename F>
    void ForEachMember(F&& f) const
    {
        for (const CJsonValue* p = m_p->pFirst; p; p = p->pNext)
            f(std::string_view(p->sKey), CTreeView(p));
    }
    template <typename F>
    void ForEachElement(F&& f) const
    {
        for (const CJsonValue* p = m_p->pFirst; p; p = p->pNext)
            f(CTreeView(p));
    }

private:
    const CJsonValue* m_p = nullptr;
};

#ifdef TASKHOST_FAST_JSON
// The fast parser's document. It keeps a name given twice in one object: the reader refuses
// that itself. Every value is told apart as the builder's document tells it: a whole number
// from 0 up is unsigned, a negative one signed, one with a fraction or an exponent a float.
class CSimdView {
public:
    static constexpr bool kFast = true;

    CSimdView() = default;
    // The kind, and a whole number's value, are found once.
    explicit CSimdView(simdjson::dom::element e) : m_e(e)
    {
        using simdjson::dom::element_type;
        switch (e.type()) {
        case element_type::ARRAY:
            m_kind = CJsonValue::Array;
            break;
        case element_type::OBJECT:
            m_kind = CJsonValue::Object;
            break;
        case element_type::INT64:
            m_nBits = static_cast<std::uint64_t>(e.get_int64().value_unsafe());
            m_kind = static_cast<std::int64_t>(m_nBits) < 0 ? CJsonValue::Signed : CJsonValue::Unsigned;
            break;
        case element_type::UINT64:
            m_nBits = e.get_uint64().value_unsafe();
            m_kind = CJsonValue::Unsigned;
            break;
        case element_type::DOUBLE:
            m_kind = CJsonValue::Float;
            break;
        case element_type::STRING:
            m_kind = CJsonValue::String;
            break;
        case element_type::BOOL:
            m_kind = CJsonValue::Boolean;
            break;
        case element_type::NULL_VALUE:
            break;
        }
    }
    CJsonValue::Kind Kind() const { return m_kind; }
    // Whole numbers: from 0 up as unsigned, below 0 as signed, as the builder holds them.
    std::uint64_t Unsigned() const { return m_nBits; }
    std::int64_t Int64() const { return static_cast<std::int64_t>(m_nBits); }
    double Double() const
    {
        switch (m_kind) {
        case CJsonValue::Unsigned:
            return static_cast<double>(m_nBits);
        case CJsonValue::Signed:
            return static_cast<double>(static_cast<std::int64_t>(m_nBits));
        default:
            return m_e.get_double().value_unsafe();
        }
    }
    bool Bool() const { return m_e.get_bool().value_unsafe(); }
    std::string_view Str() const { return m_e.get_string().value_unsafe(); }
    std::size_t size() const { return Array().size(); }
    bool Find(std::string_view sName, CSimdView& found) const
    {
        simdjson::dom::element e;
        if (Object().at_key(sName).get(e) != simdjson::SUCCESS)
            return false;
        found = CSimdView(e);
        return true;
    }
    template <typename F>
    void ForEachMember(F&& f) const
    {
        for (simdjson::dom::key_value_pair member : Object())
            f(member.key, CSimdView(member.value));
    }
    template <typename F>
    void ForEachElement(F&& f) const
    {
        for (simdjson::dom::element e : Array())
            f(CSimdView(e));
    }

private:
    simdjson::dom::element m_e;
    CJsonValue::Kind m_kind = CJsonValue::Null;
    std::uint64_t m_nBits = 0;

    // Asked of a value of that kind only.
    simdjson::dom::object Object() const
    {
        simdjson::dom::object object;
        [[maybe_unused]] simdjson::error_code error = m_e.get(object);
        return object;
    }
    simdjson::dom::array Array() const
    {
        simdjson::dom::array array;
        [[maybe_unused]] simdjson::error_code error = m_e.get(array);
        return array;
    }
};
#endif

// Thrown by the reader of the fast parser's document for anything it does not take as it is:
// the builder's document is then read instead, and says what is wrong.
struct CTryTheOtherWay {};

// Builds the tree from a document (one of the views above). The reader of the fast parser's
// document gives up at the first problem instead of naming it.
template <typename View>
class CTaskListReader {
public:
    CTaskListReader(const std::string& sFile, CHostTaskTree& tree) : m_sFile(sFile), m_tree(tree) {}

    void ReadDocument(const View& doc)
    {
        if (!Is(doc, CJsonValue::Object))
            Fail("", "must be an object with \"projectName\" and \"tasks\"");
        View tasks;
        if (Find(doc, "tasks", tasks) && Is(tasks, CJsonValue::Array))
            ReserveIDs(tasks, CPlace(std::string_view("tasks")));
        unsigned nSeen = 0;
        doc.ForEachMember([&](std::string_view sKey, const View& value) {
            if (Named(sKey, "projectName")) {
                Once(nSeen, 1, sKey);
                m_tree.SetProjectNameText(Text(value, sKey));
            } else if (Named(sKey, "tasks")) {
                Once(nSeen, 2, sKey);
                ReadTasks(value, CPlace(sKey), 0);
            } else {
                Fail(std::string(sKey), "unknown field");
            }
        });
    }

    // The places of the texts that lost characters, in file order.
    const std::vector<std::string>& LostPlaces() const { return m_lostPlaces; }

private:
    static bool Is(const View& value, CJsonValue::Kind kind) { return value.Kind() == kind; }
    static bool Find(const View& object, std::string_view sName, View& found) { return object.Find(sName, found); }

    [[noreturn]] void Fail(const std::string& sPlace, const std::string& sWhat) const
    {
        if constexpr (View::kFast)
            throw CTryTheOtherWay{};
        else
            throw CTaskListError(m_sFile, sPlace, sWhat);
    }

    // The builder refuses a name given twice in one object; the fast parser's document holds
    // it, and its reader notes the names it met (bit nBit of nSeen) to give up on it.
    void Once(unsigned& nSeen, unsigned nBit, const CPlace& sPlace) const
    {
        if (nSeen & nBit)
            Fail(sPlace.Str(), "given twice");
        nSeen |= nBit;
    }

    // Ids given in the file are taken first, so that a task without one never takes a later
    // task's id.
    void ReserveIDs(const View& tasks, const CPlace& sPath)
    {
        std::size_t i = 0;
        tasks.ForEachElement([&](const View& task) {
            // The task's place, made into text only for a message.
            const CPlace sTaskPlace(&sPath, i);
            auto taskPath = [&] { return sTaskPlace.Str(); };
            if (Is(task, CJsonValue::Object)) {
                View id, subtasks;
                if (Find(task, "id", id)) {
                    // A plain id in range needs no place; any other goes through the full check.
                    std::uint32_t nID;
                    if (Is(id, CJsonValue::Unsigned) && id.Unsigned() >= 1 && id.Unsigned() <= kUInt32Max)
                        nID = static_cast<std::uint32_t>(id.Unsigned());
                    else
                        nID = static_cast<std::uint32_t>(Integer(id, taskPath() + ".id", 1, kUInt32Max));
                    if (!m_reserved.Insert(nID))
                        Fail(taskPath() + ".id", "id " + std::to_string(nID) + " is used by another task");
                }
                if (Find(task, "subtasks", subtasks) && Is(subtasks, CJsonValue::Array))
                    ReserveIDs(subtasks, CPlace(&sTaskPlace, std::string_view("subtasks")));
            }
            ++i;
        });
    }

    std::uint32_t FreeID()
    {
        while (m_reserved.Contains(m_nNextFree) || m_tree.IsIDInUse(m_nNextFree))
            ++m_nNextFree;
        return m_nNextFree++;
    }

    void ReadTasks(const View& tasks, const CPlace& sPath, TaskHandle hParent)
    {
        if (!Is(tasks, CJsonValue::Array))
            Fail(sPath.Str(), "must be an array of tasks");
        std::size_t i = 0;
        tasks.ForEachElement([&](const View& task) { ReadTask(task, CPlace(&sPath, i++), hParent); });
    }

    void ReadTask(const View& task, const CPlace& sPath, TaskHandle hParent)
    {
        if (!Is(task, CJsonValue::Object))
            Fail(sPath.Str(), "must be an object (a task)");
        std::string sTitleStore;
        std::string_view sTitle;
        std::uint32_t nID = 0;
        View title, id;
        if (Find(task, "title", title))
            sTitle = TextView(title, CPlace(&sPath, std::string_view("title")), sTitleStore);
        if (Find(task, "id", id))
            nID = static_cast<std::uint32_t>(Integer(id, CPlace(&sPath, std::string_view("id")), 1, kUInt32Max));
        else
            nID = FreeID();
        TaskHandle hTask = m_tree.AddTask(sTitle, hParent, nID);
        if (!hTask)
            Fail(sPath.Str(), "tasks nested deeper than " + std::to_string(CHostTaskTree::MAX_DEPTH) + " levels");
        ProgressTaskRead();
        CHostTask& t = *m_tree.Find(hTask);

        unsigned nSeen = 0;
        View subtasks;
        task.ForEachMember([&](std::string_view sKey, const View& value) {
            // Made into text only for a message or a lost character.
            const CPlace sPlace(&sPath, sKey);
            const CField field = FieldOf(sKey);
            if (field != CField::kUnknown)
                Once(nSeen, 1u << static_cast<unsigned>(field), sPlace);
            switch (field) {
            case CField::kTitle:
            case CField::kId:
                break;
            case CField::kSubtasks:
                subtasks = value;
                break;
            case CField::kComments:
                TextInto(t.sComments, value, sPlace);
                break;
            case CField::kStatus:
                TextInto(t.sStatus, value, sPlace);
                break;
            case CField::kFileReference:
                TextInto(t.sFileReference, value, sPlace);
                break;
            case CField::kColor:
                t.color = Color(value, sPlace);
                break;
            case CField::kPriority:
                t.nPriority = static_cast<int>(Integer(value, sPlace, -128, 127));
                break;
            case CField::kPercentDone:
                t.nPercentDone = static_cast<int>(Integer(value, sPlace, 0, 100));
                break;
            case CField::kTimeEstimate:
                Time(value, sPlace, t.dTimeEstimate, t.nTimeEstimateUnits);
                break;
            case CField::kTimeSpent:
                Time(value, sPlace, t.dTimeSpent, t.nTimeSpentUnits);
                break;
            case CField::kLastModified:
                t.tLastModified = Date(value, sPlace);
                break;
            case CField::kDoneDate:
                t.tDoneDate = Date(value, sPlace);
                break;
            case CField::kStartDate:
                t.tStartDate = Date(value, sPlace);
                break;
            case CField::kDueDate:
                t.tDueDate = Date(value, sPlace);
                break;
            case CField::kCreationDate:
                t.tCreationDate = Date(value, sPlace);
                break;
            case CField::kPosition:
                t.nPosition = static_cast<int>(Integer(value, sPlace, kInt32Min, kInt32Max));
                break;
            case CField::kFlagged:
                t.bFlagged = Boolean(value, sPlace);
                break;
            case CField::kCreatedBy:
                TextInto(t.sCreatedBy, value, sPlace);
                break;
            case CField::kAllocatedTo:
                t.allocatedTo = People(value, sPlace);
                break;
            case CField::kAllocatedBy:
                TextInto(t.sAllocatedBy, value, sPlace);
                break;
            case CField::kCategory:
                TextInto(t.sCategory, value, sPlace);
                break;
            case CField::kRisk:
                t.nRisk = static_cast<int>(Integer(value, sPlace, kInt32Min, kInt32Max));
                break;
            case CField::kExternalId:
                TextInto(t.sExternalID, value, sPlace);
                break;
            case CField::kCost:
                t.dCost = Number(value, sPlace);
                break;
            case CField::kDependency:
                TextInto(t.sDependency, value, sPlace);
                break;
            case CField::kRecurrence:
                Recurrence(value, sPlace, t);
                break;
            case CField::kVersion:
                TextInto(t.sVersion, value, sPlace);
                break;
            case CField::kAttributes:
                t.attributes = Attributes(value, sPlace);
                break;
            case CField::kUnknown:
                Fail(sPlace.Str(), "unknown field");
            }
        });
        // Children last, so that what is wrong with a task is told before what is wrong below it.
        if (nSeen & (1u << static_cast<unsigned>(CField::kSubtasks)))
            ReadTasks(subtasks, CPlace(&sPath, std::string_view("subtasks")), hTask);
    }

    std::string Text(const View& value, const CPlace& sPlace)
    {
        if (!Is(value, CJsonValue::String))
            Fail(sPlace.Str(), "must be a string");
        return TextOf(value.Str(), sPlace);
    }

    // A text as the file's bytes themselves when they are plain ASCII, else converted into sStore.
    std::string_view TextView(const View& value, const CPlace& sPlace, std::string& sStore)
    {
        if (!Is(value, CJsonValue::String))
            Fail(sPlace.Str(), "must be a string");
        const std::string_view sUtf8 = value.Str();
        if (PlainAsciiLength(sUtf8) == sUtf8.size())
            return sUtf8;
        sStore = TextOf(sUtf8, sPlace);
        return sStore;
    }
    void TextInto(CTaskText& sField, const View& value, const CPlace& sPlace)
    {
        std::string sStore;
        sField = TextView(value, sPlace, sStore);
    }

    // UTF-8 to the system code page; a text that loses characters is noted with its place.
    std::string TextOf(std::string_view sUtf8, const CPlace& sPlace)
    {
        // Every code page used here holds ASCII as it is: only what follows the ASCII at the
        // start is converted, character by character as before.
        const std::size_t nAscii = PlainAsciiLength(sUtf8);
        if (nAscii == sUtf8.size())
            return std::string(sUtf8);
        if (sUtf8.find('\0', nAscii) != std::string_view::npos)
            Fail(sPlace.Str(), "must not contain the character U+0000");
        bool bUsedDefault = false;
        std::string sAnsi(sUtf8.substr(0, nAscii));
        sAnsi += platform::Utf8ToAnsi(sUtf8.substr(nAscii), &bUsedDefault);
        if (bUsedDefault)
            m_lostPlaces.push_back(sPlace.Str());
        return sAnsi;
    }

    // How many bytes at the start are ASCII other than U+0000, looked at eight at a time.
    static std::size_t PlainAsciiLength(std::string_view s)
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t n;
            std::memcpy(&n, s.data() + i, 8);
            // A high bit, or a zero byte (which the subtraction borrows through).
            if (((n | (n - kOnes)) & kHigh) != 0)
                break;
        }
        for (; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c == 0 || c >= 0x80)
                break;
        }
        return i;
    }

    // Two different names that the code page makes one would merge two attributes or two
    // people without a word: refused, naming both.
    [[noreturn]] void FailMerged(const CPlace& sPlace, const char* szWhat, std::string_view sFirst,
                                 std::string_view sSecond, const std::string& sAnsi) const
    {
        Fail(sPlace.Str(), std::string("the ") + szWhat + " \"" + std::string(sFirst) + "\" and \"" +
                               std::string(sSecond) + "\" both become \"" + platform::AnsiToUtf8(sAnsi) +
                               "\" in code page " + std::to_string(platform::GetACP()));
    }

    std::int64_t Integer(const View& value, const CPlace& sPlace, std::int64_t nMin, std::int64_t nMax)
    {
        auto sRange = [&] {
            return "must be a whole number from " + std::to_string(nMin) + " to " + std::to_string(nMax);
        };
        const CJsonValue::Kind kind = value.Kind();
        if (kind == CJsonValue::Unsigned) {
            auto n = value.Unsigned();
            if (n > static_cast<std::uint64_t>(nMax) || static_cast<std::int64_t>(n) < nMin)
                Fail(sPlace.Str(), sRange());
            return static_cast<std::int64_t>(n);
        }
        if (kind != CJsonValue::Signed)
            Fail(sPlace.Str(), sRange());
        auto n = value.Int64();
        if (n < nMin || n > nMax)
            Fail(sPlace.Str(), sRange());
        return n;
    }

    double Number(const View& value, const CPlace& sPlace)
    {
        const CJsonValue::Kind kind = value.Kind();
        if ((kind != CJsonValue::Signed && kind != CJsonValue::Unsigned && kind != CJsonValue::Float) ||
            !std::isfinite(value.Double()))
            Fail(sPlace.Str(), "must be a finite number");
        return value.Double();
    }

    bool Boolean(const View& value, const CPlace& sPlace)
    {
        if (!Is(value, CJsonValue::Boolean))
            Fail(sPlace.Str(), "must be true or false");
        return value.Bool();
    }

    time32_t Date(const View& value, const CPlace& sPlace)
    {
        const char* szForm = "must be an ISO 8601 date such as \"2009-02-02T00:00:00+01:00\" or whole "
                             "seconds since 1970, within 1901-12-13 to 2038-01-19";
        const CJsonValue::Kind kind = value.Kind();
        if (kind == CJsonValue::Signed || kind == CJsonValue::Unsigned) {
            if (kind == CJsonValue::Unsigned && value.Unsigned() > static_cast<std::uint64_t>(kInt32Max))
                Fail(sPlace.Str(), szForm);
            auto n = value.Int64();
            if (n < kInt32Min || n > kInt32Max)
                Fail(sPlace.Str(), szForm);
            return static_cast<time32_t>(n);
        }
        if (kind != CJsonValue::String)
            Fail(sPlace.Str(), szForm);
        std::optional<time32_t> t = ParseIsoDateTime(value.Str());
        if (!t)
            Fail(sPlace.Str(), szForm);
        return *t;
    }

    std::optional<COLORREF> Color(const View& value, const CPlace& sPlace)
    {
        if (Is(value, CJsonValue::Null))
            return std::nullopt;
        const char* szForm = "must be a colour \"#rrggbb\" or null";
        if (!Is(value, CJsonValue::String))
            Fail(sPlace.Str(), szForm);
        const std::string_view s = value.Str();
        if (s.size() != 7 || s[0] != '#')
            Fail(sPlace.Str(), szForm);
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
                Fail(sPlace.Str(), szForm);
            rgb = (rgb << 4) | nDigit;
        }
        // #rrggbb to a COLORREF, red in the low byte.
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

    void Time(const View& value, const CPlace& sPlace, double& dAmount, int& nUnits)
    {
        if (!Is(value, CJsonValue::Object))
            Fail(sPlace.Str(), "must be an object with \"amount\" and \"units\"");
        unsigned nSeen = 0;
        value.ForEachMember([&](std::string_view sKey, const View& item) {
            // Made into text only for a message.
            const CPlace sItemPlace(&sPlace, sKey);
            if (Named(sKey, "amount")) {
                Once(nSeen, 1, sItemPlace);
                dAmount = Number(item, sItemPlace);
            } else if (Named(sKey, "units")) {
                Once(nSeen, 2, sItemPlace);
                nUnits = static_cast<int>(Integer(item, sItemPlace, kInt32Min, kInt32Max));
            } else {
                Fail(sItemPlace.Str(), "unknown field");
            }
        });
    }

    void Recurrence(const View& value, const CPlace& sPlace, CHostTask& t)
    {
        if (!Is(value, CJsonValue::Object))
            Fail(sPlace.Str(), "must be an object with \"regularity\", \"specific1\", \"specific2\" and "
                               "\"recalcFromDue\"");
        unsigned nSeen = 0;
        value.ForEachMember([&](std::string_view sKey, const View& item) {
            // Made into text only for a message.
            const CPlace sItemPlace(&sPlace, sKey);
            if (Named(sKey, "regularity")) {
                Once(nSeen, 1, sItemPlace);
                t.nRegularity = static_cast<int>(Integer(item, sItemPlace, kInt32Min, kInt32Max));
            } else if (Named(sKey, "specific1")) {
                Once(nSeen, 2, sItemPlace);
                t.dwSpecific1 = static_cast<DWORD>(Integer(item, sItemPlace, 0, kUInt32Max));
            } else if (Named(sKey, "specific2")) {
                Once(nSeen, 4, sItemPlace);
                t.dwSpecific2 = static_cast<DWORD>(Integer(item, sItemPlace, 0, kUInt32Max));
            } else if (Named(sKey, "recalcFromDue")) {
                Once(nSeen, 8, sItemPlace);
                t.bRecalcFromDue = Boolean(item, sItemPlace);
            } else {
                Fail(sItemPlace.Str(), "unknown field");
            }
        });
    }

    std::vector<std::string> People(const View& value, const CPlace& sPlace)
    {
        if (!Is(value, CJsonValue::Array))
            Fail(sPlace.Str(), "must be an array of names");
        if (value.size() > CHostTaskTree::MAX_ALLOCATED_TO)
            Fail(sPlace.Str(), "at most " + std::to_string(CHostTaskTree::MAX_ALLOCATED_TO) + " people");
        std::vector<std::string> people;
        people.reserve(value.size());
        std::size_t i = 0;
        value.ForEachElement([&](const View& name) {
            const CPlace sNamePlace(&sPlace, i++);
            people.push_back(Text(name, sNamePlace));
            // The same person twice is fine; two that the code page makes one are not. The
            // list holds at most a few hundred.
            for (std::size_t k = 0; k + 1 < people.size(); ++k) {
                if (people[k] == people.back()) {
                    const std::string_view sFirst = ElementAt(value, k).Str();
                    if (sFirst != name.Str())
                        FailMerged(sNamePlace, "people", sFirst, name.Str(), people.back());
                    break;
                }
            }
        });
        return people;
    }

    static View ElementAt(const View& array, std::size_t nIndex)
    {
        View found;
        std::size_t i = 0;
        array.ForEachElement([&](const View& element) {
            if (i++ == nIndex)
                found = element;
        });
        return found;
    }

    std::map<std::string, std::string> Attributes(const View& value, const CPlace& sPlace)
    {
        if (!Is(value, CJsonValue::Object))
            Fail(sPlace.Str(), "must be an object of named texts");
        std::map<std::string, std::string> attributes;
        value.ForEachMember([&](std::string_view sKey, const View& item) {
            const CPlace sItemPlace(&sPlace, sKey);
            if (sKey == CHostTaskTree::ATTRIB_TEXTWEBCOLOR)
                Fail(sItemPlace.Str(), "is derived from \"color\" and cannot be stored");
            if (sKey == CHostTaskTree::ATTRIB_DEPENDS)
                Fail(sItemPlace.Str(), "is derived from \"dependency\" and cannot be stored");
            auto [it, bNew] = attributes.try_emplace(TextOf(sKey, CPlace::Noted(&sItemPlace, " (the name)")));
            if (!bNew)
                FailNameTaken(value, sPlace, sItemPlace, sKey, it->first);
            it->second = Text(item, sItemPlace);
        });
        return attributes;
    }

    // The attribute name sKey became sAnsi, which an earlier name of the object became too.
    [[noreturn]] void FailNameTaken(const View& object, const CPlace& sPlace, const CPlace& sItemPlace,
                                    std::string_view sKey, const std::string& sAnsi) const
    {
        std::string_view sFirst;
        bool bFound = false;
        object.ForEachMember([&](std::string_view sEarlier, const View&) {
            if (!bFound && platform::Utf8ToAnsi(sEarlier) == sAnsi) {
                sFirst = sEarlier;
                bFound = true;
            }
        });
        // The builder refuses the same name twice; the fast parser's document holds it.
        if (sFirst == sKey)
            Fail(sItemPlace.Str(), "given twice");
        FailMerged(sPlace, "names", sFirst, sKey, sAnsi);
    }

    const std::string& m_sFile;
    CHostTaskTree& m_tree;
    CIdSet m_reserved;
    std::uint32_t m_nNextFree = 1;
    std::vector<std::string> m_lostPlaces;
};

// Writes JSON text as the JSON library's dump with an indent of 2 would, straight into a string:
// no document of values is built, so nothing is left to free (and allocate) when memory runs
// out. Texts, numbers and booleans are written here as the library writes them (numbers with
// its own formatting routine); texts that are not valid UTF-8 are left to the library.
class CJsonWriter {
public:
    // With a sink, the text goes to it in pieces as it grows instead of being kept whole.
    explicit CJsonWriter(std::vector<std::string>* pLostPlaces, std::function<void(std::string_view)> sink = nullptr)
        : m_pLostPlaces(pLostPlaces), m_sink(std::move(sink))
    {}

    void BeginObject() { Begin('{'); }
    void EndObject() { End('}'); }
    void BeginArray() { Begin('['); }
    void EndArray() { End(']'); }
    // The next member of an object, or the next element of an array.
    void Member(std::string_view sKey)
    {
        Separate();
        Scalar(sKey);
        m_sText += ": ";
    }
    void Element() { Separate(); }
    template <typename T>
    void Scalar(const T& value)
    {
        m_sText += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    void Scalar(const std::string& s) { Scalar(std::string_view(s)); }
    void Scalar(std::string_view s);
    void Scalar(bool b) { m_sText += b ? "true" : "false"; }
    // The library's own shortest round-trip form, "null" for what JSON cannot hold.
    void Scalar(double d)
    {
        if (!std::isfinite(d)) {
            m_sText += "null";
            return;
        }
        char szBuf[64];
        const char* pEnd = nlohmann::detail::to_chars(szBuf, szBuf + sizeof szBuf, d);
        m_sText.append(szBuf, static_cast<std::size_t>(pEnd - szBuf));
    }
    void Scalar(int n) { Integer(n); }
    void Scalar(unsigned n) { Integer(n); }
    // A text of the system code page; one whose bytes are not valid in it is noted by place
    // (the invalid bytes become U+FFFD). The place is made only then.
    template <typename F>
    void Text(std::string_view sAnsi, F&& place)
    {
        if (IsAsciiOnly(sAnsi)) {
            Scalar(sAnsi);
            return;
        }
        Scalar(Utf8(sAnsi, place));
    }
    void Text(std::string_view sAnsi, const char* szPlace)
    {
        Text(sAnsi, [szPlace] { return std::string(szPlace); });
    }
    template <typename F>
    std::string Utf8(std::string_view sAnsi, F&& place)
    {
        std::string sUtf8;
        if (platform::MultiByteToUtf8(platform::GetACP(), sAnsi, sUtf8))
            return sUtf8;
        if (m_pLostPlaces)
            m_pLostPlaces->push_back(place());
        return platform::AnsiToUtf8(sAnsi);
    }
    std::string Take() { return std::move(m_sText); }

private:
    void Begin(char c)
    {
        m_sText += c;
        m_empty.push_back(true);
    }
    void End(char c)
    {
        bool bEmpty = m_empty.back();
        m_empty.pop_back();
        if (!bEmpty)
            NewLine();
        m_sText += c;
    }
    void Separate()
    {
        if (m_sink && m_sText.size() >= (std::size_t{1} << 20)) {
            m_sink(m_sText);
            m_sText.clear();
        }
        if (!m_empty.back())
            m_sText += ',';
        m_empty.back() = false;
        NewLine();
    }
    void NewLine()
    {
        m_sText += '\n';
        m_sText.append(2 * m_empty.size(), ' ');
    }

    template <typename T>
    void Integer(T n)
    {
        char szBuf[24];
        const std::to_chars_result result = std::to_chars(szBuf, szBuf + sizeof szBuf, n);
        m_sText.append(szBuf, result.ptr);
    }
    // Every code page used here holds ASCII as it is.
    static bool IsAsciiOnly(std::string_view s)
    {
        for (char c : s) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

    std::string m_sText;
    std::vector<bool> m_empty;
    std::vector<std::string>* m_pLostPlaces;
    std::function<void(std::string_view)> m_sink;
};

void CJsonWriter::Scalar(std::string_view s)
{
    // Valid UTF-8 only: what the library makes of other bytes is its own.
    if (!platform::IsValidUtf8(s)) {
        m_sText += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    // The library's escapes without ensure_ascii: the quote, the backslash and the control
    // characters, those with a short form by it, the others as \u00xx in lower case.
    m_sText += '"';
    std::size_t nRun = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_sText.append(s.substr(nRun, i - nRun));
        nRun = i + 1;
        switch (c) {
        case '"':
            m_sText += "\\\"";
            break;
        case '\\':
            m_sText += "\\\\";
            break;
        case '\b':
            m_sText += "\\b";
            break;
        case '\f':
            m_sText += "\\f";
            break;
        case '\n':
            m_sText += "\\n";
            break;
        case '\r':
            m_sText += "\\r";
            break;
        case '\t':
            m_sText += "\\t";
            break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char szEscape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            m_sText.append(szEscape, sizeof szEscape);
            break;
        }
        }
    }
    m_sText.append(s.substr(nRun));
    m_sText += '"';
}

void WriteTask(CJsonWriter& w, const CHostTaskTree& tree, TaskHandle hTask, const std::string& sPath)
{
    const CHostTask& t = *tree.Find(hTask);
    ProgressTaskWritten();
    w.BeginObject();
    // Title and id always; every other field only when it differs from its default.
    auto text = [&](const char* szKey, std::string_view s) {
        if (!s.empty()) {
            w.Member(szKey);
            w.Text(s, [&] { return sPath + "." + szKey; });
        }
    };
    auto scalar = [&](const char* szKey, const auto& value) {
        w.Member(szKey);
        w.Scalar(value);
    };
    auto date = [&](const char* szKey, time32_t tDate) {
        if (tDate != 0)
            scalar(szKey, FormatIsoDateTime(tDate));
    };
    auto time = [&](const char* szKey, double dAmount, int nUnits) {
        if (dAmount == 0 && nUnits == 0)
            return;
        w.Member(szKey);
        w.BeginObject();
        scalar("amount", dAmount);
        scalar("units", nUnits);
        w.EndObject();
    };
    w.Member("title");
    w.Text(t.sTitle, [&] { return sPath + ".title"; });
    scalar("id", t.nID);
    text("comments", t.sComments);
    text("status", t.sStatus);
    text("fileReference", t.sFileReference);
    if (t.color)
        scalar("color", CHostTaskTree::FormatWebColor(*t.color));
    if (t.nPriority != 0)
        scalar("priority", t.nPriority);
    if (t.nPercentDone != 0)
        scalar("percentDone", t.nPercentDone);
    time("timeEstimate", t.dTimeEstimate, t.nTimeEstimateUnits);
    time("timeSpent", t.dTimeSpent, t.nTimeSpentUnits);
    date("lastModified", t.tLastModified);
    date("doneDate", t.tDoneDate);
    date("startDate", t.tStartDate);
    date("dueDate", t.tDueDate);
    date("creationDate", t.tCreationDate);
    if (t.nPosition != 0)
        scalar("position", t.nPosition);
    if (t.bFlagged)
        scalar("flagged", true);
    text("createdBy", t.sCreatedBy);
    if (!t.allocatedTo.empty()) {
        w.Member("allocatedTo");
        w.BeginArray();
        for (std::size_t i = 0; i < t.allocatedTo.size(); ++i) {
            w.Element();
            w.Text(t.allocatedTo[i], [&] { return sPath + ".allocatedTo[" + std::to_string(i) + "]"; });
        }
        w.EndArray();
    }
    text("allocatedBy", t.sAllocatedBy);
    text("category", t.sCategory);
    if (t.nRisk != 0)
        scalar("risk", t.nRisk);
    text("externalId", t.sExternalID);
    if (t.dCost != 0 || std::signbit(t.dCost))
        scalar("cost", t.dCost);
    text("dependency", t.sDependency);
    if (t.nRegularity != 0 || t.dwSpecific1 != 0 || t.dwSpecific2 != 0 || t.bRecalcFromDue) {
        w.Member("recurrence");
        w.BeginObject();
        scalar("regularity", t.nRegularity);
        scalar("specific1", t.dwSpecific1);
        scalar("specific2", t.dwSpecific2);
        scalar("recalcFromDue", t.bRecalcFromDue);
        w.EndObject();
    }
    text("version", t.sVersion);
    if (!t.attributes.empty()) {
        // Names that the file's UTF-8 would make one (bytes not valid in the code page) would
        // merge two attributes: refused, naming both.
        std::unordered_map<std::string, std::string_view> seen;
        w.Member("attributes");
        w.BeginObject();
        for (const auto& [sName, sValue] : t.attributes) {
            std::string sPlace = sPath + ".attributes." + platform::AnsiToUtf8(sName);
            std::string sKey = w.Utf8(sName, [&] { return sPlace + " (the name)"; });
            auto [it, bNew] = seen.emplace(sKey, sName);
            if (!bNew)
                throw CTaskListError("", sPath + ".attributes",
                                     "the names \"" + platform::AnsiToUtf8(it->second) + "\" and \"" +
                                         platform::AnsiToUtf8(sName) + "\" both become \"" + sKey + "\" in UTF-8");
            w.Member(sKey);
            w.Text(sValue, [&] { return sPlace; });
        }
        w.EndObject();
    }
    if (t.hFirstChild) {
        w.Member("subtasks");
        w.BeginArray();
        std::size_t i = 0;
        for (TaskHandle h = t.hFirstChild; h; h = tree.Find(h)->hNextSibling, ++i) {
            w.Element();
            WriteTask(w, tree, h, sPath + ".subtasks[" + std::to_string(i) + "]");
        }
        w.EndArray();
    }
    w.EndObject();
}

// The whole document into w; the rest of the text that w holds is returned.
std::string WriteDocument(CJsonWriter& w, const CHostTaskTree& tree)
{
    w.BeginObject();
    w.Member("projectName");
    w.Text(tree.ProjectName(), "projectName");
    w.Member("tasks");
    w.BeginArray();
    std::size_t i = 0;
    for (TaskHandle h = tree.GetFirstTask(0); h; h = tree.GetNextTask(h), ++i) {
        w.Element();
        WriteTask(w, tree, h, "tasks[" + std::to_string(i) + "]");
    }
    w.EndArray();
    w.EndObject();
    std::string sText = w.Take();
    sText += '\n';
    return sText;
}

}  // namespace

namespace {

// sJson, followed by the fast parser's padding of readable bytes when bPadded. A file that the
// fast parser takes and whose every value the fast reader takes makes the same tree as the JSON
// library's reading; for any other the tree is left empty.
std::optional<CTaskListReadInfo> ReadWithFastParser(std::string_view sJson, bool bPadded,
                                                    const std::string& sFileName, CHostTaskTree& tree)
{
    if (tree.TaskCount() != 0 || !tree.ProjectName().empty())
        return std::nullopt;
#ifndef TASKHOST_FAST_JSON
    // A build without the fast parser reads every file with the JSON library.
    (void)sJson;
    (void)bPadded;
    (void)sFileName;
    return std::nullopt;
#else
    try {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // Deeper nesting is refused (by the JSON library's reading) as CheckDepth refuses it.
        if (parser.allocate(sJson.size(), TASKLIST_MAX_JSON_DEPTH) != simdjson::SUCCESS ||
            parser.parse(sJson.data(), sJson.size(), !bPadded).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        CTaskListReader<CSimdView> reader(sFileName, tree);
        reader.ReadDocument(CSimdView(root));
        return CTaskListReadInfo{!reader.LostPlaces().empty(), reader.LostPlaces()};
    } catch (const CTryTheOtherWay&) {
        // The reading that follows counts the tasks again.
        ProgressUncountRead(tree.TaskCount());
        tree.Clear();
        return std::nullopt;
    }
#endif
}

// The fast parser first; the JSON library's reading says what is wrong with a file that it does
// not take (or reads what is merely unusual).
CTaskListReadInfo ReadTaskListText(std::string_view sJson, bool bPadded, const std::string& sFileName,
                                   CHostTaskTree& tree)
{
    if (std::optional<CTaskListReadInfo> info = ReadWithFastParser(sJson, bPadded, sFileName, tree))
        return std::move(*info);
    return ReadTaskListWithLibrary(sJson, sFileName, tree);
}

}  // namespace

CTaskListReadInfo ReadTaskListWithLibrary(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree)
{
    CheckDepth(sJson, sFileName);
    CJsonDocument doc;
    CJsonBuilder builder(doc, sFileName, sJson);
    json::sax_parse(sJson.begin(), sJson.end(), &builder);
    CTaskListReader<CTreeView> reader(sFileName, tree);
    reader.ReadDocument(CTreeView(doc.pRoot));
    return CTaskListReadInfo{!reader.LostPlaces().empty(), reader.LostPlaces()};
}

std::optional<CTaskListReadInfo> ReadTaskListFast(std::string_view sJson, const std::string& sFileName,
                                                  CHostTaskTree& tree)
{
    return ReadWithFastParser(sJson, false, sFileName, tree);
}

CTaskListReadInfo ReadTaskList(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree)
{
    return ReadTaskListText(sJson, false, sFileName, tree);
}

std::string WriteTaskList(const CHostTaskTree& tree, std::vector<std::string>* pLostPlaces)
{
    CJsonWriter w(pLostPlaces);
    return WriteDocument(w, tree);
}

CTaskListReadInfo LoadTaskListFile(const std::string& sPath, CHostTaskTree& tree, std::uint64_t nMaxSize)
{
#ifdef TASKHOST_FAST_JSON
    const CPaddedInput input = ReadPaddedInputFile(sPath, nMaxSize, simdjson::SIMDJSON_PADDING);
#else
    const CPaddedInput input = ReadPaddedInputFile(sPath, nMaxSize, 0);
#endif
    return ReadTaskListText(input.Bytes(), true, InputDisplayName(sPath), tree);
}

void SaveTaskListFile(const CHostTaskTree& tree, const std::string& sPath, std::vector<std::string>* pLostPlaces,
                      const std::function<void()>& beforeCommit)
{
    // Straight into the replacing file, piece by piece; a text that cannot be written leaves
    // the target as it was.
    CReplacingFile file(sPath);
    try {
        CJsonWriter w(pLostPlaces, [&file](std::string_view sPiece) { file.Write(sPiece); });
        file.Write(WriteDocument(w, tree));
    } catch (const CTaskListError& e) {
        throw CHostError("cannot write " + sPath + e.what());
    }
    if (beforeCommit)
        beforeCommit();
    file.Commit();
}
