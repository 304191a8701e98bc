// Projects written by GanttProject itself, imported with what they really hold. The files live
// in the shared corpus beside the project; the tests skip when it is absent.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "CodePage.h"
#include "GanttImporter.h"
#include "HostRun.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"
#include "ScopedTimeZone.h"
#include "TreeDescription.h"

namespace {

struct CorpusCase {
    const char* szFile;
    bool bImports;
    const char* szTree;  // DescribeTree of the imported tasks
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.szFile; }

// Read from the files by hand: dates are the d-th working day from the start, the start
// counting; GanttProject's priority levels 3, 0, (none), 2, 4 are the host's 0, 2, 5, 8, 10; a
// depend with id S inside task P makes S depend on P, finish-to-start (type 2) only, first
// predecessor in file order.
const CorpusCase kCorpus[] = {
    // A `tasks` element that holds no `task`: the import refuses the file and creates nothing,
    // by the converter's rule, although GanttProject itself opens it as an empty project.
    {"empty-project.gan", false, ""},
    {"task-with-priority.gan", true,
     "task lowest #0 2024-01-04..2024-01-05 0% p0\n"
     "task low #3 2024-01-04..2024-01-05 0% p2\n"
     "task normal #2 2024-01-04..2024-01-05 0% p5\n"
     "task high #1 2024-01-04..2024-01-05 0% p8\n"
     "task highest #4 2024-01-04..2024-01-05 0% p10\n"},
    {"task-with-dependencies.gan", true,
     "task A #0 2024-01-04..2024-01-05 0% p5\n"
     "task B #1 2024-01-04..2024-01-04 0% p5\n"
     "task C #2 2024-01-05..2024-01-08 0% p5 <-#1\n"
     "task D #3 2024-01-04..2024-01-05 0% p5\n"
     "task E #4 2024-01-02..2024-01-02 0% p5\n"},
    {"task-with-notes.gan", true,
     "task #0 2024-01-04..2024-01-05 0% p5 notes=\"This is the first sentence.\\nThis is the second sentence.\"\n"},
    {"task-with-web-link.gan", true,
     "task #0 2024-01-04..2024-01-05 0% p5 link=\"https://example.test:8080?q1=v1&q2=v2#fragment\"\n"},
    {"task-with-coordinator-assignee.gan", true, "task A #0 2024-01-08..2024-01-08 0% p5 {John Doe, Jane Doe}\n"},
    {"HouseBuildingSample.gan", true,
     "Architectural design #0 2024-05-27..2024-06-28 85% p5 <-#49\n"
     "  Create draft of architecture #9 2024-05-27..2024-06-07! 100% p5 {Jack House, Michelangelo}\n"
     "  Prepare construction documents #10 2024-06-10..2024-06-28 75% p5 <-#9 {Michelangelo}\n"
     "  Agreement on architectural plan\xC2\xA0 #17 ..2024-07-01 0% p5 <-#10\n"
     "Interior design #11 2024-06-10..2024-06-21 33% p5\n"
     "  Pre-design #12 2024-06-10..2024-06-14! 100% p5 <-#9 {Jack House, Michelangelo}\n"
     "  Furniture selection #13 2024-06-17..2024-06-21 0% p5 <-#12 {Jack House}\n"
     "  Equipment planning #14 2024-06-17..2024-06-21 0% p5 <-#12 {Jack House, Michelangelo} "
     "notes=\"\\n                    Embedded devices, kitchen, washing machine, dryer etc\\n                \"\n"
     "Construction phase #7 2024-07-01..2024-10-11 0% p5\n"
     "  Foundation building #1 2024-07-01..2024-07-19 0% p5 <-#17 {John Black, Tom White, George Brown, John Silver}\n"
     "  Ground Floor building #2 2024-07-22..2024-08-16 0% p5 <-#1 {Tom White, Peter Green, George Brown, John Silver}\n"
     "  First Floor building #4 2024-08-19..2024-09-13 0% p5 <-#2 {Tom White, Peter Green, George Brown, John Silver}\n"
     "  Roof #5 2024-09-16..2024-09-27 0% p5 <-#4 {Tom White, John Silver}\n"
     "  Connect to communications #16 2024-09-30..2024-10-11 0% p5 <-#18 {John Black, Peter Green}\n"
     "  Construction completed\xC2\xA0 #18 ..2024-09-30 0% p5 <-#5\n"
     "Decoration phase #8 2024-09-30..2024-10-11 0% p5\n"
     "  Walls #6 2024-09-30..2024-10-04 0% p5 <-#11 {Tom White, Peter Green, George Brown, John Silver}\n"
     "  Furniture #15 2024-10-07..2024-10-09 0% p5 <-#6 {Jack House, Tom White}\n"
     "  Bring your family here #20 ..2024-10-14 0% p5 <-#7\n"
     "GanttProject 3.3 #49 ..2024-05-27 0% p5\n"},
    {"gantt.gan", true,
     "제품디자인 #5 2020-12-01..2020-12-14! 100% p5\n"
     "  1차 디자인 시안 #6 2020-12-01..2020-12-03! 100% p5 {홍길동} notes=\"밑그림 그리기\"\n"
     "  2차 디자인 시안 #7 2020-12-04..2020-12-14! 100% p5 <-#6 {홍길동} notes=\"디자인 개선안\"\n"
     "  (산출물) 디자인 확정안 #8 ..2020-12-15! 100% p5 <-#7 {홍길동} notes=\"디자인 확정안 CEO 컨펌\"\n"
     "회로개발 #9 2020-12-15..2021-01-29 35% p5 {잔나비}\n"
     "  아키텍쳐 설계 #10 2020-12-15..2020-12-21! 100% p5 <-#8 {잔나비} notes=\"상세사양 도출\"\n"
     "  상세설계 #11 2020-12-22..2021-01-11 50% p5 <-#10 notes=\"스키메틱, 거버 파일 작성\"\n"
     "  (산출물) 회로도면 #12 ..2021-01-12 0% p5 <-#11 {잔나비} notes=\"회로도 불출\"\n"
     "  부품조달 #13 2021-01-12..2021-01-29 0% p5 <-#12 {잔나비} notes=\"PCB제작,부품구매\"\n"
     "기구개발 #14 2020-12-15..2021-01-28 33% p5 {코로나}\n"
     "  대략설계 #15 2020-12-15..2020-12-18! 100% p5 <-#8 {코로나} notes=\"3D 모델링 마스터 구현\"\n"
     "  상세설계 #16 2020-12-21..2021-01-08 50% p5 <-#15 {코로나} notes=\"상세모델링\"\n"
     "  (산출물) 기구도면 #17 ..2021-01-11 0% p5 <-#16 {코로나} notes=\"2D 도면 작성\"\n"
     "  부품조달 #18 2021-01-11..2021-01-28 0% p5 <-#17 {코로나} notes=\"가공부품, 구매부품 발주\"\n"
     "소프트웨어개발 #19 2020-12-15..2021-03-01 26% p5 <-#8 {홍길동}\n"
     "  아키텍쳐 설계 #20 2020-12-15..2020-12-21! 100% p5 {홍길동} notes=\"UML\"\n"
     "  구현 #21 2020-12-22..2021-01-18 50% p5 <-#20 {홍길동} notes=\"Coding\"\n"
     "  (산출물) 소스코드 #22 ..2021-01-19 0% p5 <-#21 {홍길동} notes=\"Source Code\"\n"
     "  디버깅 #23 2021-01-19..2021-03-01 0% p5 <-#22 {홍길동} notes=\"VCS\"\n"
     "조립 및 테스트 #24 2021-01-29..2021-05-06 0% p5 {홍길동}\n"
     "  1차 조립 및 테스트 #25 2021-01-29..2021-02-08 0% p5 <-#18 {코로나} notes=\"기본 기능 작동 여부 체크\"\n"
     "  (산출물) 시제품 #26 ..2021-02-09 0% p5 <-#25\n"
     "  1차 수정보완 #27 2021-02-09..2021-02-26 0% p5 <-#26 {코로나} notes=\"오류 수정\"\n"
     "  2차 조립 및 테스트 #28 2021-03-01..2021-03-19 0% p5 <-#27 {홍길동} notes=\"미구현 기능 보완\"\n"
     "  2차 수정보완 #29 2021-03-22..2021-04-08 0% p5 <-#28 {코로나} notes=\"오류 수정\"\n"
     "  (산출물) 결과보고서 #30 ..2021-04-09 0% p5 <-#29 {홍길동} notes=\"결과보고서 작성\"\n"
     "  현장 운용 테스트 #31 2021-04-09..2021-05-06 0% p5 <-#30 {홍길동} notes=\"시범서비스 실시\"\n"},
};

class GanttCorpus : public ::testing::TestWithParam<CorpusCase> {
protected:
    // Real files are UTF-8; under a UTF-8 system code page their text reaches the host intact.
    void SetUp() override { platform::SetACPForTesting(65001); }
    void TearDown() override { platform::SetACPForTesting(0); }
    CScopedTimeZone m_zone{"Europe/Berlin"};
};

INSTANTIATE_TEST_SUITE_P(Files, GanttCorpus, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                             std::string s = info.param.szFile;
                             for (char& c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return s;
                         });

TEST_P(GanttCorpus, ImportsWhatTheFileHolds)
{
    const std::filesystem::path path = testpaths::CorpusDir() / "gan" / GetParam().szFile;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "corpus file not present: " << path.filename();
    CRecordingTaskTree tree;
    CGanttImporter importer;
    EXPECT_EQ(importer.Import(path.string().c_str(), &tree), GetParam().bImports);
    EXPECT_EQ(DescribeTree(tree), GetParam().szTree);
    // A refused file reaches the tree not even with the interface query.
    if (!GetParam().bImports) {
        EXPECT_EQ(tree.LogText(), "");
    }
    // Every date is local midnight.
    for (TaskHandle h : tree.AllTasks())
        for (time32_t t : {tree.Task(h).startDate, tree.Task(h).dueDate, tree.Task(h).doneDate})
            if (t) {
                EXPECT_EQ(LocalDay(t).size(), 10u) << LocalDay(t);
            }
}

TEST(GanttCorpusProjectName, IsReadFromTheDocumentElement)
{
    const std::pair<const char*, const char*> kNames[] = {{"gantt.gan", "Untitled Gantt Project"},
                                                          {"task-with-notes.gan", "project-name"},
                                                          {"HouseBuildingSample.gan", ""}};
    for (const auto& [szFile, szName] : kNames) {
        const std::filesystem::path path = testpaths::CorpusDir() / "gan" / szFile;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "corpus file not present: " << path.filename();
        CRecordingTaskTree tree;
        tree.ProjectName() = "before";
        ASSERT_TRUE(CGanttImporter().Import(path.string().c_str(), &tree)) << szFile;
        EXPECT_EQ(tree.ProjectName(), szName) << szFile;
    }
}

// What GanttProject reads of a file's tasks, in document order: dates, the milestone mark and
// completion, and the finish-to-start links as (predecessor, successor) positions.
struct GanSchedule {
    std::vector<std::string> tasks;
    std::set<std::pair<std::size_t, std::size_t>> links;
};

GanSchedule ReadSchedule(const std::string& sPath)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(sPath.c_str())) << sPath;
    GanSchedule schedule;
    std::map<std::string, std::size_t> position;
    const pugi::xpath_node_set tasks = doc.select_nodes("//tasks//task");
    for (const pugi::xpath_node& n : tasks) {
        const pugi::xml_node task = n.node();
        position[task.attribute("id").value()] = schedule.tasks.size();
        const bool bMilestone = std::string(task.attribute("meeting").value()) == "true";
        schedule.tasks.push_back(
            std::string(task.attribute("name").value()) + " " + task.attribute("start").value() +
            (bMilestone ? " milestone" : std::string(" +") + task.attribute("duration").value()) + " " +
            task.attribute("complete").value() + "%");
    }
    for (const pugi::xpath_node& n : tasks)
        for (pugi::xml_node depend : n.node().children("depend"))
            if (depend.attribute("type").as_int() == 2 && position.count(depend.attribute("id").value()))
                schedule.links.emplace(position[n.node().attribute("id").value()],
                                       position[depend.attribute("id").value()]);
    return schedule;
}

// GanttProject's own files through a task list and back: every task keeps its days, its
// milestone mark and its completion, and every link stays between the same two tasks, except
// that a task with two predecessors keeps the first (a task depends on one task in the list).
TEST(GanttCorpusRoundTrip, FilesComeBackWithTheirScheduleAndLinks)
{
    if (!std::filesystem::exists(testpaths::BinDir() / "taskhost"))
        GTEST_SKIP() << "taskhost not built";
    struct Case {
        const char* szFile;
        std::set<std::pair<std::size_t, std::size_t>> dropped;  // second predecessors
    };
    // By position in the file: HouseBuildingSample's "Walls" (16) follows "Interior design" (4)
    // and "Construction completed" (14); "Bring your family here" (18) follows "Construction
    // phase" (8) and "Furniture" (17).
    const Case kCases[] = {
        {"HouseBuildingSample.gan", {{14, 16}, {17, 18}}},
        {"gantt.gan", {}},
        {"task-with-dependencies.gan", {}},
    };
    for (const Case& c : kCases) {
        const std::filesystem::path path = testpaths::CorpusDir() / "gan" / c.szFile;
        if (!std::filesystem::exists(path)) {
            std::cout << "corpus file not present: " << path.filename() << "\n";
            continue;
        }
        testpaths::ScratchDir dir;
        const std::string sIn = testhost::Quote(path.string());
        ASSERT_EQ(testhost::RunHost(dir, "convert " + sIn + " list.json", "TZ=Europe/Berlin").nExit, 0) << c.szFile;
        ASSERT_EQ(testhost::RunHost(dir, "convert list.json back.gan", "TZ=Europe/Berlin").nExit, 0) << c.szFile;

        const GanSchedule before = ReadSchedule(path.string());
        const GanSchedule after = ReadSchedule(dir.File("back.gan"));
        EXPECT_EQ(after.tasks, before.tasks) << c.szFile;
        std::set<std::pair<std::size_t, std::size_t>> expected;
        for (const auto& link : before.links)
            if (!c.dropped.count(link))
                expected.insert(link);
        EXPECT_EQ(after.links, expected) << c.szFile;
        EXPECT_FALSE(before.links.empty()) << c.szFile;
    }
}

}  // namespace
