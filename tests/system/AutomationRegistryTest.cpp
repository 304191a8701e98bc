// Creating automation servers by ProgID: in-process registrations and the registry file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "OleDispatchDriver.h"
#include "TestPaths.h"

namespace {

// Points the registry file elsewhere for the life of the object, never at the real home.
class CScopedRegistry {
public:
    // The last argument replaces a value that is already set. The destructor unsets the variable
    // instead of bringing an earlier value back, so two of these objects must not overlap. Declare
    // one after its ScratchDir, so that the variable goes before the folder it points into.
    explicit CScopedRegistry(const std::string& sPath) { ::setenv("TASKCONV_SERVER_REGISTRY", sPath.c_str(), 1); }
    ~CScopedRegistry() { ::unsetenv("TASKCONV_SERVER_REGISTRY"); }
};

TEST(AutomationRegistry, CreationFailsCleanlyWhenNothingIsRegisteredOrTheLibraryCannotBeLoaded)
{
    testpaths::ScratchDir dir;
    CScopedRegistry registry(dir.File("servers.ini"));
    // A pointer that is not null to begin with shows that the failing call itself sets it to null.
    platform::IDispatch* p = reinterpret_cast<platform::IDispatch*>(1);
    // No servers.ini has been written yet, so a missing registry file counts as a class that is
    // not registered, not as an error of its own.
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    // The wanted section stands second, so the lookup has to pass over a foreign one. The class is
    // now registered and only its library is missing, which changes the error.
    testpaths::WriteFile(dir.File("servers.ini"), "[Other.Application]\nlibrary = x.so\n"
                                                  "[Outlook.Application]\nlibrary = missing.so\n");
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), CO_E_DLLNOTFOUND);
    // A library that is no server.
    testpaths::WriteFile(dir.File("servers.ini"), "[Outlook.Application]\nlibrary = " +
                                                      (testpaths::BinDir() / "libtaskconvsys.so").string() + "\n");
    // This library file exists, so the failure moves on from finding it to what is inside it.
    EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), CO_E_ERRORINDLL);
    EXPECT_EQ(p, nullptr);

    // The driver class reports the same codes through its optional second argument; hr starts as
    // S_OK so that the change can be seen.
    platform::COleDispatchDriver driver;
    HRESULT hr = S_OK;
    EXPECT_FALSE(driver.CreateDispatch("Nothing.Here", &hr));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

TEST(AutomationRegistry, TheRegistryFileNamesTheServerLibraryAndItsParameter)
{
    testpaths::ScratchDir dir;
    CScopedRegistry registry(dir.File("servers.ini"));
    // One task in the store is what the count at the end of the object chain comes down to.
    testpaths::WriteFile(dir.File("tasks.json"), R"({"tasks": [{"entryId": "A", "subject": "one"}]})");
    testpaths::WriteFile(dir.File("servers.ini"), "; the stand-in\n[Outlook.Application]\nlibrary = " +
                                                      (testpaths::BinDir() / "outlookserver.so").string() +
                                                      "\nparameter = tasks.json\n");
    // A relative task source is the server's business: give it a full path.
    platform::SetAutomationServerParameter("Outlook.Application", dir.File("tasks.json").c_str());
    platform::COleDispatchDriver app;
    ASSERT_TRUE(app.CreateDispatch("Outlook.Application"));
    platform::LPDISPATCH p = nullptr;
    // The chain runs from app to ns, folder and items. Each call leaves its result in p, and p is
    // wrapped in a driver before the next call overwrites it. The VT_ type has to fit the variable
    // behind the pointer: VT_DISPATCH for p, VT_I4 for the long.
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
    // The registry file still says tasks.json, so this failure also shows that a parameter set in
    // code wins over the one in the file.
    EXPECT_FALSE(app.CreateDispatch("Outlook.Application", &hr));
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    // The parameter belongs to no object here and would outlive the test; null takes it away
    // again.
    platform::SetAutomationServerParameter("Outlook.Application", nullptr);
}

TEST(AutomationRegistry, AnInProcessServerComesFirstUntilRevoked)
{
    testpaths::ScratchDir dir;
    // none.ini is never written, so only the in-process registration can answer for Test.Server.
    CScopedRegistry registry(dir.File("none.ini"));
    std::string sSeen;
    // The callback holds sSeen by reference, so the registration must be revoked before this
    // function ends. The cookie is what names it for that.
    DWORD dwCookie =
        platform::RegisterAutomationServer("Test.Server", [&](const char* szParameter, platform::IDispatch** pp) {
            sSeen = szParameter;
            *pp = nullptr;
            // An unusual code: getting it back from CreateAutomationObject proves that the
            // callback ran and that its answer is passed on unchanged.
            return E_OUTOFMEMORY;
        });
    platform::SetAutomationServerParameter("Test.Server", "p1");
    platform::IDispatch* p = nullptr;
    EXPECT_EQ(platform::CreateAutomationObject("Test.Server", &p), E_OUTOFMEMORY);
    EXPECT_EQ(sSeen, "p1");
    platform::RevokeAutomationServer(dwCookie);
    // With the registration gone the lookup falls through to the registry file, which does not
    // exist.
    EXPECT_EQ(platform::CreateAutomationObject("Test.Server", &p), REGDB_E_CLASSNOTREG);
    platform::SetAutomationServerParameter("Test.Server", nullptr);
}

// Code runs from what the registry names, so the registry and each library must be the user's
// or root's and writable by no one else, as ssh judges its files; the error names the file.
TEST(AutomationRegistry, TheRegistryAndItsLibraryAreUsedOnlyWhenNoOneElseCanWriteThem)
{
    const std::string sServer = (testpaths::BinDir() / "outlookserver.so").string();
    // Only root may give a file to another user, so the cases that need this are passed over for
    // everyone else.
    const bool bRoot = ::geteuid() == 0;
    // Each case starts from a good registry and library, and its make function then spoils one
    // thing. The functions are plain pointers, so their lambdas can capture nothing and get folder
    // and library as arguments. szError is a part of the message to look for, not the whole of it.
    const struct {
        const char* szName;
        bool bNeedsRoot;
        // Makes dir/reg/servers.ini (and what it names) in the case's state.
        void (*make)(const testpaths::ScratchDir& dir, const std::string& sServer);
        HRESULT hr;
        const char* szError;  // "" for none
    } cases[] = {
        {"the user's own files", false, [](const testpaths::ScratchDir&, const std::string&) {}, S_OK, ""},
        {"a registry others may write", false,
         [](const testpaths::ScratchDir& dir, const std::string&) {
             ::chmod(dir.File("reg/servers.ini").c_str(), 0666);
         },
         CO_E_DLLNOTFOUND, "servers.ini is not used: others may write it"},
        {"a registry its group may write", false,
         [](const testpaths::ScratchDir& dir, const std::string&) {
             ::chmod(dir.File("reg/servers.ini").c_str(), 0620);
         },
         CO_E_DLLNOTFOUND, "servers.ini is not used: others may write it"},
        {"a registry in a folder others may write", false,
         [](const testpaths::ScratchDir& dir, const std::string&) { ::chmod(dir.File("reg").c_str(), 0777); },
         CO_E_DLLNOTFOUND, "others may write its folder"},
        // As /tmp: no one else may rename or remove the user's file there.
        {"a registry in a folder with the sticky bit", false,
         [](const testpaths::ScratchDir& dir, const std::string&) { ::chmod(dir.File("reg").c_str(), 01777); },
         S_OK, ""},
        {"a library others may write", false,
         [](const testpaths::ScratchDir& dir, const std::string& sLibrary) {
             // The mode is changed on a copy, so that the built library other tests load stays as
             // it is.
             std::filesystem::copy_file(sLibrary, dir.File("reg/copy.so"));
             ::chmod(dir.File("reg/copy.so").c_str(), 0777);
             // A relative library name is looked up beside the registry file, here as reg/copy.so.
             testpaths::WriteFile(dir.File("reg/servers.ini"), "[Outlook.Application]\nlibrary = copy.so\n");
         },
         CO_E_DLLNOTFOUND, "copy.so for Outlook.Application, which is not loaded: others may write it"},
        {"a library that is not there", false,
         [](const testpaths::ScratchDir& dir, const std::string&) {
             testpaths::WriteFile(dir.File("reg/servers.ini"), "[Outlook.Application]\nlibrary = mistyped.so\n");
         },
         CO_E_DLLNOTFOUND, "reg/mistyped.so for Outlook.Application, which is not loaded: it cannot be found"},
        {"a registry that is a FIFO", false,
         [](const testpaths::ScratchDir& dir, const std::string&) {
             // mkfifo fails on a name that exists, so the regular file goes first. A plain open
             // for reading would wait for a writer that never comes; the lookup has to answer
             // instead.
             std::filesystem::remove(dir.File("reg/servers.ini"));
             ::mkfifo(dir.File("reg/servers.ini").c_str(), 0600);
         },
         CO_E_DLLNOTFOUND, "servers.ini is not a regular file"},
        {"a registry of another user", true,
         [](const testpaths::ScratchDir& dir, const std::string&) {
             // This runs as root only, so an id other than 0 makes the file a stranger's. A failed
             // ASSERT_EQ leaves just this lambda, and the checks in the loop still run.
             ASSERT_EQ(::chown(dir.File("reg/servers.ini").c_str(), 65534, 65534), 0);
         },
         CO_E_DLLNOTFOUND, "servers.ini is not used: it belongs to another user"},
        {"a library of another user", true,
         [](const testpaths::ScratchDir& dir, const std::string& sLibrary) {
             std::filesystem::copy_file(sLibrary, dir.File("reg/copy.so"));
             ASSERT_EQ(::chown(dir.File("reg/copy.so").c_str(), 65534, 65534), 0);
             // The registry itself keeps its good owner and mode, so the refusal can only concern
             // the library.
             testpaths::WriteFile(dir.File("reg/servers.ini"), "[Outlook.Application]\nlibrary = copy.so\n");
         },
         CO_E_DLLNOTFOUND, "which is not loaded: it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        if (c.bNeedsRoot && !bRoot)
            continue;
        testpaths::ScratchDir dir;
        // The registry gets a subfolder of its own, whose mode a case can change without touching
        // the scratch folder.
        std::filesystem::create_directory(dir.Path() / "reg");
        ::chmod(dir.File("reg").c_str(), 0755);
        // The modes are set outright because the umask would otherwise decide: with 002 a new file
        // gets 0664, which is group-writable and would be refused even in the good case.
        testpaths::WriteFile(dir.File("reg/servers.ini"), "[Outlook.Application]\nlibrary = " + sServer + "\n");
        ::chmod(dir.File("reg/servers.ini").c_str(), 0644);
        c.make(dir, sServer);
        CScopedRegistry registry(dir.File("reg/servers.ini"));
        platform::SetAutomationServerParameter("Outlook.Application", "memory:");
        platform::IDispatch* p = nullptr;
        EXPECT_EQ(platform::CreateAutomationObject("Outlook.Application", &p), c.hr);
        if (p)
            p->Release();
        // The text has to describe the latest creation only: the sticky-bit case follows three
        // refused ones and still expects it to be empty.
        const std::string sError = platform::GetAutomationRegistryError();
        if (*c.szError)
            EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
        else
            EXPECT_EQ(sError, "");
        platform::SetAutomationServerParameter("Outlook.Application", nullptr);
        ::chmod(dir.File("reg").c_str(), 0755);
    }
}

TEST(AutomationRegistry, ARelativeRegistryNameIsResolvedOnceInTheFolderOfTheFirstLook)
{
    testpaths::ScratchDir dir;
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // checks and before the scratch folder is removed.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    CScopedRegistry registry("servers.ini");
    // This first look ties the relative name to the folder that is current now; the later one must
    // not follow the change of folder.
    const std::string sFirst = platform::GetServerRegistryPath();
    std::filesystem::create_directory(dir.Path() / "elsewhere");
    std::filesystem::current_path(dir.Path() / "elsewhere");
    const std::string sLater = platform::GetServerRegistryPath();
    std::filesystem::current_path(before);
    // The current folder is reported with symbolic links resolved, so the expected path is made
    // canonical too. Only the folder is, since servers.ini does not exist.
    EXPECT_EQ(sFirst, (std::filesystem::canonical(dir.Path()) / "servers.ini").string());
    EXPECT_EQ(sLater, sFirst);
}

TEST(AppProfile, ReadsTheDefaultWithoutStorageAndKeepsValuesInTheHostsStorage)
{
    // With no storage set a read gives back the caller's default, and a write reports failure.
    EXPECT_EQ(platform::GetProfileInt("S", "E", 7), 7u);
    EXPECT_FALSE(platform::WriteProfileInt("S", "E", 1));
    platform::CMemoryProfileStorage storage;
    platform::SetAppProfileStorage(&storage);
    EXPECT_TRUE(platform::WriteProfileInt("Importers\\Outlook", "RemoveOutlookTasks", 1));
    EXPECT_EQ(platform::GetProfileInt("Importers\\Outlook", "RemoveOutlookTasks", 0), 1u);
    // The section exists by now but this entry does not, so the default still applies.
    EXPECT_EQ(platform::GetProfileInt("Importers\\Outlook", "Other", 3), 3u);
    // The storage is a local object known by its address, so it has to be detached before it goes
    // out of scope.
    platform::SetAppProfileStorage(nullptr);
}

}  // namespace
