// A host of the plug-ins built without a C or C++ library, from one source by two compilers:
// clang for i686-pc-windows-msvc (the Microsoft C++ layout of virtual tables and thiscall, the
// layout a real host has) and mingw-w64's g++ (the layout the DLLs are built with). Each drives
// ganttconv.dll and mindmapconv.dll as a host does: it checks the entry points and the identity
// texts, exports its reference tree through each exporter, imports the exported file and the
// files named on its command line through each importer, and writes every call the converters
// make on its task tree, in order and with its arguments, to a log. A converter that reached a
// slot other than the one it meant would call another operation or pass other arguments: the
// two hosts' logs and exported files are compared byte for byte by the Windows stage.
//
// Usage: abi_host LOG [FILE.gan|FILE.mm]...
#include "TaskConverter.h"

extern "C" {
// These system calls are declared by hand, with built-in types. On 32-bit Windows, __stdcall and
// extern "C" decide both the decorated symbol, such as _LoadLibraryA@4, and who pops the
// arguments, so each signature must match the system's exactly.
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* szName);
__declspec(dllimport) void* __stdcall GetProcAddress(void* hModule, const char* szName);
__declspec(dllimport) void* __stdcall CreateFileA(const char* szName, unsigned long nAccess, unsigned long nShare,
                                                  void* pSecurity, unsigned long nCreate, unsigned long nFlags,
                                                  void* hTemplate);
__declspec(dllimport) int __stdcall WriteFile(void* hFile, const void* pData, unsigned long nCount,
                                              unsigned long* pWritten, void* pOverlapped);
__declspec(dllimport) int __stdcall CloseHandle(void* hFile);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long nWhich);
__declspec(dllimport) const char* __stdcall GetCommandLineA();
__declspec(dllimport) void __stdcall ExitProcess(unsigned nCode);
__declspec(dllimport) long __stdcall CoInitialize(void* pReserved);

// What the compilers may call for copies and for floating point, without a C library.
void* memcpy(void* pTo, const void* pFrom, decltype(sizeof 0) n)
{
    // Copies upwards byte by byte, so the ranges must not overlap with the destination above the
    // source. A count of 0 copies nothing, as n is tested before it is decremented.
    auto* p = static_cast<unsigned char*>(pTo);
    auto* q = static_cast<const unsigned char*>(pFrom);
    while (n--)
        *p++ = *q++;
    return pTo;
}
void* memset(void* pTo, int c, decltype(sizeof 0) n)
{
    auto* p = static_cast<unsigned char*>(pTo);
    while (n--)
        *p++ = static_cast<unsigned char>(c);
    return pTo;
}
// Microsoft-style objects that use floating point refer to this symbol, which the C library
// normally defines. Without it the link would fail.
int _fltused = 0;
}

// Placement new, which the C++ library would declare.
inline void* operator new(decltype(sizeof 0), void* p) noexcept { return p; }

namespace {

// ---------------------------------------------------------------------------------------------
// Text without a library

constexpr unsigned kLogSize = 8u << 20;
// The whole log stays in memory until Run writes it in one piece at the end, so a run that stops
// early leaves no log file.
char g_log[kLogSize];
unsigned g_nLog = 0;
// Set by Fail and not cleared again. It decides the last line of the log and whether the exit code
// is 1 or 0.
bool g_bFailed = false;

void Put(const char* sz)
{
    // One byte of g_log is kept free, so the buffer always ends in a zero. Text that would go
    // beyond it is dropped.
    while (*sz && g_nLog + 1 < kLogSize)
        g_log[g_nLog++] = *sz++;
}
void PutChar(char c)
{
    if (g_nLog + 1 < kLogSize)
        g_log[g_nLog++] = c;
}
void PutUnsigned(unsigned long n)
{
    // A 32-bit unsigned long has at most ten digits, so with the closing zero 11 of the 12 bytes
    // are used. The digits are filled in from the right: 305 puts 5 at index 10, 0 at 9 and 3 at
    // 8, and the text starts at sz + 8.
    char sz[12];
    int i = 11;
    sz[i] = 0;
    // The body runs before the test so that 0 is written as "0" and not as an empty text.
    do {
        sz[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    Put(sz + i);
}
void PutInt(long n)
{
    if (n < 0) {
        PutChar('-');
        // The negation is done in unsigned arithmetic because the lowest long has no positive
        // counterpart: -2147483648 becomes 2147483648 here, where -n would overflow.
        PutUnsigned(0ul - static_cast<unsigned long>(n));
    } else {
        PutUnsigned(static_cast<unsigned long>(n));
    }
}
void PutHex(unsigned long n)
{
    static const char kDigits[] = "0123456789abcdef";
    // Takes four bits at a time from the top, always eight digits, so 0x1F gives 0000001f. The
    // fixed width lets PutDouble join two halves without losing zeros.
    for (int i = 7; i >= 0; --i)
        PutChar(kDigits[(n >> (4 * i)) & 15]);
}
// A double by its bits: exact, and no conversion code of a library.
void PutDouble(double d)
{
    // Relies on unsigned long having 32 bits and on x86 storing the low half first, hence aBits[1]
    // is written before aBits[0]. 12.5 appears as 0x4029000000000000.
    unsigned long aBits[2];
    memcpy(aBits, &d, sizeof d);
    Put("0x");
    PutHex(aBits[1]);
    PutHex(aBits[0]);
}
void PutText(const char* sz)
{
    // A null pointer is logged without quotes, so it can be told from an empty text, which appears
    // as "".
    if (!sz) {
        Put("null");
        return;
    }
    PutChar('"');
    for (; *sz; ++sz) {
        // The unsigned type matters: a plain char at or above 0x80 could be negative, would then
        // be taken for a control character and would give a negative index into kDigits.
        const unsigned char c = static_cast<unsigned char>(*sz);
        if (c == '"' || c == '\\') {
            PutChar('\\');
            PutChar(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7F) {
            // Control characters and bytes from 0x7F up become \x and two digits, so a newline is
            // written as \x0a and a text cannot break the log's line structure.
            Put("\\x");
            static const char kDigits[] = "0123456789abcdef";
            PutChar(kDigits[c >> 4]);
            PutChar(kDigits[c & 15]);
        } else {
            PutChar(static_cast<char>(c));
        }
    }
    PutChar('"');
}
bool Equal(const char* a, const char* b)
{
    // Null equals only null and is never read through. The comparison below is exact, so "GAN" and
    // "gan" differ.
    if (!a || !b)
        return a == b;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}
void Fail(const char* szWhat, const char* szDetail = nullptr)
{
    g_bFailed = true;
    Put("FAILED: ");
    Put(szWhat);
    if (szDetail) {
        PutChar(' ');
        Put(szDetail);
    }
    PutChar('\n');
}

// One line per call: the operation's name, its arguments, and what it answered.
struct CCall {
    // Writes the name and the opening bracket at once. The arguments must then follow in order,
    // and exactly one of Returns, ReturnsText or Done must close the line, giving for example
    // GetTaskPriority(3, 1) -> 7.
    explicit CCall(const char* szName)
    {
        Put(szName);
        PutChar('(');
    }
    CCall& Arg(long n)
    {
        Sep();
        PutInt(n);
        return *this;
    }
    CCall& ArgU(unsigned long n)
    {
        Sep();
        PutUnsigned(n);
        return *this;
    }
    CCall& ArgD(double d)
    {
        Sep();
        PutDouble(d);
        return *this;
    }
    CCall& ArgS(const char* sz)
    {
        Sep();
        PutText(sz);
        return *this;
    }
    void Sep()
    {
        // The first argument only sets the flag; each later one puts a comma before itself.
        if (m_bArgs)
            Put(", ");
        m_bArgs = true;
    }
    template <typename T>
    T Returns(T value)
    {
        Put(") -> ");
        // Picks the double at compile time without type traits. An integer turns 0.5 into 0, but
        // bool turns it into true, so the size test is what keeps bool out. Other values go
        // through long: E_NOINTERFACE, 0x80004002, is logged as -2147467262.
        if constexpr (sizeof(T) == sizeof(double) && static_cast<T>(0.5) != 0)
            PutDouble(static_cast<double>(value));
        else
            PutInt(static_cast<long>(value));
        PutChar('\n');
        return value;
    }
    // Hands back the same pointer it logged, so the converter receives the host's own text and not
    // a copy.
    const char* ReturnsText(const char* sz)
    {
        Put(") -> ");
        PutText(sz);
        PutChar('\n');
        return sz;
    }
    void Done() { Put(")\n"); }
    bool m_bArgs = false;
};

// ---------------------------------------------------------------------------------------------
// The task tree, the host's side of the contract

constexpr unsigned kMaxTasks = 4096;
// The pool serves the whole run. Clear does not rewind g_nPool, so texts kept for an earlier
// import still take up room, and pointers into the pool stay valid until the process ends.
constexpr unsigned kPoolSize = 8u << 20;
char g_pool[kPoolSize];
unsigned g_nPool = 0;

// Copies a text into the pool, because the converter's buffer need not outlive the call. Null
// stays null, which is why the callers replace it with "" first.
const char* Keep(const char* sz)
{
    if (!sz)
        return nullptr;
    unsigned n = 0;
    while (sz[n])
        ++n;
    // The closing zero is counted, so "Ann" needs four bytes. When the text does not fit, the run
    // is marked as failed and the caller gets "", a pointer it can still read.
    if (g_nPool + n + 1 > kPoolSize) {
        Fail("the text pool is full");
        return "";
    }
    char* p = g_pool + g_nPool;
    memcpy(p, sz, n + 1);
    g_nPool += n + 1;
    return p;
}

// Plain data without constructors, so Append can zero a record with memset. The handle fields hold
// 1-based handles with 0 for none. The texts point to literals or into the pool, and no record
// frees them.
struct CTask {
    TaskHandle hParent;
    // Children form a singly linked list in order of creation. hLastChild lets Append add a child
    // without walking the list.
    TaskHandle hFirstChild, hLastChild, hNext;
    const char *szTitle, *szComments, *szStatus, *szFileRef, *szCreatedBy, *szExternalId, *szVersion;
    const char *szAllocatedBy, *szCategory, *szDepends, *szWebColor;
    const char* aAllocatedTo[8];
    int nAllocatedTo;
    COLORREF color;
    int nPriority, nPercent, nRisk, nPosition, nEstimateUnits, nSpentUnits, nRegularity;
    double dEstimate, dSpent, dCost;
    time32_t tModified, tDone, tStart, tDue, tCreated;
    BOOL bFlag, bRecalcFromDue;
    DWORD dwSpecific1, dwSpecific2;
};

// Tasks live in an array and a handle is the index plus one, leaving 0 for "no task" or the top
// level. The interface's operations log themselves; Clear, Build and Count are the host's own,
// write no log line and are not virtual, so they add no slot to the table.
class CAbiTree final : public ITaskTreeEx2 {
public:
    void Clear()
    {
        // Old records are not wiped here, since Append zeroes each one when it is used again.
        // Handles restart at 1, and those of the former tree count as unknown until as many tasks
        // exist again.
        m_nTasks = 0;
        m_hFirst = m_hLast = 0;
        m_szProject = "";
    }
    // Builds a task without a log line, for the tree that is exported.
    CTask& Build(const char* szTitle, TaskHandle hParent)
    {
        // Append answers 0 when the array is full, and 0 has no record, so the caller must stay
        // within kMaxTasks. hParent must be 0 or the handle of an existing task, as it is not
        // checked here.
        TaskHandle h = Append(szTitle, hParent);
        return m_aTasks[h - 1];
    }
    TaskHandle Count() const { return m_nTasks; }

    HRESULT QueryInterface(REFIID riid, void** ppObject) override
    {
        CCall call("QueryInterface");
        call.ArgS(IsEqualGUID(riid, IID_ITaskTreeEx2)  ? "ITaskTreeEx2"
                  : IsEqualGUID(riid, IID_ITaskTreeEx) ? "ITaskTreeEx"
                                                       : "other");
        // The refusals follow the COM convention: no place for the answer gives E_POINTER, and an
        // unknown interface gives E_NOINTERFACE with the caller's pointer already set to null.
        if (!ppObject)
            return call.Returns(E_POINTER);
        *ppObject = nullptr;
        if (!IsEqualGUID(riid, IID_ITaskTreeEx2) && !IsEqualGUID(riid, IID_ITaskTreeEx))
            return call.Returns(E_NOINTERFACE);
        *ppObject = static_cast<ITaskTreeEx2*>(this);
        return call.Returns(S_OK);
    }
    const char* GetProjectName() const override { return CCall("GetProjectName").ReturnsText(m_szProject); }
    bool SetProjectName(const char* szName) override
    {
        CCall("SetProjectName").ArgS(szName).Done();
        // Null is stored as "", so GetProjectName never answers null, although the log still shows
        // that null was passed.
        m_szProject = Keep(szName ? szName : "");
        return true;
    }
    TaskHandle NewTask(const char* szTitle, TaskHandle hParent) override
    {
        CCall call("NewTask");
        call.ArgS(szTitle).ArgU(hParent);
        // 0 means the top level and must not reach Valid, which would mark the run as failed.
        if (hParent && !Valid(hParent))
            return call.Returns(TaskHandle{0});
        return call.Returns(Append(szTitle, hParent));
    }
    TaskHandle GetFirstTask(TaskHandle hParent) const override
    {
        CCall call("GetFirstTask");
        call.ArgU(hParent);
        // Here too 0 stands for the top level, so it is answered from the tree's own list before
        // Valid is asked.
        if (!hParent)
            return call.Returns(m_hFirst);
        return call.Returns(Valid(hParent) ? T(hParent).hFirstChild : TaskHandle{0});
    }
    TaskHandle GetNextTask(TaskHandle hTask) const override
    {
        CCall call("GetNextTask");
        call.ArgU(hTask);
        // The last sibling answers 0, which ends a converter's loop. Asking for the sibling of 0
        // itself fails the run, because Valid refuses it.
        return call.Returns(Valid(hTask) ? T(hTask).hNext : TaskHandle{0});
    }

// The macros build the log name from the method name with #Name, so the two cannot drift apart. An
// unknown handle is answered with null, while a field that was never set answers "".
#define ABI_TEXT_GETTER(Name, member)                                                                             \
    const char* Name(TaskHandle hTask) const override                                                             \
    {                                                                                                             \
        CCall call(#Name);                                                                                        \
        call.ArgU(hTask);                                                                                         \
        return call.ReturnsText(Valid(hTask) ? T(hTask).member : nullptr);                                        \
    }
// Type is the interface's return type. The cast narrows the stored field to it, for example the
// int nPercent to unsigned char, and also lets Returns log the value as the converter receives it.
#define ABI_VALUE_GETTER(Type, Name, member)                                                                      \
    Type Name(TaskHandle hTask) const override                                                                    \
    {                                                                                                             \
        CCall call(#Name);                                                                                        \
        call.ArgU(hTask);                                                                                         \
        return call.Returns(Valid(hTask) ? static_cast<Type>(T(hTask).member) : static_cast<Type>(0));            \
    }
// bCalc is logged but does not change the answer: this host calculates nothing from subtasks and
// returns the stored value either way.
#define ABI_CALC_GETTER(Type, Name, member)                                                                       \
    Type Name(TaskHandle hTask, BOOL bCalc) const override                                                        \
    {                                                                                                             \
        CCall call(#Name);                                                                                        \
        call.ArgU(hTask).Arg(bCalc);                                                                              \
        return call.Returns(Valid(hTask) ? static_cast<Type>(T(hTask).member) : static_cast<Type>(0));            \
    }
// The log shows the argument as it came, null included, while the record stores "" for null. Later
// getters therefore return a readable text.
#define ABI_TEXT_SETTER(Name, member)                                                                             \
    bool Name(TaskHandle hTask, const char* sz) override                                                          \
    {                                                                                                             \
        CCall call(#Name);                                                                                        \
        call.ArgU(hTask).ArgS(sz);                                                                                \
        if (!Valid(hTask))                                                                                        \
            return call.Returns(false);                                                                           \
        M(hTask).member = Keep(sz ? sz : "");                                                                     \
        return call.Returns(true);                                                                                \
    }
// Type is the parameter type of the interface, so a priority arrives as signed char and is widened
// into the int field with its sign. Values are stored as given, without a range check.
#define ABI_VALUE_SETTER(Type, Name, member)                                                                      \
    bool Name(TaskHandle hTask, Type value) override                                                              \
    {                                                                                                             \
        CCall call(#Name);                                                                                        \
        call.ArgU(hTask).Arg(static_cast<long>(value));                                                           \
        if (!Valid(hTask))                                                                                        \
            return call.Returns(false);                                                                           \
        M(hTask).member = value;                                                                                  \
        return call.Returns(true);                                                                                \
    }

    ABI_TEXT_GETTER(GetTaskTitle, szTitle)
    ABI_TEXT_GETTER(GetTaskComments, szComments)
    ABI_TEXT_GETTER(GetTaskStatus, szStatus)
    ABI_TEXT_GETTER(GetTaskFileReferencePath, szFileRef)
    std::uint32_t GetTaskID(TaskHandle hTask) const override
    {
        // The handle doubles as the ID, so IDs follow the order of creation. The reference tree
        // relies on this when it names a dependency by number.
        CCall call("GetTaskID");
        call.ArgU(hTask);
        return call.Returns(Valid(hTask) ? hTask : 0u);
    }
    ABI_VALUE_GETTER(COLORREF, GetTaskColor, color)
    ABI_CALC_GETTER(int, GetTaskPriority, nPriority)
    ABI_CALC_GETTER(unsigned char, GetTaskPercentDone, nPercent)
    double GetTaskTimeEstimate(TaskHandle hTask, int& nUnits, BOOL bCalc) const override
    {
        CCall call("GetTaskTimeEstimate");
        call.ArgU(hTask).Arg(bCalc);
        // The unit is set even for an unknown handle, so the converter never reads an unset
        // variable. It is not part of the log line, which shows only the time.
        nUnits = Valid(hTask) ? T(hTask).nEstimateUnits : 0;
        return call.Returns(Valid(hTask) ? T(hTask).dEstimate : 0.0);
    }
    double GetTaskTimeSpent(TaskHandle hTask, int& nUnits, BOOL bCalc) const override
    {
        CCall call("GetTaskTimeSpent");
        call.ArgU(hTask).Arg(bCalc);
        nUnits = Valid(hTask) ? T(hTask).nSpentUnits : 0;
        return call.Returns(Valid(hTask) ? T(hTask).dSpent : 0.0);
    }
    ABI_VALUE_GETTER(time32_t, GetTaskLastModified, tModified)
    ABI_VALUE_GETTER(time32_t, GetTaskDoneDate, tDone)
    ABI_VALUE_GETTER(time32_t, GetTaskStartDate, tStart)
    ABI_VALUE_GETTER(int, GetTaskPosition, nPosition)
    const char* GetTaskAttribute(TaskHandle hTask, const char* szAttrib) const override
    {
        CCall call("GetTaskAttribute");
        call.ArgU(hTask).ArgS(szAttrib);
        if (!Valid(hTask))
            return call.ReturnsText(nullptr);
        // Two attribute names are known, compared with regard to case. Any other is answered with
        // "", not null, and the log still shows which name was asked for.
        if (Equal(szAttrib, "TEXTWEBCOLOR"))
            return call.ReturnsText(T(hTask).szWebColor);
        if (Equal(szAttrib, "DEPENDS"))
            return call.ReturnsText(T(hTask).szDepends);
        return call.ReturnsText("");
    }

    ABI_TEXT_SETTER(SetTaskComments, szComments)
    bool SetTaskAllocatedTo(TaskHandle hTask, const char* sz) override
    {
        CCall call("SetTaskAllocatedTo");
        call.ArgU(hTask).ArgS(sz);
        if (!Valid(hTask))
            return call.Returns(false);
        // Replaces the whole list: entry 0 is overwritten and the count becomes 1. Older entries
        // stay in the array but are out of reach, since GetTaskAllocatedTo checks against the
        // count.
        M(hTask).aAllocatedTo[0] = Keep(sz ? sz : "");
        M(hTask).nAllocatedTo = 1;
        return call.Returns(true);
    }
    ABI_TEXT_SETTER(SetTaskAllocatedBy, szAllocatedBy)
    ABI_TEXT_SETTER(SetTaskCategory, szCategory)
    ABI_TEXT_SETTER(SetTaskStatus, szStatus)
    ABI_TEXT_SETTER(SetTaskFileReferencePath, szFileRef)
    ABI_VALUE_SETTER(COLORREF, SetTaskColor, color)
    ABI_VALUE_SETTER(signed char, SetTaskPriority, nPriority)
    ABI_VALUE_SETTER(int, SetTaskPercentDone, nPercent)
    bool SetTaskTimeEstimate(TaskHandle hTask, double dTime, int nUnits) override
    {
        CCall call("SetTaskTimeEstimate");
        call.ArgU(hTask).ArgD(dTime).Arg(nUnits);
        if (!Valid(hTask))
            return call.Returns(false);
        // The time and its unit are stored as a pair without conversion, so the getter returns
        // exactly the bits that were passed.
        M(hTask).dEstimate = dTime;
        M(hTask).nEstimateUnits = nUnits;
        return call.Returns(true);
    }
    bool SetTaskTimeSpent(TaskHandle hTask, double dTime, int nUnits) override
    {
        CCall call("SetTaskTimeSpent");
        call.ArgU(hTask).ArgD(dTime).Arg(nUnits);
        if (!Valid(hTask))
            return call.Returns(false);
        M(hTask).dSpent = dTime;
        M(hTask).nSpentUnits = nUnits;
        return call.Returns(true);
    }
    ABI_VALUE_SETTER(time32_t, SetTaskLastModified, tModified)
    ABI_VALUE_SETTER(time32_t, SetTaskDoneDate, tDone)
    ABI_VALUE_SETTER(time32_t, SetTaskDueDate, tDue)
    ABI_VALUE_SETTER(time32_t, SetTaskStartDate, tStart)
    ABI_VALUE_SETTER(int, SetTaskPosition, nPosition)
    ABI_VALUE_SETTER(BOOL, SetTaskFlag, bFlag)
    ABI_VALUE_GETTER(unsigned char, IsTaskFlagged, bFlag)

    ABI_TEXT_GETTER(GetTaskCreatedBy, szCreatedBy)
    ABI_VALUE_GETTER(time32_t, GetTaskCreationDate, tCreated)
    ABI_TEXT_SETTER(SetTaskCreatedBy, szCreatedBy)
    ABI_VALUE_SETTER(time32_t, SetTaskCreationDate, tCreated)

    ABI_CALC_GETTER(time32_t, GetTaskDueDate, tDue)
    ABI_CALC_GETTER(int, GetTaskRisk, nRisk)
    ABI_TEXT_GETTER(GetTaskExternalID, szExternalId)
    ABI_VALUE_SETTER(int, SetTaskRisk, nRisk)
    ABI_TEXT_SETTER(SetTaskExternalID, szExternalId)

    ABI_CALC_GETTER(double, GetTaskCost, dCost)
    bool SetTaskCost(TaskHandle hTask, double dCost) override
    {
        CCall call("SetTaskCost");
        call.ArgU(hTask).ArgD(dCost);
        if (!Valid(hTask))
            return call.Returns(false);
        M(hTask).dCost = dCost;
        return call.Returns(true);
    }
    ABI_TEXT_SETTER(SetTaskDependency, szDepends)

    bool SetTaskRecurrence(TaskHandle hTask, int nRegularity, DWORD dwSpecific1, DWORD dwSpecific2,
                           BOOL bRecalcFromDue) override
    {
        CCall call("SetTaskRecurrence");
        call.ArgU(hTask).Arg(nRegularity).ArgU(dwSpecific1).ArgU(dwSpecific2).Arg(bRecalcFromDue);
        if (!Valid(hTask))
            return call.Returns(false);
        CTask& t = M(hTask);
        t.nRegularity = nRegularity;
        t.dwSpecific1 = dwSpecific1;
        t.dwSpecific2 = dwSpecific2;
        t.bRecalcFromDue = bRecalcFromDue;
        return call.Returns(true);
    }
    bool GetTaskRecurrence(TaskHandle hTask, int& nRegularity, DWORD& dwSpecific1, DWORD& dwSpecific2,
                           BOOL& bRecalcFromDue) const override
    {
        CCall call("GetTaskRecurrence");
        call.ArgU(hTask);
        // The check is made once and its result reused, so an unknown handle is reported once. All
        // four outputs are set in either case.
        const bool bValid = Valid(hTask);
        nRegularity = bValid ? T(hTask).nRegularity : 0;
        dwSpecific1 = bValid ? T(hTask).dwSpecific1 : 0;
        dwSpecific2 = bValid ? T(hTask).dwSpecific2 : 0;
        bRecalcFromDue = bValid ? T(hTask).bRecalcFromDue : FALSE;
        return call.Returns(bValid);
    }
    ABI_TEXT_SETTER(SetTaskVersion, szVersion)
    ABI_TEXT_GETTER(GetTaskVersion, szVersion)

    unsigned char GetTaskAllocatedToCount(TaskHandle hTask) const override
    {
        CCall call("GetTaskAllocatedToCount");
        call.ArgU(hTask);
        // The conditional yields an int; the cast makes Returns deduce the type the interface
        // returns.
        return call.Returns(static_cast<unsigned char>(Valid(hTask) ? T(hTask).nAllocatedTo : 0));
    }
    bool AddTaskAllocatedTo(TaskHandle hTask, const char* sz) override
    {
        CCall call("AddTaskAllocatedTo");
        call.ArgU(hTask).ArgS(sz);
        // The array holds eight people. A ninth is refused with false but does not fail the run,
        // unlike an unknown handle.
        if (!Valid(hTask) || T(hTask).nAllocatedTo >= 8)
            return call.Returns(false);
        CTask& t = M(hTask);
        // Adds behind the present entries: after SetTaskAllocatedTo has stored one person at index
        // 0, the next goes to index 1.
        t.aAllocatedTo[t.nAllocatedTo++] = Keep(sz ? sz : "");
        return call.Returns(true);
    }
    const char* GetTaskAllocatedTo(TaskHandle hTask, int nIndex) const override
    {
        CCall call("GetTaskAllocatedTo");
        call.ArgU(hTask).Arg(nIndex);
        // Indexes count from 0, so a task with two people answers 0 and 1. Any other index gives
        // null without failing the run.
        if (!Valid(hTask) || nIndex < 0 || nIndex >= T(hTask).nAllocatedTo)
            return call.ReturnsText(nullptr);
        return call.ReturnsText(T(hTask).aAllocatedTo[nIndex]);
    }

private:
    bool Valid(TaskHandle h) const
    {
        // Handles from 1 to m_nTasks exist. Anything else marks the whole run as failed, and the
        // message lands inside the open log line of the call that asked.
        if (h >= 1 && h <= m_nTasks)
            return true;
        Fail("a call on a task that does not exist");
        return false;
    }
    // T and M do not check the handle. Call Valid first, since 0 would reach in front of the
    // array.
    const CTask& T(TaskHandle h) const { return m_aTasks[h - 1]; }
    CTask& M(TaskHandle h) { return m_aTasks[h - 1]; }
    TaskHandle Append(const char* szTitle, TaskHandle hParent)
    {
        if (m_nTasks >= kMaxTasks) {
            Fail("too many tasks for this host");
            return 0;
        }
        CTask& t = m_aTasks[m_nTasks++];
        // Needed because Clear leaves old records in place; without it a reused record would carry
        // links and dates from the former tree.
        memset(&t, 0, sizeof t);
        // Read after the increment, so the first task gets handle 1.
        const TaskHandle h = m_nTasks;
        t.hParent = hParent;
        t.szTitle = Keep(szTitle ? szTitle : "");
        // The zeroed pointers are replaced by "" so that the getters answer an empty text, not
        // null, for fields nobody set.
        t.szComments = t.szStatus = t.szFileRef = t.szCreatedBy = t.szExternalId = t.szVersion = "";
        t.szAllocatedBy = t.szCategory = t.szDepends = t.szWebColor = "";
        // The references pick either the parent's pair of links or the tree's own, so one piece of
        // code serves both levels. In the reference tree, task 2 becomes first and last child of
        // task 1; task 3 then becomes the next of 2 and the new last child.
        TaskHandle& hLast = hParent ? M(hParent).hLastChild : m_hLast;
        TaskHandle& hFirst = hParent ? M(hParent).hFirstChild : m_hFirst;
        if (hLast)
            M(hLast).hNext = h;
        else
            hFirst = h;
        hLast = h;
        return h;
    }

    // A fixed array, so records never move and the references from Build stay valid. It makes the
    // object large, which suits static storage and not the stack.
    CTask m_aTasks[kMaxTasks];
    TaskHandle m_nTasks = 0;
    TaskHandle m_hFirst = 0, m_hLast = 0;
    const char* m_szProject = "";
};

// Made when the host starts: without a runtime nothing runs the constructors of globals.
alignas(CAbiTree) unsigned char g_treeStorage[sizeof(CAbiTree)];
CAbiTree* g_pTree = nullptr;

// The reference tree: every kind of field the exporters read, people on several tasks, nesting.
void BuildReferenceTree(CAbiTree& tree)
{
    // Clearing first makes the handles start at 1 again; the parents and the dependency below are
    // written as fixed numbers and depend on the order of the Build calls.
    tree.Clear();
    CTask& plan = tree.Build("Plan the move", 0);
    // The line break, the ampersand and the quotes have to be escaped or kept by an exporter that
    // writes XML, so this text exercises that path.
    plan.szComments = "Two weeks\nof packing & \"boxes\"";
    plan.nPriority = 7;
    plan.nPercent = 40;
    plan.tStart = 1233964800;  // 2009-02-07
    plan.tDue = 1235174400;    // 2009-02-21
    plan.tModified = 1233000000;
    plan.tCreated = 1232000000;
    plan.szCreatedBy = "Ann";
    plan.szExternalId = "17";
    plan.szCategory = "Home";
    plan.szStatus = "Open";
    plan.szFileRef = "http://example.invalid/plan";
    // A COLORREF holds red in its lowest byte, so 0x0000FF is the same red as the web colour
    // #ff0000 below.
    plan.color = 0x0000FF;
    plan.szWebColor = "#ff0000";
    plan.dEstimate = 12.5;
    plan.nEstimateUnits = 1;
    plan.dCost = 99.75;
    plan.aAllocatedTo[0] = "Ann";
    // Written in lower case here and as "Bob" on the next task, so it matters to the output
    // whether an exporter compares names with regard to case.
    plan.aAllocatedTo[1] = "bob";
    plan.nAllocatedTo = 2;
    CTask& boxes = tree.Build("Buy boxes", 1);
    boxes.nPriority = 3;
    boxes.tStart = 1233964800;
    // One day, 86400 seconds, after the start. The done date is the same moment, to go with the
    // 100 percent.
    boxes.tDue = 1234051200;
    boxes.tDone = 1234051200;
    boxes.nPercent = 100;
    boxes.aAllocatedTo[0] = "Bob";
    boxes.nAllocatedTo = 1;
    CTask& pack = tree.Build("Pack <books>", 1);
    pack.nPriority = -1;
    pack.tStart = 1234137600;
    pack.tDue = 1234742400;
    // Refers to "Buy boxes", the second task built, whose handle and ID are 2. Inserting a task
    // before it would shift this number.
    pack.szDepends = "2";
    pack.aAllocatedTo[0] = "Ann";
    pack.nAllocatedTo = 1;
    CTask& call = tree.Build("Call the landlord", 0);
    call.nPriority = 10;
    call.bFlag = TRUE;
    call.szVersion = "1.2";
    call.nRegularity = 2;
    call.dwSpecific1 = 1;
    call.dwSpecific2 = 0x7F;
}

}  // namespace

// Layouts.cpp takes the tree alone, for the compilers' tables of its virtual functions.
#ifndef LAYOUT_TREE_ONLY
namespace {

// ---------------------------------------------------------------------------------------------
// The host's work

const char* Extension(const char* szPath)
{
    // The text after the last dot counts, but a later slash or backslash discards it, so a dot in
    // a folder name is ignored: "a.b\plan" gives "" and "a.b\plan.gan" gives "gan". The result
    // points into the path.
    const char* szDot = nullptr;
    for (const char* p = szPath; *p; ++p)
        if (*p == '.')
            szDot = p + 1;
        else if (*p == '\\' || *p == '/')
            szDot = nullptr;
    return szDot ? szDot : "";
}

// The first four fields are the expected values from Run's table, and Load fills in the two entry
// points. szExtension also names the exported file and selects files from the command line.
struct CLibrary {
    const char* szFile;
    const char* szMenu;
    const char* szFilter;
    const char* szExtension;
    PFN_CreateExportInterface pfnExporter;
    PFN_CreateImportInterface pfnImporter;
};

// A template because it serves both the exporter and the importer, each called through its own
// interface type. The texts are logged before they are compared, so a mismatch can be read in the
// log.
template <typename Converter>
void CheckIdentity(Converter* p, const CLibrary& lib)
{
    // Slots 1 to 3; slot 0 is Release.
    Put("identity: ");
    PutText(p->GetMenuText());
    Put(", ");
    PutText(p->GetFileFilter());
    Put(", ");
    PutText(p->GetDefaultExtension());
    PutChar('\n');
    if (!Equal(p->GetMenuText(), lib.szMenu) || !Equal(p->GetFileFilter(), lib.szFilter) ||
        !Equal(p->GetDefaultExtension(), lib.szExtension))
        Fail("identity texts of", lib.szFile);
}

bool Load(CLibrary& lib)
{
    // The module is not released again, so the entry points kept in lib stay valid until the
    // process ends.
    void* hModule = LoadLibraryA(lib.szFile);
    if (!hModule) {
        Fail("cannot load", lib.szFile);
        return false;
    }
    auto pfnVersion = reinterpret_cast<PFN_GetInterfaceVersion>(GetProcAddress(hModule, "GetInterfaceVersion"));
    lib.pfnExporter = reinterpret_cast<PFN_CreateExportInterface>(GetProcAddress(hModule, "CreateExportInterface"));
    lib.pfnImporter = reinterpret_cast<PFN_CreateImportInterface>(GetProcAddress(hModule, "CreateImportInterface"));
    if (!pfnVersion || !lib.pfnExporter || !lib.pfnImporter) {
        Fail("missing entry points in", lib.szFile);
        return false;
    }
    Put("== ");
    Put(lib.szFile);
    Put(": interface version ");
    PutInt(pfnVersion());
    PutChar('\n');
    // A different version marks the run as failed, but the library is still used, so the log also
    // shows what its converters do.
    if (pfnVersion() != TASKCONV_INTERFACE_VERSION)
        Fail("interface version of", lib.szFile);
    return true;
}

void ImportFile(CLibrary& lib, const char* szPath, const char* szShownName)
{
    // Each file gets a new importer. It is given back through Release and not with delete, because
    // the DLL created it and must free it.
    ITaskImporter* pImporter = lib.pfnImporter();
    if (!pImporter) {
        Fail("no importer from", lib.szFile);
        return;
    }
    CheckIdentity(pImporter, lib);
    // Empties the tree so that the handles and the task count logged below belong to this file
    // alone.
    g_pTree->Clear();
    Put("-- import ");
    Put(szShownName);
    PutChar('\n');
    // A false result is only logged and does not fail the run, whereas a failed export does. A
    // difference between the hosts would still show in their logs.
    const bool bOk = pImporter->Import(szPath, g_pTree);
    Put("-> ");
    Put(bOk ? "true" : "false");
    Put(", tasks ");
    PutUnsigned(g_pTree->Count());
    PutChar('\n');
    pImporter->Release();
}

// The command line's words, in place: quotes group, as the system's programs read them.
int SplitCommandLine(char* sz, char** aArgs, int nMax)
{
    int n = 0;
    while (*sz && n < nMax) {
        while (*sz == ' ' || *sz == '\t')
            ++sz;
        if (!*sz)
            break;
        // A quote counts only at the start of a word, and the word then runs to the next quote.
        // The line abi_host "my log.txt" a.gan gives three words, the second being my log.txt
        // without its quotes.
        bool bQuoted = *sz == '"';
        if (bQuoted)
            ++sz;
        aArgs[n++] = sz;
        while (*sz && (bQuoted ? *sz != '"' : (*sz != ' ' && *sz != '\t')))
            ++sz;
        // Overwrites the closing quote or blank with the word's end and steps past it. At the end
        // of the line there is nothing to overwrite, and stepping on would leave the buffer.
        if (*sz)
            *sz++ = 0;
    }
    return n;
}

// A private copy, because SplitCommandLine writes zeros into the text it splits. The buffer starts
// zeroed and its last byte is never written, so the copy is always terminated.
char g_commandLine[8192];

int Run()
{
    const char* szLine = GetCommandLineA();
    unsigned n = 0;
    while (szLine[n] && n + 1 < sizeof g_commandLine)
        g_commandLine[n] = szLine[n], ++n;
    char* aArgs[64];
    const int nArgs = SplitCommandLine(g_commandLine, aArgs, 64);
    // Word 0 is the program and word 1 the log, so fewer than two is a usage error. The exit codes
    // are 2 for that, 3 when the log cannot be written, 1 for a failed check and 0 otherwise.
    if (nArgs < 2)
        return 2;
    const char* szLog = aArgs[1];

    // Runs the constructor in the static storage, which also sets up the table of virtual
    // functions. This must come before any converter is handed the tree.
    g_pTree = new (g_treeStorage) CAbiTree;
    // The host initialises COM on its thread; the converters create their DOM through it.
    CoInitialize(nullptr);
    CLibrary aLibraries[] = {
        {"ganttconv.dll", "GanttProject", "GanttProject Files (*.gan)|*.gan||", "gan", nullptr, nullptr},
        {"mindmapconv.dll", "FreeMind", "FreeMind Files (*.mm)|*.mm||", "mm", nullptr, nullptr},
    };
    for (CLibrary& lib : aLibraries) {
        // Load has already recorded the reason, so the loop goes on and the other library is still
        // tested.
        if (!Load(lib))
            continue;
        ITaskExporter* pExporter = lib.pfnExporter();
        if (!pExporter) {
            Fail("no exporter from", lib.szFile);
            continue;
        }
        CheckIdentity(pExporter, lib);
        // Built anew for each library, since the imports of the previous one have cleared and
        // refilled the tree.
        BuildReferenceTree(*g_pTree);
        char szOut[32] = "abi-export.";
        // "abi-export." has 11 characters, so the extension overwrites the closing zero and brings
        // its own: 4 bytes for "gan", 3 for "mm". A library with another extension length needs a
        // new count here.
        memcpy(szOut + 11, lib.szExtension, Equal(lib.szExtension, "gan") ? 4 : 3);
        Put("-- export\n");
        const bool bExported = pExporter->Export(g_pTree, szOut);
        Put("-> ");
        Put(bExported ? "true" : "false");
        PutChar('\n');
        if (!bExported)
            Fail("export through", lib.szFile);
        pExporter->Release();
        // Reads back the file just exported, so the logged setter calls show what survived the
        // round trip. The files from the command line follow, each given only to the library whose
        // extension it has.
        ImportFile(lib, szOut, szOut);
        for (int i = 2; i < nArgs; ++i)
            if (Equal(Extension(aArgs[i]), lib.szExtension))
                ImportFile(lib, aArgs[i], aArgs[i]);
    }
    Put(g_bFailed ? "FAILED\n" : "done\n");

    void* hLog = CreateFileA(szLog, 0x40000000ul, 0, nullptr, 2, 0x80, nullptr);
    unsigned long nWritten = 0;
    // CreateFileA reports failure with the handle value -1, not with null, hence the comparison. A
    // log that cannot be written takes precedence over the result of the checks.
    if (hLog == reinterpret_cast<void*>(-1) || !WriteFile(hLog, g_log, g_nLog, &nWritten, nullptr))
        return 3;
    CloseHandle(hLog);
    return g_bFailed ? 1 : 0;
}

}  // namespace

// The process starts here directly, without a runtime that would take a return value, so the
// result of Run has to be passed to ExitProcess. extern "C" keeps the name free of C++ mangling,
// which differs between the two compilers.
extern "C" void AbiHostEntry() { ExitProcess(static_cast<unsigned>(Run())); }
#endif
