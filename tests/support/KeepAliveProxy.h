// A loopback HTTP proxy of a test's own in front of a server that closes every connection after
// one answer: it keeps its clients' connections open across requests (HTTP/1.1 keep-alive,
// answers re-framed with a Content-Length), opens one connection upstream per request, and
// counts what it sees, so that a test can tell how many connections and requests a client made
// and which requests carried credentials.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CKeepAliveProxy {
public:
    CKeepAliveProxy() = default;
    ~CKeepAliveProxy() { Stop(); }
    CKeepAliveProxy(const CKeepAliveProxy&) = delete;
    CKeepAliveProxy& operator=(const CKeepAliveProxy&) = delete;

    // Listens on a free loopback port and forwards to 127.0.0.1:nUpstreamPort; "" on success.
    std::string Start(int nUpstreamPort);
    void Stop();

    int Port() const { return m_nPort; }
    int Connections() const { return m_nConnections; }
    // The request lines ("DELETE /team/tasks/a.ics HTTP/1.1") in order, and whether each carried
    // an Authorization header.
    std::vector<std::string> Requests() const;
    std::vector<bool> Authorized() const;

private:
    void Serve(int fdClient);

    int m_fdListen = -1;
    int m_nPort = 0;
    int m_nUpstreamPort = 0;
    std::atomic<int> m_nConnections{0};
    std::atomic<bool> m_bStopping{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<bool> m_authorized;
};

// A loopback port that takes connections and never answers; closed when the object goes.
class CStalledServer {
public:
    CStalledServer();
    ~CStalledServer();
    CStalledServer(const CStalledServer&) = delete;
    CStalledServer& operator=(const CStalledServer&) = delete;
    int Port() const { return m_nPort; }

private:
    int m_fd = -1;
    int m_nPort = 0;
};

// A loopback HTTP server that answers every request with the same bytes and closes.
class CCannedHttpServer {
public:
    explicit CCannedHttpServer(std::string sAnswer);
    ~CCannedHttpServer();
    CCannedHttpServer(const CCannedHttpServer&) = delete;
    CCannedHttpServer& operator=(const CCannedHttpServer&) = delete;
    int Port() const { return m_nPort; }

private:
    std::string m_sAnswer;
    int m_fd = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStopping{false};
    std::thread m_thread;
};
