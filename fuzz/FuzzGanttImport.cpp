// CGanttImporter::Import on arbitrary bytes into the recording tree, then an export of the tree.
#include <cstddef>
#include <cstdint>

#include "CodePage.h"
#include "FuzzScratch.h"
#include "GanttExporter.h"
#include "GanttImporter.h"
#include "RecordingTaskTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    platform::SetACPForTesting(1252);
    const std::string sPath = fuzz::WriteScratch("in.gan", pData, nSize);
    CRecordingTaskTree tree;
    CGanttImporter importer;
    if (importer.Import(sPath.c_str(), &tree)) {
        CGanttExporter exporter;
        exporter.Export(&tree, fuzz::ScratchPath("out.gan").c_str());
    }
    return 0;
}
