// caldav_bench [--tasks N] [--reps N]: removes N tasks (600) from a collection of a Radicale
// started for the run (asking for a password, as a server in use does), once through the
// CalDAV store as the stand-in server removes them, once as bare libcurl DELETEs on one handle
// with keep-alive and the password sent with each request; prints the fastest of --reps runs
// of each and their ratio. The goal: the store within 3x of the bare client.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CalDavStore.h"
#include "RadicaleServer.h"

namespace {

// This pair goes to the server at its start, into each HttpRequest as "user:password", to libcurl
// and into the environment set before the first store is made. The user is also a segment of the
// collection's URL, so it must not need escaping there.
constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-pw";

std::string Todo(int i)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VTODO\r\nUID:task-" +
           std::to_string(i) + "\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Task " + std::to_string(i) +
           "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// Stops at the first PUT not answered with 201. Both fills of a repetition run outside the timed
// parts.
bool Fill(const std::string& sCollection, int nTasks)
{
    char szName[32];
    for (int i = 0; i < nTasks; ++i) {
        // Task 7 becomes t00007.ics. From 100000 on the name just grows, and the longest int still
        // fits the 32 bytes.
        std::snprintf(szName, sizeof szName, "t%05d.ics", i);
        if (HttpRequest("PUT", sCollection + szName, Todo(i), "text/calendar; charset=utf-8",
                        std::string(kUser) + ":" + kPassword) != 201)
            return false;
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// libcurl takes any return other than the bytes handed over as a failed write, and without a
// callback it would print the bodies to stdout.
size_t Discard(char*, size_t nSize, size_t nCount, void*) { return nSize * nCount; }

// The anchor: one easy handle, so its connection cache keeps what the server keeps open.
double BareDeletes(const std::vector<outlookserver::StoredTask>& tasks)
{
    CURL* h = curl_easy_init();
    const auto t0 = std::chrono::steady_clock::now();
    for (const outlookserver::StoredTask& task : tasks) {
        // The locator is used as the URL, a line break, then the value for If-Match.
        const std::size_t nBreak = task.sLocator.find('\n');
        const std::string sUrl = task.sLocator.substr(0, nBreak);
        const std::string sIfMatch = "If-Match: " + task.sLocator.substr(nBreak + 1);
        // libcurl keeps the pointer to this list and makes no copy, so the list must live until
        // the transfer is over.
        curl_slist* pHeaders = curl_slist_append(nullptr, sIfMatch.c_str());
        curl_easy_setopt(h, CURLOPT_URL, sUrl.c_str());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, pHeaders);
        curl_easy_setopt(h, CURLOPT_USERNAME, kUser);
        curl_easy_setopt(h, CURLOPT_PASSWORD, kPassword);
        // Naming Basic alone lets libcurl send the password with the first request, without
        // waiting for a 401.
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
        long nStatus = 0;
        // The comma fetches the status only after a transfer that worked: 204 / 100 is 2 and
        // passes, 412 / 100 is 4 and ends the program, since a partial run has no usable time.
        if (curl_easy_perform(h) != CURLE_OK ||
            (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &nStatus), nStatus / 100 != 2)) {
            std::fprintf(stderr, "caldav_bench: a bare DELETE failed (%ld)\n", nStatus);
            std::exit(1);
        }
        curl_slist_free_all(pHeaders);
    }
    // Read before the cleanup, so closing the connection is not timed. Opening it is, in the first
    // perform.
    const double d = Seconds(t0);
    curl_easy_cleanup(h);
    return d;
}

double StoreDeletes(outlookserver::CCalDavStore& store, const std::vector<outlookserver::StoredTask>& tasks)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (const outlookserver::StoredTask& task : tasks)
        store.RemoveTask(task);
    return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    int nTasks = 600, nReps = 3;
    // Options are read in pairs, so a last one without a value is ignored. atoi gives 0 for text
    // that is no number, which becomes 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tasks") == 0)
            nTasks = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--reps") == 0)
            nReps = std::max(1, std::atoi(argv[i + 1]));
    }
    if (CRadicaleServer::FindProgram().empty()) {
        std::fprintf(stderr, "caldav_bench: radicale is not installed\n");
        return 2;
    }
    CRadicaleServer server;
    if (const std::string sError = server.Start(kUser, kPassword); !sError.empty()) {
        std::fprintf(stderr, "caldav_bench: %s\n", sError.c_str());
        return 1;
    }
    // The slash at the end is needed: Fill appends the file name directly.
    const std::string sCollection = server.BaseUrl() + "/" + kUser + "/tasks/";
    if (HttpRequest("MKCALENDAR", sCollection, "", "", std::string(kUser) + ":" + kPassword) != 201) {
        std::fprintf(stderr, "caldav_bench: the collection cannot be made\n");
        return 1;
    }
    ::setenv("TASKCONV_CALDAV_USER", kUser, 1);
    ::setenv("TASKCONV_CALDAV_PASSWORD", kPassword, 1);
    // Larger than a real run, so the first repetition replaces both.
    double dStore = 1e9, dBare = 1e9;
    try {
        for (int r = 0; r < nReps; ++r) {
            outlookserver::CCalDavStore store(sCollection);
            if (!Fill(sCollection, nTasks))
                return 1;
            // FetchTasks is an argument, so it has finished before StoreDeletes starts its clock.
            // The same holds for BareDeletes below.
            dStore = std::min(dStore, StoreDeletes(store, store.FetchTasks()));
            if (!Fill(sCollection, nTasks))
                return 1;
            dBare = std::min(dBare, BareDeletes(store.FetchTasks()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "caldav_bench: %s\n", e.what());
        return 1;
    }
    // 1.2 s against 0.5 s gives 2.40 and "met". A missed goal still exits with 0.
    const double dRatio = dStore / dBare;
    std::printf("removing %d tasks from a local Radicale (fastest of %d runs)\n", nTasks, nReps);
    std::printf("  CalDAV store   %8.3f s  %6.2f ms a task\n", dStore, 1000 * dStore / nTasks);
    std::printf("  bare libcurl   %8.3f s  %6.2f ms a task\n", dBare, 1000 * dBare / nTasks);
    std::printf("  ratio          %8.2f    goal: at most 3 (%s)\n", dRatio, dRatio <= 3 ? "met" : "missed");
    return 0;
}
