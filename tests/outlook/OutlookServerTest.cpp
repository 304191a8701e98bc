// The stand-in server answers exactly the members the importer calls and refuses the rest with
// the object model's codes.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "Dispatch.h"
#include "MemoryTaskStore.h"
#include "OleDispatchDriver.h"
#include "OutlookServer.h"

namespace {

using namespace outlookserver;
using platform::COleDispatchDriver;
using platform::COleVariant;

class OutlookServer : public ::testing::Test {
protected:
    OutlookServer()
    {
        auto pStore = std::make_unique<CMemoryTaskStore>();
        StoredTask t;
        t.sEntryID = "E1";
        t.sSubject = "Zo\xC3\xAB";
        pStore->Tasks().push_back(t);
        m_pState = std::make_shared<COutlookServerState>(std::move(pStore));
        m_app.AttachDispatch(CreateOutlookApplication(m_pState));
    }

    HRESULT Call(COleDispatchDriver& d, DISPID id, WORD wFlags, std::initializer_list<COleVariant> args,
                 VARIANT* pResult, UINT* pArgErr = nullptr)
    {
        std::vector<VARIANT> argv;
        for (const COleVariant& a : args)
            argv.insert(argv.begin(), a);
        DISPPARAMS params{argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
        EXCEPINFO excep{};
        HRESULT hr = d.m_lpDispatch->Invoke(id, wFlags, &params, pResult, &excep, pArgErr);
        platform::SysFreeString(excep.bstrSource);
        platform::SysFreeString(excep.bstrDescription);
        return hr;
    }

    std::shared_ptr<COutlookServerState> m_pState;
    COleDispatchDriver m_app;
};

TEST_F(OutlookServer, RefusesWrongMembersKindsArgumentsAndCounts)
{
    COleVariant result;
    UINT nArgErr = 99;
    EXPECT_EQ(Call(m_app, 0x0111, DISPATCH_METHOD, {COleVariant("MAPI")}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(m_app, 0x0110, DISPATCH_PROPERTYGET, {COleVariant("MAPI")}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(m_app, 0x0110, DISPATCH_METHOD, {}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(m_app, 0x0110, DISPATCH_METHOD, {COleVariant(13L)}, &result, &nArgErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(nArgErr, 0u);
    EXPECT_EQ(Call(m_app, 0x0110, DISPATCH_METHOD, {COleVariant("MAPI")}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);

    COleDispatchDriver ns(result.pdispVal, TRUE);
    result.vt = VT_EMPTY;
    // The folder type is a 32-bit integer; a 16-bit one is refused.
    EXPECT_EQ(Call(ns, 0x210B, DISPATCH_METHOD, {COleVariant(static_cast<short>(13))}, &result),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(ns, 0x210B, DISPATCH_METHOD, {COleVariant(6L)}, &result), DISP_E_EXCEPTION);
    EXPECT_EQ(Call(ns, 0x210B, DISPATCH_METHOD, {COleVariant(13L)}, &result), S_OK);
    COleDispatchDriver folder(result.pdispVal, TRUE);
    result.vt = VT_EMPTY;
    EXPECT_EQ(Call(folder, 0x3100, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    COleDispatchDriver items(result.pdispVal, TRUE);
    result.vt = VT_EMPTY;
    EXPECT_EQ(Call(items, 0x0054, DISPATCH_METHOD, {COleVariant(static_cast<short>(1))}, &result),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(items, 0x0051, DISPATCH_METHOD, {COleVariant(2.0)}, &result), DISP_E_TYPEMISMATCH);

    // Through the framework's driver: a string comes back in the system code page.
    platform::LPDISPATCH pTask = nullptr;
    items.InvokeHelper(0x0051, DISPATCH_METHOD, VT_DISPATCH, &pTask, {COleVariant(static_cast<short>(1))});
    COleDispatchDriver task(pTask, TRUE);
    platform::SetACPForTesting(1252);
    std::string sSubject;
    task.InvokeHelper(0x0037, DISPATCH_PROPERTYGET, VT_BSTR, &sSubject);
    EXPECT_EQ(sSubject, "Zo\xEB");
    platform::SetACPForTesting(0);
    try {
        items.InvokeHelper(0x0051, DISPATCH_METHOD, VT_DISPATCH, &pTask, {COleVariant(static_cast<short>(2))});
        ADD_FAILURE() << "an index past the end was taken";
    } catch (const platform::COleDispatchException& e) {
        EXPECT_EQ(e.m_scError, DISP_E_BADINDEX);
        EXPECT_EQ(e.m_strDescription, "Array index out of bounds.");
    }
    try {
        task.InvokeHelper(0x9999, DISPATCH_PROPERTYGET, VT_BSTR, &sSubject);
        ADD_FAILURE() << "an unknown member answered";
    } catch (const platform::COleDispatchException& e) {
        EXPECT_EQ(e.m_scError, DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(e.GetErrorMessage(), "Member not found.");
    }
    EXPECT_EQ(m_pState->Log()[0], "Application.#0111 -> 0x80020003");
}

}  // namespace

namespace {

// A folder in memory that counts how often it is read.
class CCountingStore : public outlookserver::CMemoryTaskStore {
public:
    std::vector<outlookserver::StoredTask> FetchTasks() override
    {
        ++m_nFetches;
        return CMemoryTaskStore::FetchTasks();
    }
    int m_nFetches = 0;
};

// The listing is kept while the store says it stands, so the dialog's listing and its import
// read the store once; what cannot be carried is told once.
TEST(OutlookServerListing, IsReadOnceWhileItStandsAndWarnsOnce)
{
    auto pStore = std::make_unique<CCountingStore>();
    CCountingStore& store = *pStore;
    outlookserver::StoredTask plain, lossy;
    plain.sEntryID = "E1";
    plain.sSubject = "Plain";
    lossy.sEntryID = "E2";
    lossy.sSubject = "Weekly";
    lossy.sNotCarried = "RRULE";
    store.Tasks() = {plain, lossy};
    outlookserver::COutlookServerState state(std::move(pStore));
    std::vector<std::string> warnings;
    state.SetWarningSink([&](const std::string& s) { warnings.push_back(s); });

    EXPECT_EQ(state.Listing().size(), 2u);
    EXPECT_EQ(state.Listing().size(), 2u);
    EXPECT_EQ(store.m_nFetches, 1);

    // A removal held back leaves the listing without asking the store.
    state.RecordRemoval(plain);
    EXPECT_EQ(state.ListTasks().size(), 1u);
    EXPECT_EQ(store.m_nFetches, 1);
    state.CancelRemovals();
    store.RemoveTask(plain);

    // Changed behind the server's back: read again, the same task not told twice.
    store.Tasks().push_back(plain);
    EXPECT_EQ(state.Listing().size(), 2u);
    EXPECT_EQ(store.m_nFetches, 2);
    EXPECT_EQ(warnings,
              std::vector<std::string>{"1 task holds data that the import does not carry: \"Weekly\" (RRULE)"});
}

}  // namespace
