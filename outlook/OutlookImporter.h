#pragma once

#include "TaskConverter.h"

class COutlookImporter : public ITaskImporter {
public:
    COutlookImporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Takes its tasks from Outlook; the path is ignored.
    bool Import(const char* szSourcePath, ITaskTree* pDest) override;

    virtual ~COutlookImporter() = default;
};
