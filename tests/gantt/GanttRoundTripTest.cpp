// A host tree exported to .gan and imported again: what the format carries back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "CodePage.h"
#include "GanttDates.h"
#include "GanttExporter.h"
#include "GanttImporter.h"
#include "GanttTestSupport.h"
#include "XmlDocument.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"
#include "ScopedTimeZone.h"
#include "TreeDescription.h"

namespace {

class GanttRoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { platform::SetACPForTesting(1252); }
    void TearDown() override { platform::SetACPForTesting(0); }
    CScopedTimeZone m_zone{GetParam()};
    testpaths::ScratchDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Zones, GanttRoundTrip, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "UTC" ? std::string("UTC") : std::string("Berlin");
                         });

TEST_P(GanttRoundTrip, ExportThenImport)
{
    CRecordingTaskTree source;
    TaskHandle h = source.Add("Design");
    RecordedTask* t = &source.Task(h);
    t->startDate = LocalTime(2009, 2, 2, 9);
    t->dueDate = LocalTime(2009, 2, 6, 17);
    t->priority = 7;
    t->percentDone = 40;
    t->allocatedTo = {"Alice", "Bob"};
    t->fileRef = "C:\\My Files\\50%+plan.doc";
    t->comments = "a <b>b</b> & c\nd";
    t->attributes["TEXTWEBCOLOR"] = "#ff0000";

    t = &source.Task(source.Add("Sketch", h));
    t->startDate = LocalTime(2009, 2, 6);
    t->doneDate = LocalTime(2009, 2, 9, 12);
    t->priority = 9;
    t->allocatedTo = {"Carol"};

    t = &source.Task(source.Add("Review", h));
    t->startDate = LocalTime(2009, 3, 27);
    t->dueDate = LocalTime(2009, 3, 30);
    t->priority = 4;
    t->fileRef = "http://example.test/a b?x=1+2";

    t = &source.Task(source.Add("Caf\xE9"));
    t->priority = 2;
    t->attributes["DEPENDS"] = "102";

    t = &source.Task(source.Add("Weekend"));
    t->startDate = LocalTime(2009, 2, 7);
    t->dueDate = LocalTime(2009, 2, 8);

    // One date only, and a task of one day.
    source.Task(source.Add("Begins")).startDate = LocalTime(2009, 2, 3, 8);
    source.Task(source.Add("Deadline")).dueDate = LocalTime(2009, 2, 14, 18);
    source.Task(source.Add("Reached")).doneDate = LocalTime(2009, 2, 11, 11);
    t = &source.Task(source.Add("One day"));
    t->startDate = LocalTime(2009, 2, 10, 9);
    t->dueDate = LocalTime(2009, 2, 10, 17);
    t->attributes["DEPENDS"] = "107";

    // The host's ids are not the import's: the dependencies must follow their tasks.
    for (TaskHandle hTask : source.AllTasks())
        source.Task(hTask).id = 100 + hTask;

    const std::string sPath = m_dir.File("trip.gan");
    CGanttExporter exporter;
    ASSERT_TRUE(exporter.Export(&source, sPath.c_str()));
    CRecordingTaskTree dest;
    CGanttImporter importer;
    ASSERT_TRUE(importer.Import(sPath.c_str(), &dest));

    // Dates come back as local midnight of the same days; priorities in GanttProject's three
    // bands; a task's people in their order; a weekend-only span as one day, to the next working
    // day; a start alone as one day; an end alone (a milestone) as it was; each dependency on
    // the task it named.
    EXPECT_EQ(DescribeTree(dest),
              "Design #101 2009-02-02..2009-02-06 40% p8 {Alice, Bob} notes=\"a <b>b</b> & c\\nd\" "
              "link=\"C:\\\\My Files\\\\50%+plan.doc\"\n"
              "  Sketch #102 2009-02-06..2009-02-09! 100% p-1 {Carol}\n"
              "  Review #103 2009-03-27..2009-03-30 0% p5 link=\"http://example.test/a b?x=1+2\"\n"
              "Caf\xE9 #104 0% p2 <-#102\n"
              "Weekend #105 2009-02-07..2009-02-09 0% p2\n"
              "Begins #106 2009-02-03..2009-02-03 0% p2\n"
              "Deadline #107 ..2009-02-14 0% p2\n"
              "Reached #108 ..2009-02-11! 100% p-1\n"
              "One day #109 2009-02-10..2009-02-10 0% p2 <-#107\n");
    EXPECT_EQ(dest.Task(1).startDate, LocalTime(2009, 2, 2));
    EXPECT_EQ(dest.Task(3).dueDate, source.Task(3).dueDate);
    EXPECT_EQ(dest.Task(1).color, 0x000000FFu);
}

// Local day number of a time, to compare days whatever the time of day.
double DayOf(time32_t t) { return std::floor(COleDateTime(static_cast<std::time_t>(t)).m_dt); }

bool IsWorkingDay(time32_t t)
{
    const int nWeekday = COleDateTime(static_cast<std::time_t>(t)).GetDayOfWeek();
    return nWeekday != 1 && nWeekday != 7;
}

TEST_P(GanttRoundTrip, GeneratedDatesKeepTheirWorkingDays)
{
    // Every start over two weeks (weekends included) with every length up to three weeks, due
    // or done, at times of day; and each date alone.
    CRecordingTaskTree source;
    for (int nStart = 0; nStart < 14; ++nStart) {
        for (int nLength = -1; nLength <= 21; ++nLength) {
            RecordedTask& t = source.Task(source.Add("span"));
            t.startDate = LocalTime(2009, 3, 23 + nStart, 9);
            if (nLength >= 0)
                (nLength % 3 == 0 ? t.doneDate : t.dueDate) = LocalTime(2009, 3, 23 + nStart + nLength, 17);
        }
        source.Task(source.Add("due")).dueDate = LocalTime(2009, 3, 23 + nStart, 18);
        source.Task(source.Add("done")).doneDate = LocalTime(2009, 3, 23 + nStart, 8);
    }
    const std::string sPath = m_dir.File("dates.gan");
    ASSERT_TRUE(CGanttExporter().Export(&source, sPath.c_str()));
    CRecordingTaskTree dest;
    ASSERT_TRUE(CGanttImporter().Import(sPath.c_str(), &dest));
    ASSERT_EQ(dest.AllTasks().size(), source.AllTasks().size());

    for (std::size_t i = 0; i < source.AllTasks().size(); ++i) {
        const RecordedTask& in = source.Task(source.AllTasks()[i]);
        const RecordedTask& out = dest.Task(dest.AllTasks()[i]);
        SCOPED_TRACE(*in.title + " " + LocalDay(in.startDate) + " " + LocalDay(in.dueDate) + " " +
                     LocalDay(in.doneDate));
        EXPECT_EQ(out.doneDate != 0, in.doneDate != 0);
        const time32_t tInEnd = in.doneDate ? in.doneDate : in.dueDate;
        const time32_t tOutEnd = out.doneDate ? out.doneDate : out.dueDate;
        if (!in.startDate) {
            // A milestone: its one day, no start.
            EXPECT_EQ(out.startDate, 0);
            EXPECT_EQ(DayOf(tOutEnd), DayOf(tInEnd));
            continue;
        }
        EXPECT_EQ(out.startDate, LocalTime(2009, 3, 23 + static_cast<int>(i / 25), 0));
        ASSERT_NE(tOutEnd, 0);
        const COleDateTime start(static_cast<std::time_t>(in.startDate));
        const bool bSpan = tInEnd && DayOf(tInEnd) >= DayOf(in.startDate);
        // N working days come back as N; a task of none (a start alone, an end before it, a
        // span within a weekend) as one.
        const int nDays = bSpan ? CountWorkingDays(start, COleDateTime(static_cast<std::time_t>(tInEnd)), true) : 0;
        EXPECT_EQ(CountWorkingDays(start, COleDateTime(static_cast<std::time_t>(tOutEnd)), true),
                  std::max(nDays, 1));
        EXPECT_TRUE(IsWorkingDay(tOutEnd));
        if (bSpan && IsWorkingDay(tInEnd)) {
            EXPECT_EQ(DayOf(tOutEnd), DayOf(tInEnd));
        }
    }
}

TEST_P(GanttRoundTrip, GeneratedScheduleComesBackAsWritten)
{
    // The other way: a project of every start over two weeks (weekends included) with lengths of
    // 1 to 15 working days, and milestones, open and done, imported and exported again.
    std::string sXml = "<project><tasks>";
    std::vector<std::string> written;
    int nID = 0;
    for (int nStart = 0; nStart < 14; ++nStart) {
        char szStart[16];
        std::snprintf(szStart, sizeof szStart, "2009-03-%02d", 16 + nStart);
        for (int nLength = 0; nLength <= 15; ++nLength) {
            const bool bDone = nLength % 4 == 1;
            std::string sTask = std::string(nLength == 0 ? "meeting=true " : "") + "start=" + szStart +
                                " duration=" + std::to_string(nLength) + " complete=" + (bDone ? "100" : "20");
            written.push_back(sTask);
            sXml += "<task id=\"" + std::to_string(nID++) + "\" name=\"t\" " +
                    std::string(nLength == 0 ? "meeting=\"true\" " : "meeting=\"false\" ") + "start=\"" + szStart +
                    "\" duration=\"" + std::to_string(nLength) + "\" complete=\"" + (bDone ? "100" : "20") + "\"/>";
        }
    }
    sXml += "</tasks></project>";
    const std::string sIn = WriteGan(m_dir, "in.gan", sXml);
    CRecordingTaskTree tree;
    ASSERT_TRUE(CGanttImporter().Import(sIn.c_str(), &tree));
    const std::string sOut = m_dir.File("out.gan");
    ASSERT_TRUE(CGanttExporter().Export(&tree, sOut.c_str()));

    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(sOut.c_str(), "project"));
    std::vector<std::string> back;
    for (CXmlElement* p = doc.GetItem("tasks")->GetItem("task"); p; p = p->GetSibling())
        back.push_back(std::string(p->GetItemValue("meeting") == "true" ? "meeting=true " : "") +
                       "start=" + p->GetItemValue("start") + " duration=" + p->GetItemValue("duration") +
                       " complete=" + p->GetItemValue("complete"));
    ASSERT_EQ(back.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(back[i], written[i]);
}

}  // namespace
