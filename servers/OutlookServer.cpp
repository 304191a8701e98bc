/*
 * Answers automation calls from tables: an object lists its members in its constructor, and the
 * shared InvokeMember checks a call against that list, logs it, applies a planned failure and runs
 * the member's lambda. Calls lead from the application through name space, folder and collection
 * to a single task, and the objects share one COutlookServerState. That state keeps the log, the
 * planned failures, the cached listing and the recorded removals. Collections and tasks work on
 * copies, so the store changes only when CommitRemovals hands it what RecordRemoval collected.
 */
#include "OutlookServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <set>

#include "CodePage.h"
#include "Variant.h"

namespace outlookserver {

using platform::IDispatch;

namespace {

// The program's short name, for the warning line.
std::string ProgramName()
{
#ifdef _WIN32
    std::string s = _pgmptr ? _pgmptr : "";
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased.
    s.erase(0, s.find_last_of("\\/") + 1);
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".exe") == 0)
        s.erase(s.size() - 4);
    return s;
#else
    return program_invocation_short_name;
#endif
}

constexpr HRESULT E_UNEXPECTED_SERVER = static_cast<HRESULT>(0x8000FFFFu);
constexpr std::int32_t kTaskFolder = 13;  // olFolderTasks

std::string Hex(HRESULT hr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
    return sz;
}

// The text becomes part of the log line, which FailCall's sCall must match exactly, so a change of
// format here breaks such matches. Doubles show six decimals: 1.5 gives "1.500000". A type without
// a case shows its name alone.
std::string Describe(const VARIANT& v)
{
    std::string s = platform::VarTypeName(v.vt);
    switch (v.vt) {
    case VT_I2:
        return s + " " + std::to_string(v.iVal);
    case VT_I4:
        return s + " " + std::to_string(v.lVal);
    case VT_BSTR:
        return s + " \"" + platform::Utf16ToUtf8(platform::BstrView(v.bstrVal)) + "\"";
    case VT_BOOL:
        return s + (v.boolVal ? " true" : " false");
    case VT_R8:
        return s + " " + std::to_string(v.dblVal);
    case VT_DATE:
        return s + " " + std::to_string(v.date);
    default:
        return s;
    }
}

// An exception of the object model: DISP_E_EXCEPTION with this code and description.
struct CModelError {
    HRESULT hr;
    std::string sDescription;
};

// One entry of an object's member table. The size of argTypes is also the exact argument count, so
// an empty list means the member takes none.
struct Member {
    DISPID dispid;
    const char* szName;
    WORD wKind;
    // Accepted types of each argument, a list per argument.
    std::vector<std::vector<VARTYPE>> argTypes;
    // Gets the arguments in reading order and a result that is initialised and not null; it
    // reports failure by throwing.
    std::function<void(const std::vector<const VARIANT*>& args, VARIANT* pResult)> call;
};

class CObject : public IDispatch {
public:
    CObject(std::shared_ptr<COutlookServerState> pState, std::string sName)
        : m_pState(std::move(pState)), m_sName(std::move(sName))
    {
        m_pState->ObjectCreated();
    }
    virtual ~CObject() { m_pState->ObjectDestroyed(); }
    // The member lambdas capture this, so those in a copy would still work on the original object.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        ULONG n = --m_nRefs;
        if (n == 0) {
            try {
                m_pState->Record("~" + m_sName);
            } catch (const std::bad_alloc&) {
                // The line is lost, not the object's end.
            }
            // The destructor lowers the live count, so the "~" line is logged before the object
            // stops counting.
            delete this;
        }
        return n;
    }

    // No exception leaves a call into the server: out of memory anywhere in one is its result.
    HRESULT Invoke(DISPID dispid, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override
    {
        // Also catches what InvokeMember's own handlers cannot: memory running out while the log
        // line is built, or in Raise, which is called from inside those handlers.
        try {
            return InvokeMember(dispid, wFlags, pParams, pResult, pExcepInfo, puArgErr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Checks run in a fixed order: member and kind, named arguments, count, types. Only a call
    // that passes them all reaches the planned failures, so a refused call does not use up an
    // occurrence. The 0x8 in the kind test is DISPATCH_PROPERTYPUTREF.
    HRESULT InvokeMember(DISPID dispid, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr)
    {
        const Member* pMember = nullptr;
        for (const Member& m : m_members)
            if (m.dispid == dispid)
                pMember = &m;
        char szDispid[16];
        std::snprintf(szDispid, sizeof szDispid, "#%04X", static_cast<unsigned>(dispid));
        std::string sLine = m_sName + "." + (pMember ? pMember->szName : szDispid);
        // Holds sLine by reference, so an argument appended later shows in the refusal, as in
        // Items.Item(VT_BSTR "x") -> 0x80020005.
        auto refuse = [&](HRESULT hr) {
            m_pState->Record(sLine + " -> " + Hex(hr));
            return hr;
        };
        // Outlook takes a property get also when the caller says "method or property get".
        if (!pMember || !(wFlags & pMember->wKind) || (wFlags & (DISPATCH_PROPERTYPUT | 0x8)))
            return refuse(DISP_E_MEMBERNOTFOUND);
        UINT nArgs = pParams ? pParams->cArgs : 0;
        if (pParams && pParams->cNamedArgs)
            return refuse(DISP_E_NONAMEDARGS);
        if (nArgs != pMember->argTypes.size())
            return refuse(DISP_E_BADPARAMCOUNT);
        std::vector<const VARIANT*> args;
        std::string sArgs;
        for (UINT i = 0; i < nArgs; ++i) {
            // Stored last first.
            const VARIANT* pArg = &pParams->rgvarg[nArgs - 1 - i];
            const auto& allowed = pMember->argTypes[i];
            if (std::find(allowed.begin(), allowed.end(), pArg->vt) == allowed.end()) {
                // The caller gets the index into rgvarg, which runs backwards: of two arguments,
                // the first in reading order is index 1.
                if (puArgErr)
                    *puArgErr = nArgs - 1 - i;
                sLine += "(" + Describe(*pArg) + ")";
                return refuse(DISP_E_TYPEMISMATCH);
            }
            args.push_back(pArg);
            sArgs += (i ? ", " : "") + Describe(*pArg);
        }
        // A call without arguments gets no parentheses, so a planned failure must name it
        // "Items.Count", not "Items.Count()".
        if (nArgs)
            sLine += "(" + sArgs + ")";
        HRESULT hrFail;
        std::string sDescription;
        // A planned failure comes before the member runs: a failed Items.Remove leaves the
        // collection as it was and records nothing.
        if (m_pState->TakeFailure(sLine, hrFail, sDescription)) {
            m_pState->Record(sLine + " -> failed " + Hex(hrFail));
            return Raise(CModelError{hrFail, sDescription}, pExcepInfo);
        }
        m_pState->Record(sLine);
        if (pResult)
            platform::VariantClear(pResult);
        // The member fills a local result, so a failure halfway is cleared here and never reaches
        // the caller.
        VARIANT result;
        platform::VariantInit(&result);
        try {
            pMember->call(args, &result);
        } catch (const CModelError& e) {
            platform::VariantClear(&result);
            return Raise(e, pExcepInfo);
        } catch (const CTaskStoreError& e) {
            platform::VariantClear(&result);
            return Raise(CModelError{e.Code(), e.what()}, pExcepInfo);
        } catch (const std::bad_alloc&) {
            // Said by the code alone: a description would need memory.
            platform::VariantClear(&result);
            return E_OUTOFMEMORY;
        } catch (const std::exception& e) {
            // For exceptions that bring no code of their own. bad_alloc is a std::exception too,
            // so its handler has to stand before this one.
            platform::VariantClear(&result);
            return Raise(CModelError{E_UNEXPECTED_SERVER, e.what()}, pExcepInfo);
        }
        // The plain copy passes ownership of the string or object to the caller. Without pResult
        // the value is freed instead, so an unwanted Folder.Items is released at once and logs
        // "~Items".
        if (pResult)
            *pResult = result;
        else
            platform::VariantClear(&result);
        return S_OK;
    }

protected:
    static HRESULT Raise(const CModelError& e, EXCEPINFO* pExcepInfo)
    {
        if (pExcepInfo) {
            *pExcepInfo = EXCEPINFO{};
            // Only scode is set; wCode stays 0, since an EXCEPINFO carries its error in one of the
            // two. The caller frees the strings.
            pExcepInfo->scode = e.hr;
            pExcepInfo->bstrSource = platform::SysAllocString(u"Microsoft Outlook");
            pExcepInfo->bstrDescription = platform::SysAllocString(platform::Utf8ToUtf16(e.sDescription));
        }
        return DISP_E_EXCEPTION;
    }
    // Takes over the reference a new object starts with, so there is no AddRef here.
    static void SetObject(VARIANT* pResult, IDispatch* p)
    {
        pResult->vt = VT_DISPATCH;
        pResult->pdispVal = p;
    }
    static void SetText(VARIANT* pResult, const std::string& sUtf8)
    {
        pResult->vt = VT_BSTR;
        pResult->bstrVal = platform::SysAllocString(platform::Utf8ToUtf16(sUtf8));
    }
    static void SetDate(VARIANT* pResult, double d)
    {
        pResult->vt = VT_DATE;
        pResult->date = d;
    }

    // Shared, so the state lives at least as long as the last object a client still holds.
    std::shared_ptr<COutlookServerState> m_pState;
    std::string m_sName;
    std::vector<Member> m_members;

private:
    ULONG m_nRefs = 1;
};

// Holds its own copy of the task, so later changes to the folder or the collection do not show in
// it. The number in its name is the position at fetch time: after Remove(1), the former second
// task is fetched as Task(1).
class CTaskItem : public CObject {
public:
    CTaskItem(std::shared_ptr<COutlookServerState> pState, StoredTask task, long nPosition)
        : CObject(std::move(pState), "Task(" + std::to_string(nPosition) + ")"), m_task(std::move(task))
    {
        // Only the inner lambda is stored; it takes this and the member pointer by value, because
        // the helper itself ends with the constructor.
        auto text = [this](DISPID id, const char* sz, std::string StoredTask::*p) {
            m_members.push_back(
                {id, sz, DISPATCH_PROPERTYGET, {}, [this, p](auto&, VARIANT* r) { SetText(r, m_task.*p); }});
        };
        auto date = [this](DISPID id, const char* sz, double StoredTask::*p) {
            m_members.push_back(
                {id, sz, DISPATCH_PROPERTYGET, {}, [this, p](auto&, VARIANT* r) { SetDate(r, m_task.*p); }});
        };
        text(0x0037, "Subject", &StoredTask::sSubject);
        text(0x9100, "Body", &StoredTask::sBody);
        text(0x9001, "Categories", &StoredTask::sCategories);
        text(0xF01E, "EntryID", &StoredTask::sEntryID);
        text(0x811F, "Owner", &StoredTask::sOwner);
        text(0x8121, "Delegator", &StoredTask::sDelegator);
        m_members.push_back({0x0017, "Importance", DISPATCH_PROPERTYGET, {}, [this](auto&, VARIANT* r) {
                                 r->vt = VT_I4;
                                 r->lVal = m_task.nImportance;
                             }});
        m_members.push_back({0x811C, "Complete", DISPATCH_PROPERTYGET, {}, [this](auto&, VARIANT* r) {
                                 r->vt = VT_BOOL;
                                 // VARIANT_TRUE is -1, not 1, so a plain bool must not be assigned
                                 // here.
                                 r->boolVal = m_task.bComplete ? VARIANT_TRUE : VARIANT_FALSE;
                             }});
        date(0x810F, "DateCompleted", &StoredTask::dDateCompleted);
        date(0x8105, "DueDate", &StoredTask::dDueDate);
        date(0x8104, "StartDate", &StoredTask::dStartDate);
        date(0x3007, "CreationTime", &StoredTask::dCreationTime);
        date(0x3008, "LastModificationTime", &StoredTask::dLastModificationTime);
    }

private:
    StoredTask m_task;
};

// A snapshot with positions from 1. Remove closes the gap: with three tasks, Remove(1) makes the
// old second task number 1, so a caller that removes while looping should count down.
class CItems : public CObject {
public:
    CItems(std::shared_ptr<COutlookServerState> pState, std::vector<StoredTask> tasks)
        : CObject(std::move(pState), "Items"), m_tasks(std::move(tasks))
    {
        m_members.push_back({0x0050, "Count", DISPATCH_PROPERTYGET, {}, [this](auto&, VARIANT* r) {
                                 r->vt = VT_I4;
                                 r->lVal = static_cast<LONG>(m_tasks.size());
                             }});
        m_members.push_back({0x0051, "Item", DISPATCH_METHOD, {{VT_I2, VT_I4}}, [this](auto& args, VARIANT* r) {
                                 // A VT_I2 fills only two bytes of the union, so reading lVal for
                                 // it could pick up stale ones.
                                 long n = args[0]->vt == VT_I2 ? args[0]->iVal : args[0]->lVal;
                                 CheckIndex(n);
                                 SetObject(r, new CTaskItem(m_pState, m_tasks[static_cast<size_t>(n - 1)], n));
                             }});
        m_members.push_back({0x0054, "Remove", DISPATCH_METHOD, {{VT_I4}}, [this](auto& args, VARIANT*) {
                                 long n = args[0]->lVal;
                                 CheckIndex(n);
                                 // Recorded before the erase, which would destroy the task
                                 // referred to; if recording throws, the collection is still
                                 // whole.
                                 m_pState->RecordRemoval(m_tasks[static_cast<size_t>(n - 1)]);
                                 m_tasks.erase(m_tasks.begin() + (n - 1));
                             }});
    }

private:
    void CheckIndex(long n) const
    {
        // Testing n < 1 first keeps a negative n out of the unsigned cast. With three tasks, 1 to
        // 3 pass while 0 and 4 raise the error.
        if (n < 1 || static_cast<size_t>(n) > m_tasks.size())
            throw CModelError{DISP_E_BADINDEX, "Array index out of bounds."};
    }
    std::vector<StoredTask> m_tasks;
};

class CFolder : public CObject {
public:
    explicit CFolder(std::shared_ptr<COutlookServerState> pState) : CObject(std::move(pState), "Folder")
    {
        // Each read builds a new collection with its own numbering, so positions from one must not
        // be used in another.
        m_members.push_back({0x3100, "Items", DISPATCH_PROPERTYGET, {}, [this](auto&, VARIANT* r) {
                                 SetObject(r, new CItems(m_pState, m_pState->ListTasks()));
                             }});
    }
};

class CNameSpace : public CObject {
public:
    explicit CNameSpace(std::shared_ptr<COutlookServerState> pState) : CObject(std::move(pState), "NameSpace")
    {
        m_members.push_back(
            {0x210B, "GetDefaultFolder", DISPATCH_METHOD, {{VT_I4}}, [this](auto& args, VARIANT* r) {
                 if (args[0]->lVal != kTaskFolder)
                     throw CModelError{static_cast<HRESULT>(0x8004010Fu), "This stand-in has no folder of type " +
                                                                              std::to_string(args[0]->lVal) + "."};
                 SetObject(r, new CFolder(m_pState));
             }});
    }
};

class CApplication : public CObject {
public:
    explicit CApplication(std::shared_ptr<COutlookServerState> pState) : CObject(std::move(pState), "Application")
    {
        m_members.push_back({0x0110, "GetNamespace", DISPATCH_METHOD, {{VT_BSTR}}, [this](auto& args, VARIANT* r) {
                                 // The comparison is exact, so "mapi" is refused.
                                 if (platform::BstrView(args[0]->bstrVal) != u"MAPI")
                                     throw CModelError{E_INVALIDARG, "The only namespace is \"MAPI\"."};
                                 SetObject(r, new CNameSpace(m_pState));
                             }});
    }
};

}  // namespace

std::vector<StoredTask> COutlookServerState::Listing()
{
    if (m_listing && m_pStore->ListingIsCurrent())
        return *m_listing;
    // Dropped before the fetch: if that throws, no outdated listing remains and the next call asks
    // the store again.
    m_listing.reset();
    std::vector<StoredTask> tasks = m_pStore->FetchTasks();
    // Each task named once, however often the folder is read again (also after it changed).
    std::vector<const StoredTask*> lossy;
    // The set takes an EntryID only when the task has something to report, so a task that gains
    // such data later is still named. The pointers refer into tasks, which must not change until
    // the message is built.
    for (const StoredTask& task : tasks)
        if (!task.sNotCarried.empty() && m_warnedTasks.insert(task.sEntryID).second)
            lossy.push_back(&task);
    if (!lossy.empty()) {
        // With seven such tasks, five are named and the text ends in " and 2 more".
        constexpr std::size_t kNamed = 5;
        std::string s = std::to_string(lossy.size()) + (lossy.size() == 1 ? " task holds" : " tasks hold") +
                        " data that the import does not carry:";
        for (std::size_t i = 0; i < lossy.size() && i < kNamed; ++i)
            s += (i ? ", \"" : " \"") + lossy[i]->sSubject + "\" (" + lossy[i]->sNotCarried + ")";
        if (lossy.size() > kNamed)
            s += " and " + std::to_string(lossy.size() - kNamed) + " more";
        if (m_warn)
            m_warn(s);
        else
            std::fprintf(stderr, "%s: warning: %s\n", ProgramName().c_str(), s.c_str());
    }
    m_listing = tasks;
    return tasks;
}

std::string COutlookServerState::LogText() const
{
    std::string s;
    for (const std::string& sLine : m_log)
        s += sLine + "\n";
    return s;
}

std::vector<StoredTask> COutlookServerState::ListTasks()
{
    std::vector<StoredTask> tasks = Listing();
    if (m_pending.empty())
        return tasks;
    // Matches on EntryID and locator together, so a task with the same EntryID but another locator
    // stays listed.
    std::set<std::pair<std::string, std::string>> pending;
    for (const StoredTask& task : m_pending)
        pending.emplace(task.sEntryID, task.sLocator);
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                               [&](const StoredTask& t) {
                                   return pending.count({t.sEntryID, t.sLocator}) > 0;
                               }),
                tasks.end());
    return tasks;
}

CRemovalOutcome COutlookServerState::CommitRemovals()
{
    CRemovalOutcome outcome;
    // Emptied before the store is asked, so a task the store keeps shows up in the next listing
    // and must be recorded again to be removed. The clear makes sure of the empty state, which a
    // move alone does not promise in general.
    std::vector<StoredTask> tasks = std::move(m_pending);
    m_pending.clear();
    if (tasks.empty())
        return outcome;
    std::vector<std::pair<std::size_t, std::string>> kept;
    try {
        kept = m_pStore->RemoveTasks(tasks);
    } catch (const std::exception& e) {
        // The store could not even begin: every task stays.
        for (std::size_t i = 0; i < tasks.size(); ++i)
            kept.emplace_back(i, e.what());
    }
    // An index out of range is ignored, and of repeated ones the first reason stands. For three
    // tasks and answers 1, 1 and 7, task 1 is kept and tasks 0 and 2 count as removed.
    std::vector<bool> bKept(tasks.size(), false);
    for (const auto& [nIndex, sWhy] : kept) {
        if (nIndex >= tasks.size() || bKept[nIndex])
            continue;
        bKept[nIndex] = true;
        outcome.kept.emplace_back(tasks[nIndex].sSubject, sWhy);
    }
    for (std::size_t i = 0; i < tasks.size(); ++i)
        if (!bKept[i])
            outcome.removed.push_back(tasks[i].sSubject);
    return outcome;
}

// An occurrence below 1 counts as 1. sCall is compared with the whole log line, arguments
// included.
void COutlookServerState::FailCall(const std::string& sCall, HRESULT hr, int nOccurrence,
                                   const std::string& sDescription)
{
    m_failures.push_back(
        {sCall, hr, nOccurrence < 1 ? 1 : nOccurrence,
         sDescription.empty() ? "The stand-in server was told to fail " + sCall + "." : sDescription});
}

// Each matching call counts an entry down: with occurrence 2, the first call makes it 1 and
// passes, the second makes it 0, fails and erases the entry. The search stops at the entry that
// fires, so later ones for the same call are not counted down by it. Without a hit, hr and
// sDescription stay unset.
bool COutlookServerState::TakeFailure(const std::string& sCall, HRESULT& hr, std::string& sDescription)
{
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->sCall != sCall || --it->nRemaining > 0)
            continue;
        hr = it->hr;
        sDescription = it->sDescription;
        m_failures.erase(it);
        return true;
    }
    return false;
}

IDispatch* CreateOutlookApplication(std::shared_ptr<COutlookServerState> pState)
{
    // The reference count starts at 1 and belongs to the caller, who ends the object with Release.
    return new CApplication(std::move(pState));
}

}  // namespace outlookserver
