// A Radicale CalDAV server of the test's own: a free loopback port, a scratch
// storage folder, no authentication. Stopped (its whole process group) when the
// object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "TestPaths.h"

class CRadicaleServer {
public:
    // The radicale program's path, "" when it is not installed.
    static std::string FindProgram();
    // A loopback port nothing listens on at the moment of asking.
    static int FreePort();

    CRadicaleServer() = default;
    ~CRadicaleServer() { Stop(); }
    CRadicaleServer(const CRadicaleServer&) = delete;
    CRadicaleServer& operator=(const CRadicaleServer&) = delete;

    // Starts the server and waits until it accepts connections; "" on success,
    // else why not. With a user, the server asks for that user's password (Basic).
    std::string Start(const std::string& sUser = "", const std::string& sPassword = "");
    void Stop();

    // "http://127.0.0.1:PORT" and the server's log.
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }
    std::string Log() const;
    int Port() const { return m_nPort; }

private:
    testpaths::ScratchDir m_dir;
    int m_nPort = 0;
    pid_t m_pid = -1;
};

// A plain HTTP request of the test's own (for filling and changing the
// collection), as "user:password" when given; answers the status, 0 when the server could not be reached.
long HttpRequest(const std::string& sMethod, const std::string& sUrl, const std::string& sBody,
                 const std::string& sContentType, const std::string& sUserPassword = "");
