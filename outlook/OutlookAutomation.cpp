/*
 * Reads an Outlook task folder through COM automation, calling each member by a fixed dispatch id
 * instead of looking up its name at run time. Control goes from the application to its namespace,
 * a default folder, that folder's items and then single tasks. Each step hands back a raw dispatch
 * pointer that nothing here releases. Text properties pass through one helper that converts them
 * to the system code page, other properties through a typed one.
 */
#include "OutlookAutomation.h"

#include "AutomationRegistry.h"
#include "CodePage.h"
#include "OleDispatchException.h"

using platform::COleVariant;
using platform::LPDISPATCH;

namespace {

// T and vt must be changed together: InvokeHelper stores the result through &value as vt says, and
// nothing here checks that the two agree.
template <typename T>
T Get(platform::COleDispatchDriver& driver, DISPID dispid, VARTYPE vt)
{
    T value{};
    driver.InvokeHelper(dispid, DISPATCH_PROPERTYGET, vt, &value);
    return value;
}

// A text property in the system code page. Whether a character had no place in it is told to the
// host through the system, as the conversion's "used default char" flag tells its caller.
std::string GetText(platform::COleDispatchDriver& driver, DISPID dispid)
{
    // Asked for as a VARIANT so that the type really returned can be checked; an empty or non-text
    // value throws instead of passing as an empty string.
    COleVariant value;
    driver.InvokeHelper(dispid, DISPATCH_PROPERTYGET, VT_VARIANT, &value);
    if (value.vt != VT_BSTR)
        throw platform::COleDispatchException(DISP_E_TYPEMISMATCH,
                                              platform::DescribeAutomationError(DISP_E_TYPEMISMATCH));
    bool bUsedDefault = false;
    std::string sText = platform::Utf16ToAnsi(platform::BstrView(value.bstrVal), &bUsedDefault);
    platform::NoteTextConversion(bUsedDefault);
    return sText;
}

}  // namespace

LPDISPATCH _Application::GetNamespace(const char* szType)
{
    LPDISPATCH p = nullptr;
    InvokeHelper(0x0110, DISPATCH_METHOD, VT_DISPATCH, &p, {COleVariant(szType)});
    return p;
}

LPDISPATCH _NameSpace::GetDefaultFolder(long nFolderType)
{
    LPDISPATCH p = nullptr;
    InvokeHelper(0x210B, DISPATCH_METHOD, VT_DISPATCH, &p, {COleVariant(nFolderType)});
    return p;
}

LPDISPATCH MAPIFolder::GetItems() { return Get<LPDISPATCH>(*this, 0x3100, VT_DISPATCH); }

long _Items::GetCount() { return Get<long>(*this, 0x0050, VT_I4); }

LPDISPATCH _Items::Item(const VARIANT& index)
{
    LPDISPATCH p = nullptr;
    InvokeHelper(0x0051, DISPATCH_METHOD, VT_DISPATCH, &p, {COleVariant(index)});
    return p;
}

// Outlook counts items from 1 and closes the gap after a removal, so a loop that removes several
// should run from the highest index down.
void _Items::Remove(long nIndex)
{
    InvokeHelper(0x0054, DISPATCH_METHOD, VT_EMPTY, nullptr, {COleVariant(nIndex)});
}

std::string _TaskItem::GetSubject() { return GetText(*this, 0x0037); }
std::string _TaskItem::GetBody() { return GetText(*this, 0x9100); }
std::string _TaskItem::GetCategories() { return GetText(*this, 0x9001); }
std::string _TaskItem::GetEntryID() { return GetText(*this, 0xF01E); }
std::string _TaskItem::GetOwner() { return GetText(*this, 0x811F); }
std::string _TaskItem::GetDelegator() { return GetText(*this, 0x8121); }
long _TaskItem::GetImportance() { return Get<long>(*this, 0x0017, VT_I4); }
BOOL _TaskItem::GetComplete() { return Get<BOOL>(*this, 0x811C, VT_BOOL); }
// Outlook gives an unset date as a far-future day, not as zero.
DATE _TaskItem::GetDateCompleted() { return Get<DATE>(*this, 0x810F, VT_DATE); }
DATE _TaskItem::GetDueDate() { return Get<DATE>(*this, 0x8105, VT_DATE); }
DATE _TaskItem::GetStartDate() { return Get<DATE>(*this, 0x8104, VT_DATE); }
DATE _TaskItem::GetCreationTime() { return Get<DATE>(*this, 0x3007, VT_DATE); }
DATE _TaskItem::GetLastModificationTime() { return Get<DATE>(*this, 0x3008, VT_DATE); }
