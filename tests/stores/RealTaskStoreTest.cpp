/*
 * Checks which kind of store OpenRealTaskStore returns for a source string: each table row pairs a
 * source with the expected kind, and the loop derives the actual kind from the dynamic type of the
 * returned object.
 */
#include "RealTaskStore.h"

#include <gtest/gtest.h>

#include "CalDavStore.h"
#include "ICalendarFileStore.h"

using namespace outlookserver;

namespace {

TEST(RealTaskStoreTest, ChoosesTheStoreBySource)
{
    enum Kind { None, File, CalDav };
    const struct {
        const char* szSource;
        Kind kind;
    } cases[] = {
        {"tasks.ics", File},
        {"/home/ann/My Tasks.ics", File},
        {"relative/dir/x", File},
        {"http://example.org/dav/tasks/", CalDav},
        {"HTTPS://example.org/dav/tasks/", CalDav},
        {"ftp://example.org/tasks.ics", None},
        {"file:///tmp/tasks.ics", None},
        {"", None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szSource);
        const std::unique_ptr<ITaskStore> store = OpenRealTaskStore(c.szSource);
        // None covers a null result as well as a store of neither class, so the chain ends in None
        // too.
        const Kind kind = !store                                            ? None
                          : dynamic_cast<CICalendarFileStore*>(store.get()) ? File
                          : dynamic_cast<CCalDavStore*>(store.get())        ? CalDav
                                                                            : None;
        EXPECT_EQ(kind, c.kind);
    }
}

}  // namespace
