// Creating automation servers by ProgID: in-process registrations and the registry file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "OleDispatchDriver.h"
#include "TestPaths.h"

namespace {

// Points the registry file elsewhere for the life of the object, never at the real home.
class CScopedRegistry {
public:
    explicit CScopedRegistry(const std::string& sPath) { ::setenv("TASKCONV_SERVER_REGISTRY", sPath.c_str(), 1); }
    ~CScopedRegistry() { ::unsetenv("TASKCONV_SERVER_REGISTRY"); }
};

TEST(AutomationRegistry, CreationFailsCleanlyWhenNothingIsRegisteredOrTheLibraryCannotBeLoaded)
{
    testpaths::ScratchDir dir;
    CScopedRegistry registry(dir.File("servers.ini"));
    platform::IDispatch* p = reinterpret_cast<platform::IDispatch*>(1);
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    testpaths::WriteFile(dir.File("servers.ini"), "[Other.Application]\nlibrary = x.so\n"
                                                  "[Outlook.Application]\nlibrary = missing.so\n");
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), CO_E_DLLNOTFOUND);
    // A library that is no server.
    testpaths::WriteFile(dir.File("servers.ini"), "[Outlook.Application]\nlibrary = " +
                                                      (testpaths::BinDir() / "libtaskconvsys.so").string() + "\n");
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), CO_E_ERRORINDLL);
    EXPECT_EQ(p, nullptr);

    platform::COleDispatchDriver driver;
    HRESULT hr = S_OK;
    EXPECT_FALSE(driver.CreateDispatch("Nothing.Here", &hr));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

TEST(AutomationRegistry, TheRegistryFileNamesTheServerLibraryAndItsParameter)
{
    testpaths::ScratchDir dir;
    CScopedRegistry registry(dir.File("servers.ini"));
    testpaths::WriteFile(dir.File("tasks.json"), R"({"tasks": [{"entryId": "A", "subject": "one"}]})");
    testpaths::WriteFile(dir.File("servers.ini"), "; the stand-in\n[Outlook.Application]\nlibrary = " +
                                                      (testpaths::BinDir() / "outlookserver.so").string() +
                                                      "\nparameter = tasks.json\n");
    // A relative task source is the server's business: give it a full path.
    platform::SetAutomationServerParameter("Outlook.Application", dir.File("tasks.json").c_str());
    platform::COleDispatchDriver app;
    ASSERT_TRUE(app.CreateDispatch("Outlook.Application"));
    platform::LPDISPATCH p = nullptr;
    app.InvokeHelper(0x0110, DISPATCH_METHOD, VT_DISPATCH, &p, {platform::COleVariant("MAPI")});
    platform::COleDispatchDriver ns(p);
    ns.InvokeHelper(0x210B, DISPATCH_METHOD, VT_DISPATCH, &p, {platform::COleVariant(13L)});
    platform::COleDispatchDriver folder(p);
    folder.InvokeHelper(0x3100, DISPATCH_PROPERTYGET, VT_DISPATCH, &p);
    platform::COleDispatchDriver items(p);
    long nCount = 0;
    items.InvokeHelper(0x0050, DISPATCH_PROPERTYGET, VT_I4, &nCount);
    EXPECT_EQ(nCount, 1);

    // A source no store knows makes the creation fail.
    platform::SetAutomationServerParameter("Outlook.Application", "ftp://nowhere");
    HRESULT hr = S_OK;
    EXPECT_FALSE(app.CreateDispatch("Outlook.Application", &hr));
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    platform::SetAutomationServerParameter("Outlook.Application", nullptr);
}

TEST(AutomationRegistry, AnInProcessServerComesFirstUntilRevoked)
{
    testpaths::ScratchDir dir;
    CScopedRegistry registry(dir.File("none.ini"));
    std::string sSeen;
    DWORD dwCookie =
        platform::RegisterAutomationServer("Test.Server", [&](const char* szParameter, platform::IDispatch** pp) {
            sSeen = szParameter;
            *pp = nullptr;
            return E_OUTOFMEMORY;
        });
    platform::SetAutomationServerParameter("Test.Server", "p1");
    platform::IDispatch* p = nullptr;
    EXPECT_EQ(platform::CreateAutomationObject("Test.Server", &p), E_OUTOFMEMORY);
    EXPECT_EQ(sSeen, "p1");
    platform::RevokeAutomationServer(dwCookie);
    EXPECT_EQ(platform::CreateAutomationObject("Test.Server", &p), REGDB_E_CLASSNOTREG);
    platform::SetAutomationServerParameter("Test.Server", nullptr);
}

TEST(AppProfile, ReadsTheDefaultWithoutStorageAndKeepsValuesInTheHostsStorage)
{
    EXPECT_EQ(platform::GetProfileInt("S", "E", 7), 7u);
    EXPECT_FALSE(platform::WriteProfileInt("S", "E", 1));
    platform::CMemoryProfileStorage storage;
    platform::SetAppProfileStorage(&storage);
    EXPECT_TRUE(platform::WriteProfileInt("Importers\\Outlook", "RemoveOutlookTasks", 1));
    EXPECT_EQ(platform::GetProfileInt("Importers\\Outlook", "RemoveOutlookTasks", 0), 1u);
    EXPECT_EQ(platform::GetProfileInt("Importers\\Outlook", "Other", 3), 3u);
    platform::SetAppProfileStorage(nullptr);
}

}  // namespace
