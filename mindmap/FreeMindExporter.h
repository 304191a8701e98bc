#pragma once

#include "TaskConverter.h"

class CFreeMindExporter : public ITaskExporter {
public:
    CFreeMindExporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    bool Export(ITaskTree* pSource, const char* szDestPath) override;

    // Follows the five operations in the table of virtual functions.
    virtual ~CFreeMindExporter() = default;
};
