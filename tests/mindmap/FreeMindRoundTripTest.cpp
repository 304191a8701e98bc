// Export then import: which task fields a mind map carries back.
#include <gtest/gtest.h>

#include "FreeMindExporter.h"
#include "MindMapFixtures.h"

using namespace mmtest;

namespace {

// Texts compare through text(), so a null text in the source has to come back as an empty string;
// task 2 of the reference tree has such a null status. The checks are EXPECT rather than ASSERT,
// so one differing field does not hide the others.
void ExpectCarriedBack(const RecordedTask& in, const RecordedTask& out, const std::string& sWhich)
{
    SCOPED_TRACE(sWhich);
    auto text = [](const std::optional<std::string>& s) { return s.value_or(""); };
    EXPECT_EQ(out.title, text(in.title));
    EXPECT_EQ(out.comments, text(in.comments));
    EXPECT_EQ(out.status, text(in.status));
    EXPECT_EQ(out.fileRef, text(in.fileRef));
    EXPECT_EQ(out.createdBy, text(in.createdBy));
    EXPECT_EQ(out.externalId, text(in.externalId));
    EXPECT_EQ(out.version, text(in.version));
    // From here the values compare exactly and without a tolerance: a cost of 99.95 written with
    // too few digits would fail.
    EXPECT_EQ(out.timeEstimate, in.timeEstimate);
    EXPECT_EQ(out.timeEstimateUnits, in.timeEstimateUnits);
    EXPECT_EQ(out.timeSpent, in.timeSpent);
    EXPECT_EQ(out.timeSpentUnits, in.timeSpentUnits);
    EXPECT_EQ(out.dueDate, in.dueDate);
    EXPECT_EQ(out.startDate, in.startDate);
    EXPECT_EQ(out.position, in.position);
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.risk, in.risk);
    EXPECT_EQ(out.cost, in.cost);
    EXPECT_EQ(out.nRegularity, in.nRegularity);
    EXPECT_EQ(out.dwSpecific1, in.dwSpecific1);
    EXPECT_EQ(out.dwSpecific2, in.dwSpecific2);
    EXPECT_EQ(out.bRecalcFromDue, in.bRecalcFromDue);
    EXPECT_EQ(out.lastModified, in.lastModified);
    // Done with its own date, and the host's own percentage.
    EXPECT_EQ(out.doneDate, in.doneDate);
    EXPECT_EQ(out.percentDone, in.percentDone);
    EXPECT_EQ(out.allocatedTo, in.allocatedTo);
    // Every priority, also those no FreeMind icon shows.
    EXPECT_EQ(out.priority, in.priority);
    EXPECT_EQ(out.color, in.color);
    EXPECT_EQ(out.creationDate, in.creationDate);
}

TEST(FreeMindRoundTrip, CarriesTheFieldsBack)
{
    for (unsigned nCodePage : {1252u, 65001u}) {
        CodePageScope cp(nCodePage);
        testpaths::ScratchDir dir;
        CRecordingTaskTree source;
        BuildReferenceTree(source);
        // The reference tree's bytes outside ASCII are not valid UTF-8, so under 65001 the texts
        // that hold them, the project name and the titles of tasks 1 and 3, are replaced. The new
        // comments add spaces at both ends, CR LF pairs and a tab.
        if (nCodePage == 65001) {
            source.ProjectName() = "Reisepl\xC3\xA4ne \xE2\x82\xAC";
            source.Task(1).title = "\xE6\x97\x85\xE8\xA1\x8C \xC3\xBC";
            source.Task(1).comments = "  \xE6\x97\x85\r\n\r\n\tx  y ";
            source.Task(3).title = "Seats \xC3\xA9";
        }
        // People, and a dependency whose task the import numbers anew.
        source.Task(2).allocatedTo = {"Ann", "Bo & Co"};
        source.Task(3).allocatedTo = {"Ann"};
        // Task 3 names task 4 by its source id, 104. In the destination they are tasks 4 and 5, so
        // the check below wants the new id of task 5 here, not the text "104".
        source.Task(3).attributes["DEPENDS"] = "104";
        source.Task(4).id = 104;
        ASSERT_TRUE(ExportTo(source, dir.File("out.mm")));

        CRecordingTaskTree dest;
        // This task takes the first handle, so every imported task lands one handle higher than
        // its source.
        dest.Task(dest.Add("already there")).id = 50;
        ASSERT_TRUE(ImportFrom(dir.File("out.mm"), dest));
        EXPECT_EQ(dest.ProjectName(), source.ProjectName());
        EXPECT_EQ(dest.Task(4).dependency, std::to_string(dest.Task(5).id));
        // The loop reads the destination at i + 1, so a wrong count has to stop the test here. The
        // five source tasks give six.
        ASSERT_EQ(dest.AllTasks().size(), source.AllTasks().size() + 1);
        for (size_t i = 0; i < source.AllTasks().size(); ++i) {
            const RecordedTask& in = source.Task(source.AllTasks()[i]);
            const RecordedTask& out = dest.Task(dest.AllTasks()[i + 1]);
            // Parents shift with the handles: a source parent of 1 becomes 2, while 0, the top
            // level, stays 0.
            EXPECT_EQ(out.hParent, in.hParent ? in.hParent + 1 : 0);
            ExpectCarriedBack(in, out, "code page " + std::to_string(nCodePage) + ", task " + std::to_string(i + 1));
        }
    }
}

struct CommentsCase {
    const char* szName;
    const char* szComments;
};

// Comments that the note alone could not show exactly come back exactly all the same.
const CommentsCase kComments[] = {
    {"blank lines", "\n\nfirst\n\n\nlast\n\n"},
    {"leading and trailing spaces", "   indented\n  \nend   "},
    {"runs of spaces and tabs", "a  b\t\tc \t d"},
    {"Windows line ends", "one\r\ntwo\r\n\r\nthree"},
    {"old Mac line ends", "one\rtwo"},
    {"markup", "<p>not a paragraph</p> &amp; &#160;"},
    {"a single space", " "},
    {"a single line break", "\n"},
};

TEST(FreeMindRoundTrip, CommentsComeBackExactly)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    for (const CommentsCase& c : kComments) {
        CRecordingTaskTree source;
        source.Task(source.Add("t")).comments = c.szComments;
        // All cases write the same file name, so each export has to replace the map of the case
        // before it.
        ASSERT_TRUE(ExportTo(source, dir.File("out.mm"))) << c.szName;
        CRecordingTaskTree dest(1);
        ASSERT_TRUE(ImportFrom(dir.File("out.mm"), dest)) << c.szName;
        ASSERT_EQ(dest.AllTasks().size(), 1u) << c.szName;
        EXPECT_EQ(dest.Task(1).comments, c.szComments) << c.szName;
    }
}

}  // namespace
