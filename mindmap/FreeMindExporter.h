#pragma once

#include "TaskConverter.h"

class CXmlElement;

class CFreeMindExporter : public ITaskExporter {
public:
    CFreeMindExporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Writes the whole tree as a FreeMind map; false when the file could not be written.
    bool Export(ITaskTree* pSource, const char* szDestPath) override;

    // Follows the five operations in the table of virtual functions.
    virtual ~CFreeMindExporter() = default;

    // The side of the next top-level node: true = "right". One flag for the loaded library,
    // shared by all exporters and never reset, so sides alternate across exports.
    static bool GetNextSideRight();
    // Test seam: sets the flag as a freshly loaded library has it (true) or otherwise.
    static void SetNextSideRight(bool bRight);

private:
    // Writes the node of hTask with its subtree, then its following siblings, under pParent.
    void ExportTask(ITaskTree* pTree, TaskHandle hTask, CXmlElement* pParent, int nDepth);
    // Writes one task node with its fields, icons, note and attributes; returns the node.
    CXmlElement* WriteTaskNode(ITaskTree* pTree, TaskHandle hTask, CXmlElement* pParent, int nDepth);
};
