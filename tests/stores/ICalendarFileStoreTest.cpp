#include "ICalendarFileStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CalendarText.h"
#include "ScopedTimeZone.h"
#include "StoredTaskText.h"
#include "TestPaths.h"

using outlookserver::CICalendarFileStore;
using outlookserver::CTaskStoreError;
using outlookserver::OUTLOOK_DATE_NONE;
using outlookserver::StoredTask;

namespace {

std::string Todo(const std::string& sLines) { return "BEGIN:VTODO\r\n" + sLines + "END:VTODO\r\n"; }

// A calendar with a component nested 300000 deep through these lines.
std::string Deep(const std::string& sBegin, const std::string& sEnd)
{
    std::string s = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 300000; ++i)
        s += sBegin + "\r\n";
    for (int i = 0; i < 300000; ++i)
        s += sEnd + "\r\n";
    return s + "END:VCALENDAR\r\n";
}

std::string ErrorOf(CICalendarFileStore& store)
{
    try {
        store.FetchTasks();
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    return "(no error)";
}

struct MappingCase {
    const char* szName;
    const char* szZone;
    const char* szLines;          // the VTODO's properties
    void (*expect)(StoredTask&);  // sets the fields that differ from a default task
};

TEST(ICalendarFileStoreTest, MapsEachPropertyOfAVtodo)
{
    const std::vector<MappingCase> cases = {
        {"texts and users", "UTC",
         "UID:t-1\r\nSUMMARY:Plan\\, then review\r\nDESCRIPTION:Line one\\nLine two\r\n"
         "ATTENDEE;CN=Ann "
         "Owner:mailto:ann@example.org\r\nATTENDEE;CN=Bob:mailto:bob@example.org\r\n"
         "ORGANIZER:MAILTO:boss@example.org\r\nPRIORITY:3\r\n",
         [](StoredTask& t) {
             t.sSubject = "Plan, then review";
             t.sBody = "Line one\nLine two";
             t.sEntryID = "t-1";
             t.sOwner = "Ann Owner";
             t.sDelegator = "boss@example.org";
             t.nImportance = 2;
         }},
        {"categories on two lines", "UTC", "UID:t-2\r\nCATEGORIES:Work,Home\r\nCATEGORIES:Urgent\r\nPRIORITY:5\r\n",
         [](StoredTask& t) {
             t.sCategories = "Work, Home, Urgent";
             t.sEntryID = "t-2";
             t.nImportance = 1;
         }},
        {"low priority, organizer with a name, attendee without", "UTC",
         "UID:t-3\r\nPRIORITY:9\r\nORGANIZER;CN=Chief:mailto:chief@example.org\r\n"
         "ATTENDEE:mailto:carl@example.org\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-3";
             t.sOwner = "carl@example.org";
             t.sDelegator = "Chief";
             t.nImportance = 0;
         }},
        {"priority 0 is normal", "UTC", "UID:t-4\r\nPRIORITY:0\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-4";
             t.nImportance = 1;
         }},
        {"COMPLETED without STATUS", "UTC", "UID:t-5\r\nCOMPLETED:20240115T093000Z\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-5";
             t.bComplete = true;
             t.dDateCompleted = LocalDate(2024, 1, 15, 9, 30);
         }},
        {"STATUS:COMPLETED without a date", "UTC", "UID:t-6\r\nSTATUS:COMPLETED\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-6";
             t.bComplete = true;
         }},
        {"STATUS:NEEDS-ACTION", "UTC", "UID:t-7\r\nSTATUS:NEEDS-ACTION\r\n",
         [](StoredTask& t) { t.sEntryID = "t-7"; }},
        {"DATE-only due date is local midnight", "Europe/Berlin",
         "UID:t-8\r\nDUE;VALUE=DATE:20240331\r\nDTSTART;VALUE=DATE:20240101\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-8";
             t.dDueDate = LocalDate(2024, 3, 31);
             t.dStartDate = LocalDate(2024, 1, 1);
         }},
        {"UTC times across the spring change, Berlin", "Europe/Berlin",
         "UID:t-9\r\nDTSTART:20240331T005959Z\r\nDUE:20240331T010000Z\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-9";
             t.dDueDate = LocalDate(2024, 3, 31, 3, 0, 0);
             t.dStartDate = LocalDate(2024, 3, 31, 1, 59, 59);
         }},
        {"UTC times across the spring change, UTC", "UTC",
         "UID:t-9\r\nDTSTART:20240331T005959Z\r\nDUE:20240331T010000Z\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-9";
             t.dDueDate = LocalDate(2024, 3, 31, 1, 0, 0);
             t.dStartDate = LocalDate(2024, 3, 31, 0, 59, 59);
         }},
        // New York changes on 10 March, Berlin on 31 March: the offset between
        // them moves.
        {"system zone TZID across its change, Berlin", "Europe/Berlin",
         "UID:t-10\r\nDTSTART;TZID=America/New_York:20240309T120000\r\n"
         "DUE;TZID=America/New_York:20240310T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-10";
             t.dDueDate = LocalDate(2024, 3, 10, 17, 0, 0);
             t.dStartDate = LocalDate(2024, 3, 9, 18, 0, 0);
         }},
        {"system zone TZID across its change, UTC", "UTC",
         "UID:t-10\r\nDTSTART;TZID=America/New_York:20240309T120000\r\n"
         "DUE;TZID=America/New_York:20240310T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-10";
             t.dDueDate = LocalDate(2024, 3, 10, 16, 0, 0);
             t.dStartDate = LocalDate(2024, 3, 9, 17, 0, 0);
         }},
        {"the file's own VTIMEZONE, Berlin summer", "Europe/Berlin",
         "UID:t-11\r\nDUE;TZID=Test/PlusFiveThirty:20240701T120000\r\n"
         "DTSTART;TZID=Test/PlusFiveThirty:20240101T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-11";
             t.dDueDate = LocalDate(2024, 7, 1, 8, 30, 0);
             t.dStartDate = LocalDate(2024, 1, 1, 7, 30, 0);
         }},
        {"floating time is local", "Europe/Berlin", "UID:t-12\r\nDUE:20240701T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-12";
             t.dDueDate = LocalDate(2024, 7, 1, 12, 0, 0);
         }},
        {"creation and DTSTAMP for a missing LAST-MODIFIED", "UTC",
         "UID:t-13\r\nCREATED:20240101T100000Z\r\nDTSTAMP:20240102T110000Z\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-13";
             t.dCreationTime = LocalDate(2024, 1, 1, 10, 0, 0);
             t.dLastModificationTime = LocalDate(2024, 1, 2, 11, 0, 0);
         }},
        {"LAST-MODIFIED before DTSTAMP", "UTC",
         "UID:t-14\r\nDTSTAMP:20240102T110000Z\r\nLAST-MODIFIED:20240103T120000Z\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-14";
             t.dLastModificationTime = LocalDate(2024, 1, 3, 12, 0, 0);
         }},
        {"nothing set", "UTC", "SUMMARY:Bare\r\n", [](StoredTask& t) { t.sSubject = "Bare"; }},
        // A TZID is a name, never a path under the zone folder, which this one would reach.
        {"a TZID that climbs out of the zone folder is floating time", "UTC",
         "UID:t-15\r\nDUE;TZID=../../../../usr/share/zoneinfo/Asia/Tokyo:20240701T120000\r\n"
         "DTSTART;TZID=/usr/share/zoneinfo/Asia/Tokyo:20240101T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-15";
             t.dDueDate = LocalDate(2024, 7, 1, 12, 0, 0);
             t.dStartDate = LocalDate(2024, 1, 1, 12, 0, 0);
         }},
        {"a TZID the system's zone list does not hold is floating time", "UTC",
         "UID:t-16\r\nDUE;TZID=Asia/../Asia/Tokyo:20240701T120000\r\nDTSTART;TZID=No/Such_Zone:20240101T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-16";
             t.dDueDate = LocalDate(2024, 7, 1, 12, 0, 0);
             t.dStartDate = LocalDate(2024, 1, 1, 12, 0, 0);
         }},
        {"the library's own prefixed TZID names a system zone", "UTC",
         "UID:t-17\r\nDUE;TZID=/freeassociation.sourceforge.net/Tzfile/Asia/Tokyo:20240701T120000\r\n",
         [](StoredTask& t) {
             t.sEntryID = "t-17";
             t.dDueDate = LocalDate(2024, 7, 1, 3, 0, 0);
         }},
    };
    testpaths::ScratchDir dir;
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CScopedTimeZone zone(c.szZone);
        const std::string sPath = dir.File("mapping.ics");
        testpaths::WriteFile(sPath, Calendar(Todo(c.szLines)));
        CICalendarFileStore store(sPath);
        const std::vector<StoredTask> tasks = store.FetchTasks();
        ASSERT_EQ(tasks.size(), 1u);
        StoredTask expected;
        c.expect(expected);
        // A task without UID is known by the hash of its whole component.
        if (expected.sEntryID.empty() && tasks[0].sEntryID.rfind("fnv1a64:", 0) == 0)
            expected.sEntryID = tasks[0].sEntryID;
        EXPECT_EQ(TaskText(tasks[0]), TaskText(expected));
        EXPECT_FALSE(tasks[0].sLocator.empty());
    }
}

// Everything a task file may hold beside the tasks; the middle task is the one
// removed. Its UID line is folded, and it has an alarm inside.
struct RemovalFixture {
    std::string sHead = "BEGIN:VCALENDAR\r\n"
                        "PRODID:-//Test//Tasks//EN\r\n"
                        "VERSION:2.0\r\n"
                        "X-WR-CALNAME:Team\r\n" +
                        std::string(kOwnZone) +
                        "BEGIN:VEVENT\r\n"
                        "UID:event-1\r\n"
                        "DTSTAMP:20240101T000000Z\r\n"
                        "DTSTART;TZID=Test/PlusFiveThirty:20240105T100000\r\n"
                        "SUMMARY:Meeting\r\n"
                        "END:VEVENT\r\n"
                        "BEGIN:VTODO\r\n"
                        "UID:keep-1\r\n"
                        "SUMMARY:First\r\n"
                        "X-UNKNOWN;X-PARAM=\"a;b:c\":kept as it is\r\n"
                        "DESCRIPTION:A long description that is folded over\r\n"
                        "  two lines\r\n"
                        "END:VTODO\r\n";
    std::string sRemoved = "BEGIN:VTODO\r\n"
                           "UID:remove\r\n"
                           " -me\r\n"
                           "SUMMARY:Second\r\n"
                           "BEGIN:VALARM\r\n"
                           "ACTION:DISPLAY\r\n"
                           "TRIGGER:-PT15M\r\n"
                           "DESCRIPTION:Soon\r\n"
                           "END:VALARM\r\n"
                           "END:VTODO\r\n";
    std::string sTail = "BEGIN:VJOURNAL\r\n"
                        "UID:journal-1\r\n"
                        "DTSTAMP:20240101T000000Z\r\n"
                        "SUMMARY:Notes\r\n"
                        "END:VJOURNAL\r\n"
                        "BEGIN:VTODO\r\n"
                        "UID:keep-2\r\n"
                        "SUMMARY:Third\r\n"
                        "X-MOZ-GENERATION:3\r\n"
                        "END:VTODO\r\n"
                        "X-CALENDAR-LEVEL:after the components\r\n"
                        "END:VCALENDAR\r\n";
};

std::string WithLineEnd(std::string s, const std::string& sEnd)
{
    if (sEnd == "\r\n")
        return s;
    std::string sOut;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\r\n") == 0) {
            sOut += sEnd;
            ++i;
        } else {
            sOut += s[i];
        }
    }
    return sOut;
}

TEST(ICalendarFileStoreTest, RemovalKeepsEveryOtherByte)
{
    for (const std::string sEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(sEnd == "\n" ? "LF" : "CRLF");
        const RemovalFixture f;
        testpaths::ScratchDir dir;
        const std::string sPath = dir.File("tasks.ics");
        testpaths::WriteFile(sPath, WithLineEnd(f.sHead + f.sRemoved + f.sTail, sEnd));
        ASSERT_EQ(::chmod(sPath.c_str(), 0640), 0);

        CICalendarFileStore store(sPath);
        const std::vector<StoredTask> before = store.FetchTasks();
        ASSERT_EQ(before.size(), 3u);
        EXPECT_EQ(before[0].sSubject, "First");
        EXPECT_EQ(before[0].sBody, "A long description that is folded over two lines");
        EXPECT_EQ(before[1].sEntryID, "remove-me");
        EXPECT_EQ(before[2].sSubject, "Third");

        store.RemoveTask(before[1]);
        EXPECT_EQ(testpaths::ReadFile(sPath), WithLineEnd(f.sHead + f.sTail, sEnd));
        struct stat st {};
        ASSERT_EQ(::stat(sPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1);

        const std::vector<StoredTask> after = store.FetchTasks();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0].sEntryID, "keep-1");
        EXPECT_EQ(after[1].sEntryID, "keep-2");
    }
}

TEST(ICalendarFileStoreTest, RecurringTaskIsListedAndRemovedAsItsMaster)
{
    const std::string sOther = Todo("UID:single\r\nSUMMARY:Single\r\n");
    const std::string sSeries =
        Todo("UID:series\r\nSUMMARY:Weekly\r\nDTSTART:20240101T090000Z\r\nRRULE:FREQ=WEEKLY\r\n") +
        Todo("UID:series\r\nSUMMARY:Weekly, moved\r\nRECURRENCE-ID:20240108T090000Z\r\n"
             "DTSTART:20240109T090000Z\r\n");
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("series.ics");
    testpaths::WriteFile(sPath, Calendar(sSeries + sOther));
    CICalendarFileStore store(sPath);
    const std::vector<StoredTask> tasks = store.FetchTasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].sSubject, "Weekly");
    EXPECT_EQ(tasks[1].sSubject, "Single");

    store.RemoveTask(tasks[0]);
    EXPECT_EQ(testpaths::ReadFile(sPath), Calendar(sOther));
}

TEST(ICalendarFileStoreTest, RemovalIsRefusedWhenTheTaskChangedOrWent)
{
    const std::string sFirst = Todo("UID:a\r\nSUMMARY:First\r\n");
    const std::string sSecond = Todo("UID:b\r\nSUMMARY:Second\r\n");
    const struct {
        const char* szName;
        std::string sNow;  // the file when the removal of "a" is asked
        const char* szWhy;
    } cases[] = {
        {"its text changed", Calendar(Todo("UID:a\r\nSUMMARY:First, edited\r\n") + sSecond), "changed"},
        {"its UID changed", Calendar(Todo("UID:a2\r\nSUMMARY:First\r\n") + sSecond), "no longer holds"},
        {"it was removed", Calendar(sSecond), "no longer holds"},
        {"another task took its place", Calendar(sSecond + sSecond), "no longer holds"},
    };
    testpaths::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string sPath = dir.File("tasks.ics");
        testpaths::WriteFile(sPath, Calendar(sFirst + sSecond));
        CICalendarFileStore store(sPath);
        const std::vector<StoredTask> tasks = store.FetchTasks();
        ASSERT_EQ(tasks.size(), 2u);
        testpaths::WriteFile(sPath, c.sNow);
        try {
            store.RemoveTask(tasks[0]);
            ADD_FAILURE() << "removed";
        } catch (const CTaskStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.szWhy), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("tasks.ics"), std::string::npos) << e.what();
        }
        EXPECT_EQ(testpaths::ReadFile(sPath), c.sNow);
    }
}

TEST(ICalendarFileStoreTest, ABadFileIsReportedAndLeftUntouched)
{
    const struct {
        const char* szName;
        std::string sContent;
        const char* szWhy;
    } cases[] = {
        {"not iCalendar", "This is a plain note.\n", "not an iCalendar content line"},
        {"empty", "", "empty"},
        {"unterminated VTODO", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\n", "not ended"},
        {"mismatched END", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\nEND:VCALENDAR\r\n",
         "ends a VCALENDAR inside a VTODO"},
        {"a component outside the calendar", "BEGIN:VTODO\r\nUID:1\r\nEND:VTODO\r\n", "outside"},
        {"components nested too deep",
         [] {
             std::string s = "BEGIN:VCALENDAR\r\n";
             for (int i = 0; i < 40; ++i)
                 s += "BEGIN:X-INNER\r\n";
             for (int i = 0; i < 40; ++i)
                 s += "END:X-INNER\r\n";
             return s + "END:VCALENDAR\r\n";
         }(),
         "nested"},
        {"a NUL byte", Calendar(Todo(std::string("UID:1\r\nSUMMARY:a\0b\r\n", 20))), "NUL"},
        // Spelled so that only a reader that names lines as the library does counts them.
        {"BEGIN lines with a space before the colon nested too deep", Deep("BEGIN :X-INNER", "END :X-INNER"),
         "nested more than 32"},
        {"BEGIN lines with a parameter nested too deep", Deep("BEGIN;X=1:X-INNER", "END;X=1:X-INNER"),
         "is a BEGIN line with parameters"},
        {"bEgIn in any case nested too deep", Deep("bEgIn:X-INNER", "eNd:X-INNER"), "nested more than 32"},
        // The library's time grows with the square of a line's length.
        {"a line longer than the bound",
         Calendar(Todo("UID:1\r\nSUMMARY:" + std::string((256 << 10) + 1, 'a') + "\r\n")), "is longer than 256 KiB"},
        {"a VTODO larger than the library is given at once",
         Calendar(Todo("UID:1\r\n" +
                       [] {
                           std::string sLines;
                           for (int i = 0; i < 80000; ++i)
                               sLines += "X-FILL:" + std::string(50, 'x') + "\r\n";
                           return sLines;
                       }())),
         "is larger than 4 MiB"},
    };
    testpaths::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string sPath = dir.File("bad.ics");
        testpaths::WriteFile(sPath, c.sContent);
        CICalendarFileStore store(sPath);
        const std::string sError = ErrorOf(store);
        EXPECT_NE(sError.find("bad.ics"), std::string::npos) << sError;
        EXPECT_NE(sError.find(c.szWhy), std::string::npos) << sError;
        StoredTask task;
        task.sLocator = "vtodo:0:0000000000000000";
        EXPECT_THROW(store.RemoveTask(task), CTaskStoreError);
        EXPECT_EQ(testpaths::ReadFile(sPath), c.sContent);
    }
}

TEST(ICalendarFileStoreTest, AMissingOrIrregularFileIsReported)
{
    testpaths::ScratchDir dir;
    CICalendarFileStore missing(dir.File("missing.ics"));
    const std::string sMissing = ErrorOf(missing);
    EXPECT_NE(sMissing.find("missing.ics"), std::string::npos) << sMissing;
    EXPECT_NE(sMissing.find("No such file"), std::string::npos) << sMissing;

    std::filesystem::create_directory(dir.Path() / "folder.ics");
    CICalendarFileStore folder(dir.File("folder.ics"));
    EXPECT_NE(ErrorOf(folder).find("not a regular file"), std::string::npos) << ErrorOf(folder);

    ASSERT_EQ(::mkfifo(dir.File("pipe.ics").c_str(), 0600), 0);
    CICalendarFileStore pipe(dir.File("pipe.ics"));
    EXPECT_NE(ErrorOf(pipe).find("not a regular file"), std::string::npos) << ErrorOf(pipe);

    // Judged by what the link names, which would never end.
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "zero.ics");
    CICalendarFileStore zero(dir.File("zero.ics"));
    EXPECT_NE(ErrorOf(zero).find("not a regular file"), std::string::npos) << ErrorOf(zero);
}

TEST(ICalendarFileStoreTest, EachFetchReadsTheFileAfresh)
{
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("tasks.ics");
    testpaths::WriteFile(sPath, Calendar(Todo("UID:a\r\nSUMMARY:One\r\n")));
    CICalendarFileStore store(sPath);
    ASSERT_EQ(store.FetchTasks().size(), 1u);
    testpaths::WriteFile(sPath, Calendar(Todo("UID:a\r\nSUMMARY:One\r\n") + Todo("UID:b\r\nSUMMARY:Two\r\n")));
    const std::vector<StoredTask> tasks = store.FetchTasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].sSubject, "Two");
}

}  // namespace
