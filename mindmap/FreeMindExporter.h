#pragma once

#include "TaskConverter.h"

class CXmlStreamWriter;

class CFreeMindExporter : public ITaskExporter {
public:
    CFreeMindExporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Writes the whole tree as a FreeMind map; false when the file could not be written.
    bool Export(ITaskTree* pSource, const char* szDestPath) override;

    virtual ~CFreeMindExporter() = default;

private:
    // Writes the node of hTask with its subtree, then its following siblings, inside the open
    // node. pPeople, null when the host has no ITaskTreeEx2, gives the tasks' people. False when
    // the writer fails.
    bool ExportTask(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask, CXmlStreamWriter& w);
    // Begins one task's node with its fields, icons, note and attributes; its subtasks follow.
    void WriteTaskNode(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask, int nDepth, CXmlStreamWriter& w);
};
