// A host tree exported to .gan and imported again: what the format carries back.
#include <string>

#include <gtest/gtest.h>

#include "CodePage.h"
#include "GanttExporter.h"
#include "GanttImporter.h"
#include "GanttTestSupport.h"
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
    t->attributes["DEPENDS"] = "2";

    t = &source.Task(source.Add("Weekend"));
    t->startDate = LocalTime(2009, 2, 7);
    t->dueDate = LocalTime(2009, 2, 8);

    const std::string sPath = m_dir.File("trip.gan");
    CGanttExporter exporter;
    ASSERT_TRUE(exporter.Export(&source, sPath.c_str()));
    CRecordingTaskTree dest;
    CGanttImporter importer;
    ASSERT_TRUE(importer.Import(sPath.c_str(), &dest));

    // Dates come back as local midnight of the same days; priorities in GanttProject's three
    // bands; a task's people in their order; a weekend-only span as no end; the dependency on
    // the task of the same id.
    EXPECT_EQ(DescribeTree(dest),
              "Design #1 2009-02-02..2009-02-06 40% p8 {Alice, Bob} notes=\"a <b>b</b> & c\\nd\" "
              "link=\"C:\\\\My Files\\\\50%+plan.doc\"\n"
              "  Sketch #2 2009-02-06..2009-02-09! 100% p-1 {Carol}\n"
              "  Review #3 2009-03-27..2009-03-30 0% p5 link=\"http://example.test/a b?x=1+2\"\n"
              "Caf\xE9 #4 0% p2 <-2\n"
              "Weekend #5 2009-02-07.. 0% p2\n");
    EXPECT_EQ(dest.Task(1).startDate, LocalTime(2009, 2, 2));
    EXPECT_EQ(dest.Task(3).dueDate, source.Task(3).dueDate);
    EXPECT_EQ(dest.Task(1).color, 0x000000FFu);
}

}  // namespace
