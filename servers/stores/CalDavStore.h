// The task folder kept in a CalDAV calendar collection: its VTODO resources, listed with a
// calendar-query REPORT and removed with a conditional DELETE.
//
// Credentials: TASKCONV_CALDAV_USER and TASKCONV_CALDAV_PASSWORD from the environment, else the
// entry of the server's host in ~/.netrc, else none; an address with user information (a name
// or a password, in any encoding) is refused, and no message shows it.
// A password goes with the first request (Basic) over TLS, and over plain http only when the
// address connected to is one of this machine (whatever name led there); elsewhere only methods
// that do not reveal it. TLS peers are always verified; TASKCONV_CALDAV_CA_FILE may name the CA
// certificates (PEM) to verify them with instead of the system's. TASKCONV_CALDAV_TIMEOUT: the
// seconds one request may take (60).
//
// All requests of the process go through one HTTP client, so they share its connections.
//
// Only hrefs strictly inside the collection (same scheme, host and port; the path, resolved and
// percent-decoded, below the collection's, with no "." or ".." segment) are listed or deleted;
// others are skipped with a warning. A task without a usable ETag (missing, "*", a list) is
// listed, but never deleted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "TaskStore.h"

namespace outlookserver {

class CCalDavStore : public ITaskStore {
public:
    // A server's answer larger than this is refused.
    static constexpr std::size_t MAX_RESPONSE_SIZE = 64u * 1024u * 1024u;
    static constexpr long CONNECT_TIMEOUT_SECONDS = 10;
    static constexpr long TOTAL_TIMEOUT_SECONDS = 60;

    // sCollectionUrl: the http:// or https:// address of the collection. Nothing is sent until
    // the tasks are fetched; an unusable address is reported then.
    explicit CCalDavStore(std::string sCollectionUrl);

    // "" when the address is a calendar collection that may hold tasks (PROPFIND of its
    // resource type); else what it is instead, e.g. "a principal's collection, not a calendar
    // collection; task calendars in it: ...", "not found on the server (404 Not Found)". Asked
    // over the connection that the store's own requests go on.
    static std::string WhyNotACollection(const std::string& sUrl);

    // Whether a numeric address (as the connection reports the peer's) is one of this machine:
    // 127.0.0.0/8, ::1, or 127.x mapped into IPv6. Names are no addresses: false.
    static bool IsLoopbackAddress(const char* szIp);

    // Lists the collection afresh on every call, ordered by href (byte order), so the folder's
    // order does not depend on how the server happens to walk its storage. Each resource gives
    // its master VTODO.
    std::vector<StoredTask> FetchTasks() override;
    // DELETE of the task's resource with If-Match its ETag from the listing, so a task changed
    // on the server since then is not deleted (the server answers 412, reported as such).
    void RemoveTask(const StoredTask& task) override;
    // A listing stands: removals are conditional on the ETags it gave.
    bool ListingIsCurrent() override { return true; }

private:
    std::string m_sUrl;
};

// What FetchTasks makes of a server's multistatus answer to its calendar query, without a server:
// the reading of the answer alone (for fuzzing). Throws CTaskStoreError.
std::vector<StoredTask> TasksOfCalendarQueryAnswer(const std::string& sCollectionUrl,
                                                   const std::string& sMultistatus);

}  // namespace outlookserver
