/*
 * Runs a Radicale server as a child process for tests and sends it plain HTTP requests. Start
 * finds the program, picks a port, writes the configuration into the object's scratch folder,
 * forks, and returns once the port accepts connections; Stop ends the whole process group and
 * reaps the child. HttpRequest stands apart from the class and reports only the status code.
 */
#include "RadicaleServer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

bool CanConnect(int nPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bOk = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bOk;
}

// Without a write callback curl would print the body to standard output. Returning the full size
// tells it that everything was taken; any less would abort the transfer.
size_t Discard(char*, size_t nSize, size_t nCount, void*) { return nSize * nCount; }

}  // namespace

std::string CRadicaleServer::FindProgram()
{
    const char* szPath = std::getenv("PATH");
    std::string sPath = szPath ? szPath : "/usr/bin:/bin";
    std::size_t nStart = 0;
    while (nStart <= sPath.size()) {
        // The last entry has no colon after it, so the end is clamped to the length. With
        // "/usr/bin:/bin" the entries are 0 to 8 and 9 to 13, and the next start, 14, ends the
        // loop. The first match wins.
        const std::size_t nEnd = std::min(sPath.find(':', nStart), sPath.size());
        const std::string sCandidate = sPath.substr(nStart, nEnd - nStart) + "/radicale";
        if (::access(sCandidate.c_str(), X_OK) == 0)
            return sCandidate;
        nStart = nEnd + 1;
    }
    return std::string();
}

// Binds to port 0 so that the kernel picks a free port, then closes the socket so that the server
// can bind that port itself. Returns 0 on failure.
int CRadicaleServer::FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    int nPort = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen) == 0)
        nPort = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return nPort;
}

std::string CRadicaleServer::Start(const std::string& sUser, const std::string& sPassword)
{
    const std::string sProgram = FindProgram();
    if (sProgram.empty())
        return "radicale is not installed";
    m_nPort = FreePort();
    if (m_nPort == 0)
        return "no free loopback port";
    const std::string sConfig = m_dir.File("radicale.conf");
    std::string sAuth = "type = none\n";
    if (!sUser.empty()) {
        testpaths::WriteFile(m_dir.File("users"), sUser + ":" + sPassword + "\n");
        sAuth = "type = htpasswd\nhtpasswd_filename = " + m_dir.File("users") + "\nhtpasswd_encryption = plain\n";
    }
    testpaths::WriteFile(sConfig, "[server]\nhosts = 127.0.0.1:" + std::to_string(m_nPort) + "\n[auth]\n" + sAuth +
                                      "[storage]\nfilesystem_folder = " + m_dir.File("collections") +
                                      "\n[web]\ntype = none\n[logging]\nlevel = warning\n");
    const std::string sLog = m_dir.File("radicale.log");
    m_pid = ::fork();
    if (m_pid < 0)
        return "fork failed";
    // Parent and child both call setpgid, so the group exists whichever runs first; Stop signals
    // the group by its number. If execl returns, it has failed, and _exit ends the child without
    // running the test process's exit handlers.
    if (m_pid == 0) {
        // Its own process group, so that stopping it stops whatever it started too.
        ::setpgid(0, 0);
        const int fdLog = ::open(sLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fdLog >= 0) {
            ::dup2(fdLog, 1);
            ::dup2(fdLog, 2);
        }
        ::execl(sProgram.c_str(), sProgram.c_str(), "-C", sConfig.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(m_pid, m_pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (CanConnect(m_nPort))
            return std::string();
        int nStatus = 0;
        // With WNOHANG the pid comes back only if the child has ended, and it is then reaped.
        // Clearing m_pid keeps Stop from signalling a number the system may have reused.
        if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
            m_pid = -1;
            return "radicale exited at start: " + Log();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return "radicale did not start listening: " + Log();
}

void CRadicaleServer::Stop()
{
    // Also guards the kill below, which with a pid of 0 would signal the test's own process group.
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int nStatus = 0;
    // A result of 0 means the child is still running. It gets five seconds to act on SIGTERM;
    // after SIGKILL the blocking waitpid reaps it.
    while (::waitpid(m_pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &nStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

std::string CRadicaleServer::Log() const { return testpaths::ReadFile(m_dir.File("radicale.log")); }

// Returns 0 when curl can't be set up or the transfer fails. An HTTP error such as 404 is still a
// completed transfer, so its code is returned.
long HttpRequest(const std::string& sMethod, const std::string& sUrl, const std::string& sBody,
                 const std::string& sContentType, const std::string& sUserPassword)
{
    CURL* h = curl_easy_init();
    if (!h)
        return 0;
    if (!sUserPassword.empty())
        curl_easy_setopt(h, CURLOPT_USERPWD, sUserPassword.c_str());
    curl_slist* pHeaders = nullptr;
    if (!sContentType.empty())
        pHeaders = curl_slist_append(pHeaders, ("Content-Type: " + sContentType).c_str());
    curl_easy_setopt(h, CURLOPT_URL, sUrl.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, sMethod.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, pHeaders);
    if (!sBody.empty()) {
        // POSTFIELDS makes curl send a POST, but the custom method above replaces the verb. curl
        // keeps only the pointer, so sBody must live until the transfer ends, and the explicit
        // size lets it hold zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, sBody.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sBody.size()));
    }
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    long nStatus = 0;
    if (curl_easy_perform(h) == CURLE_OK)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &nStatus);
    // curl doesn't copy the header list, so it is freed only after the transfer; a null list is
    // fine here.
    curl_slist_free_all(pHeaders);
    curl_easy_cleanup(h);
    return nStatus;
}
