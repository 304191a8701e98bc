/*
 * Provides three loopback servers on the same socket helpers. In the proxy, Start opens the port
 * and runs an acceptor thread, which gives each client a worker running Serve. Serve records a
 * request, relays it over a fresh upstream connection and sends the answer back with a length, so
 * that the client's connection can stay open. The threads poll in 100 ms steps to notice the stop
 * flag, and the mutex guards the worker list and the recorded requests.
 */
#include "KeepAliveProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "AsciiText.h"

namespace {

// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
// back. nPort is set only on success; a failure returns -1 with no socket left open.
int ListenOnLoopback(int& nPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
        ::close(fd);
        return -1;
    }
    nPort = ntohs(addr.sin_port);
    return fd;
}

bool SendAll(int fd, const std::string& s)
{
    std::size_t nDone = 0;
    while (nDone < s.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
        // error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, s.data() + nDone, s.size() - nDone, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads more into buffer; false at the end or on an error.
bool ReadMore(int fd, std::string& buffer)
{
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Searches a lower-cased copy but cuts the value from the original, so its case survives. The
// "\r\n" in the key ties the name to the start of a line and so passes over the first line. A
// missing header and an empty one both give "".
std::string HeaderValue(const std::string& sHead, const char* szName)
{
    const std::string sLower = platform::ToLowerAscii(sHead);
    const std::string sKey = "\r\n" + platform::ToLowerAscii(std::string(szName)) + ":";
    const std::size_t n = sLower.find(sKey);
    if (n == std::string::npos)
        return std::string();
    const std::size_t nFrom = n + sKey.size();
    const std::size_t nTo = sHead.find("\r\n", nFrom);
    return std::string(platform::TrimAscii(sHead.substr(nFrom, nTo - nFrom), " \t"));
}

// The head without the named headers.
std::string WithoutHeaders(const std::string& sHead, const std::vector<std::string>& names)
{
    std::string sOut;
    std::size_t nPos = 0;
    bool bFirst = true;
    while (nPos < sHead.size()) {
        std::size_t nEnd = sHead.find("\r\n", nPos);
        if (nEnd == std::string::npos)
            nEnd = sHead.size();
        const std::string sLine = sHead.substr(nPos, nEnd - nPos);
        bool bDrop = false;
        // The first line is the request or status line, not a header, so it is kept whatever it
        // starts with.
        if (!bFirst)
            for (const std::string& sName : names)
                bDrop = bDrop || platform::StartsWithNoCaseAscii(sLine, sName + ":");
        // Blank lines are dropped, so the result ends right after the last header and the caller
        // can append more headers and then the blank line itself.
        if (!bDrop && !sLine.empty())
            sOut += sLine + "\r\n";
        bFirst = false;
        nPos = nEnd + 2;
    }
    return sOut;
}

}  // namespace

std::string CKeepAliveProxy::Start(int nUpstreamPort)
{
    m_nUpstreamPort = nUpstreamPort;
    m_fdListen = ListenOnLoopback(m_nPort);
    if (m_fdListen < 0)
        return "the proxy cannot listen";
    m_acceptor = std::thread([this] {
        while (!m_bStopping) {
            // The timeout brings the thread back to the m_bStopping check; a plain blocking accept
            // would keep Stop waiting for another client.
            pollfd p{m_fdListen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_nConnections;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, fd] { Serve(fd); });
        }
    });
    return std::string();
}

void CKeepAliveProxy::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop, and covers a
    // Start that failed before the acceptor existed.
    if (m_fdListen < 0)
        return;
    m_bStopping = true;
    // The acceptor goes first: once it has ended no worker can be added, so the list taken below
    // is complete. The workers are joined outside the lock because Serve needs the mutex to record
    // a request, and holding it here could deadlock.
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
    ::close(m_fdListen);
    m_fdListen = -1;
}

std::vector<std::string> CKeepAliveProxy::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<bool> CKeepAliveProxy::Authorized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authorized;
}

void CKeepAliveProxy::Serve(int fdClient)
{
    // Kept across requests, since one read may already bring the start of the next one.
    std::string buffer;
    while (!m_bStopping) {
        // One request: its head, then as many bytes as its Content-Length says.
        std::size_t nHeadEnd;
        while ((nHeadEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{fdClient, POLLIN, 0};
            // Only a timeout loops back; anything else goes on to ReadMore, which finds the data
            // or the end of the connection.
            if (::poll(&p, 1, 100) == 0) {
                if (m_bStopping)
                    break;
                continue;
            }
            if (!ReadMore(fdClient, buffer)) {
                ::close(fdClient);
                return;
            }
        }
        if (nHeadEnd == std::string::npos)
            break;
        // The + 2 keeps the last header's line end, and the body starts at + 4. For "GET /
        // HTTP/1.1", "Host: a" and a blank line, nHeadEnd is 23, the head has 25 bytes and the
        // body starts at 27.
        const std::string sHead = buffer.substr(0, nHeadEnd + 2);
        // Without a Content-Length the value is "", which atoll turns into 0, so no body is
        // awaited.
        const std::size_t nBody = static_cast<std::size_t>(std::atoll(HeaderValue(sHead, "Content-Length").c_str()));
        while (buffer.size() < nHeadEnd + 4 + nBody)
            if (!ReadMore(fdClient, buffer)) {
                ::close(fdClient);
                return;
            }
        const std::string sBody = buffer.substr(nHeadEnd + 4, nBody);
        buffer.erase(0, nHeadEnd + 4 + nBody);
        {
            // Recorded before going upstream, so a request counts even if the server can't be
            // reached. One lock covers both lists, which keeps their indexes in step.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(sHead.substr(0, sHead.find("\r\n")));
            m_authorized.push_back(!HeaderValue(sHead, "Authorization").empty());
        }

        // Upstream, one connection for the one request, read to its end.
        const int fdUp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_nUpstreamPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fdUp < 0 || ::connect(fdUp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fdUp >= 0)
                ::close(fdUp);
            break;
        }
        // Asking for close makes the server mark the end of its answer by closing, which is what
        // the read loop below waits for.
        SendAll(fdUp, WithoutHeaders(sHead, {"Connection"}) + "Connection: close\r\n\r\n" + sBody);
        std::string answer;
        while (ReadMore(fdUp, answer)) {
        }
        ::close(fdUp);
        const std::size_t nAnswerHead = answer.find("\r\n\r\n");
        if (nAnswerHead == std::string::npos)
            break;
        std::string sAnswerHead = answer.substr(0, nAnswerHead + 2);
        const std::string sAnswerBody = answer.substr(nAnswerHead + 4);
        // These headers described the upstream connection; the length is stated anew from the
        // bytes received, and the connection is declared open.
        sAnswerHead = WithoutHeaders(sAnswerHead, {"Connection", "Content-Length", "Keep-Alive"});
        // An HTTP/1.0 answer implies closing by default, so the version is raised to match the
        // kept connection.
        if (sAnswerHead.rfind("HTTP/1.0", 0) == 0)
            sAnswerHead.replace(0, 8, "HTTP/1.1");
        if (!SendAll(fdClient, sAnswerHead + "Content-Length: " + std::to_string(sAnswerBody.size()) +
                                   "\r\nConnection: keep-alive\r\n\r\n" + sAnswerBody))
            break;
    }
    ::close(fdClient);
}

// Listening is enough: the kernel completes connections from the backlog without an accept, so a
// client connects and then waits for an answer.
CStalledServer::CStalledServer() { m_fd = ListenOnLoopback(m_nPort); }

CStalledServer::~CStalledServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CCannedHttpServer::CCannedHttpServer(std::string sAnswer) : m_sAnswer(std::move(sAnswer))
{
    m_fd = ListenOnLoopback(m_nPort);
    if (m_fd < 0)
        return;
    m_thread = std::thread([this] {
        while (!m_bStopping) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request;
            std::size_t nHead;
            while ((nHead = request.find("\r\n\r\n")) == std::string::npos && ReadMore(fd, request)) {
            }
            if (nHead != std::string::npos) {
                const std::size_t nBody = static_cast<std::size_t>(
                    std::atoll(HeaderValue(request.substr(0, nHead + 2), "Content-Length").c_str()));
                // The body is read before answering, because closing a socket with unread data can
                // reset the connection and lose the answer on its way.
                while (request.size() < nHead + 4 + nBody && ReadMore(fd, request)) {
                }
                SendAll(fd, m_sAnswer);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    });
}

CCannedHttpServer::~CCannedHttpServer()
{
    m_bStopping = true;
    // There is no thread to join if listening failed. The socket is closed only after the join,
    // since the thread still polls it.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}
