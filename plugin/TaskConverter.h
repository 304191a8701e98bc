// The converter interfaces the host drives. Their slot order is the contract with the host: it
// calls each operation by its place in the table of virtual functions. A converter class declares
// its virtual destructor after the five operations, so that the destructor follows them in the
// table; the host never calls it (it calls Release).
#pragma once

#include "TaskTree.h"

class ITaskExporter {
public:
    // Destroys the object; the pointer is invalid afterwards.
    virtual void Release() = 0;
    virtual const char* GetMenuText() const = 0;
    // File-dialog filter: description|pattern| pairs ended by a second '|'.
    virtual const char* GetFileFilter() const = 0;
    // Without the leading dot.
    virtual const char* GetDefaultExtension() const = 0;
    virtual bool Export(ITaskTree* pSource, const char* szDestPath) = 0;

protected:
    ~ITaskExporter() = default;
};

class ITaskImporter {
public:
    virtual void Release() = 0;
    virtual const char* GetMenuText() const = 0;
    virtual const char* GetFileFilter() const = 0;
    virtual const char* GetDefaultExtension() const = 0;
    virtual bool Import(const char* szSourcePath, ITaskTree* pDest) = 0;

protected:
    ~ITaskImporter() = default;
};

// The entry points each plug-in library exports under these plain names.
extern "C" {
using PFN_GetInterfaceVersion = int (*)();
using PFN_CreateExportInterface = ITaskExporter* (*)();
using PFN_CreateImportInterface = ITaskImporter* (*)();
}

// The version every library of this interface answers.
inline constexpr int TASKCONV_INTERFACE_VERSION = 1;

#if defined(__GNUC__)
#define TASKCONV_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TASKCONV_EXPORT extern "C"
#endif
