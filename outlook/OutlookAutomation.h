// Dispatch drivers for the few members of Outlook's object model that the importer calls, one
// class per interface, each member one dispatch call by DISPID. The importer knows Outlook only
// through these; strings arrive as 8-bit text in the system code page.
#pragma once

#include <string>

#include "OleDispatchDriver.h"

// The FolderType of the default task folder (olFolderTasks).
inline constexpr long OUTLOOK_FOLDER_TASKS = 13;
// What Outlook answers for a date that is not set: 1 January 4501.
inline constexpr DATE OUTLOOK_DATE_NONE = 949998.0;

class _Application : public platform::COleDispatchDriver {
public:
    using COleDispatchDriver::COleDispatchDriver;
    platform::LPDISPATCH GetNamespace(const char* szType);
};

class _NameSpace : public platform::COleDispatchDriver {
public:
    using COleDispatchDriver::COleDispatchDriver;
    platform::LPDISPATCH GetDefaultFolder(long nFolderType);
};

class MAPIFolder : public platform::COleDispatchDriver {
public:
    using COleDispatchDriver::COleDispatchDriver;
    platform::LPDISPATCH GetItems();
};

class _Items : public platform::COleDispatchDriver {
public:
    using COleDispatchDriver::COleDispatchDriver;
    long GetCount();
    platform::LPDISPATCH Item(const VARIANT& index);
    void Remove(long nIndex);
};

class _TaskItem : public platform::COleDispatchDriver {
public:
    using COleDispatchDriver::COleDispatchDriver;
    std::string GetSubject();
    std::string GetBody();
    std::string GetCategories();
    std::string GetEntryID();
    std::string GetOwner();
    std::string GetDelegator();
    long GetImportance();
    BOOL GetComplete();
    DATE GetDateCompleted();
    DATE GetDueDate();
    DATE GetStartDate();
    DATE GetCreationTime();
    DATE GetLastModificationTime();
};
