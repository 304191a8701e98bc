#pragma once

#include "TaskConverter.h"

class CGanttExporter : public ITaskExporter {
public:
    CGanttExporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    bool Export(ITaskTree* pSource, const char* szDestPath) override;

    // Follows the five operations in the table of virtual functions.
    virtual ~CGanttExporter() = default;
};
