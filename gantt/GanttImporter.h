#pragma once

#include "TaskConverter.h"

class CGanttImporter : public ITaskImporter {
public:
    CGanttImporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    bool Import(const char* szSourcePath, ITaskTree* pDest) override;

    // Follows the five operations in the table of virtual functions.
    virtual ~CGanttImporter() = default;
};
