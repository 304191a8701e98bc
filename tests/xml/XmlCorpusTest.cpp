#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "XmlDocument.h"

namespace {

namespace fs = std::filesystem;

// Counts the items of a tree without recursion.
std::size_t CountItems(const CXmlElement* pRoot)
{
    std::size_t nCount = 0;
    std::vector<const CXmlElement*> stack{pRoot};
    while (!stack.empty()) {
        const CXmlElement* p = stack.back();
        stack.pop_back();
        POSITION pos = p->GetFirstItemPos();
        while (pos) {
            for (const CXmlElement* pXI = p->GetNextItem(pos); pXI; pXI = pXI->GetSibling()) {
                ++nCount;
                stack.push_back(pXI);
            }
        }
    }
    return nCount;
}

// Every real project and map file loads with its document element; what a save of it writes
// loads again and is written again byte for byte. (A first save may drop what the writer does not
// write: attributes of a CDATA element, later attributes of one name.)
TEST(XmlCorpusTest, RealFilesLoadAndRoundTrip)
{
    struct CFolder {
        const char* szFolder;
        const char* szExtension;
        const char* szRoot;
    };
    const fs::path corpus = testpaths::CorpusDir();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus of real files beside the project";
    testpaths::ScratchDir dir;
    int nFiles = 0;
    for (const CFolder& folder : {CFolder{"gan", ".gan", "project"}, CFolder{"mm", ".mm", "map"}}) {
        if (!fs::is_directory(corpus / folder.szFolder))
            continue;
        for (const auto& entry : fs::directory_iterator(corpus / folder.szFolder)) {
            if (entry.path().extension() != folder.szExtension)
                continue;
            SCOPED_TRACE(entry.path().filename().string());
            ++nFiles;
            CXmlDocument doc(folder.szRoot);
            ASSERT_TRUE(doc.Load(entry.path().string().c_str())) << doc.GetLastError();
            const std::size_t nItems = CountItems(doc.Root());
            EXPECT_GT(nItems, 0u);
            doc.SetSaveEncoding(XE_UTF8);
            std::string sCopy = dir.File("copy.xml");
            ASSERT_TRUE(doc.Save(sCopy.c_str())) << doc.GetLastError();
            CXmlDocument back(folder.szRoot);
            ASSERT_TRUE(back.Load(sCopy.c_str())) << back.GetLastError();
            EXPECT_LE(CountItems(back.Root()), nItems);
            back.SetSaveEncoding(XE_UTF8);
            std::string sSecond = dir.File("second.xml");
            ASSERT_TRUE(back.Save(sSecond.c_str())) << back.GetLastError();
            EXPECT_EQ(testpaths::ReadFile(sSecond), testpaths::ReadFile(sCopy));
        }
    }
    if (nFiles == 0)
        GTEST_SKIP() << "no project or map files in the corpus";
}

}  // namespace
