// CFreeMindImporter::Import on arbitrary bytes into the recording tree, then an export of the tree.
#include <cstddef>
#include <cstdint>

#include "CodePage.h"
#include "FuzzScratch.h"
#include "FreeMindExporter.h"
#include "FreeMindImporter.h"
#include "RecordingTaskTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    platform::SetACPForTesting(1252);
    const std::string sPath = fuzz::WriteScratch("in.mm", pData, nSize);
    CRecordingTaskTree tree;
    CFreeMindImporter importer;
    if (importer.Import(sPath.c_str(), &tree)) {
        CFreeMindExporter exporter;
        exporter.Export(&tree, fuzz::ScratchPath("out.mm").c_str());
    }
    return 0;
}
