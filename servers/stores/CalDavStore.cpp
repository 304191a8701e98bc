#include "CalDavStore.h"

#include <curl/curl.h>
#include <libical/ical.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <utility>

#include "AsciiText.h"
#include "IcalTaskMapper.h"

namespace outlookserver {

namespace {

constexpr const char* kDavNs = "DAV:";
constexpr const char* kCalDavNs = "urn:ietf:params:xml:ns:caldav";

// Fixed: nothing of the user's input goes into it.
constexpr const char* kCalendarQuery =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <D:prop><D:getetag/><C:calendar-data/></D:prop>\n"
    "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VTODO\"/>"
    "</C:comp-filter></C:filter>\n"
    "</C:calendar-query>\n";

// What the source check asks of the address: fixed as well.
constexpr const char* kResourceTypeQuery =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <D:prop><D:resourcetype/><C:supported-calendar-component-set/></D:prop>\n"
    "</D:propfind>\n";

[[noreturn]] void Fail(const std::string& sDescription) { throw CTaskStoreError(TASKSTORE_E_FAIL, sDescription); }

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* p) const { curl_url_cleanup(p); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

std::string UrlPart(CURLU* pUrl, CURLUPart part)
{
    char* sz = nullptr;
    if (curl_url_get(pUrl, part, &sz, 0) != CURLUE_OK || !sz)
        return std::string();
    std::string s(sz);
    curl_free(sz);
    return s;
}

// An address as text for a message, without its user information (what lies between "//" and the
// last '@' of the authority), whatever the address is otherwise.
std::string WithoutUserInfo(const std::string& sUrl)
{
    const std::size_t nSlashes = sUrl.find("//");
    if (nSlashes == std::string::npos)
        return SanitizeUtf8(sUrl);
    const std::size_t nAuthority = nSlashes + 2;
    const std::size_t nAuthorityEnd = std::min(sUrl.find_first_of("/?#", nAuthority), sUrl.size());
    const std::size_t nAt = sUrl.rfind('@', nAuthorityEnd == 0 ? 0 : nAuthorityEnd - 1);
    if (nAt == std::string::npos || nAt < nAuthority)
        return SanitizeUtf8(sUrl);
    return SanitizeUtf8(sUrl.substr(0, nAuthority) + sUrl.substr(nAt + 1));
}

bool HasPart(CURLU* pUrl, CURLUPart part)
{
    char* sz = nullptr;
    const bool bHas = curl_url_get(pUrl, part, &sz, 0) == CURLUE_OK && sz && *sz;
    curl_free(sz);
    return bHas;
}

// The collection's address, checked: http or https, a host, no user information in it.
struct CollectionUrl {
    UrlPtr url;
    std::string sRequest;  // as given, for the REPORT
    std::string sShown;    // without user information, for messages
    std::string sScheme, sHost, sPort;
};

CollectionUrl ParseCollectionUrl(const std::string& sUrl)
{
    InitCurlOnce();
    CollectionUrl c;
    c.url.reset(curl_url());
    if (!c.url || curl_url_set(c.url.get(), CURLUPART_URL, sUrl.c_str(), 0) != CURLUE_OK)
        Fail("The CalDAV address \"" + WithoutUserInfo(sUrl) + "\" is not a valid URL.");
    c.sScheme = UrlPart(c.url.get(), CURLUPART_SCHEME);
    c.sHost = UrlPart(c.url.get(), CURLUPART_HOST);
    c.sPort = UrlPart(c.url.get(), CURLUPART_PORT);
    // A user name alone, a password, or one hidden in an encoding ("ann%3Asecret@") would all be
    // sent as given, so any user information is refused.
    const bool bUserInfo = HasPart(c.url.get(), CURLUPART_USER) || HasPart(c.url.get(), CURLUPART_PASSWORD) ||
                           HasPart(c.url.get(), CURLUPART_OPTIONS) || WithoutUserInfo(sUrl) != SanitizeUtf8(sUrl);
    UrlPtr shown(curl_url_dup(c.url.get()));
    curl_url_set(shown.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(shown.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(shown.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(shown.get(), CURLUPART_FRAGMENT, nullptr, 0);
    c.sShown = UrlPart(shown.get(), CURLUPART_URL);
    if (bUserInfo)
        Fail("The CalDAV address " + c.sShown +
             " carries user information (a name or a password); put the credentials into ~/.netrc or "
             "TASKCONV_CALDAV_USER and TASKCONV_CALDAV_PASSWORD instead.");
    if ((!platform::EqualNoCaseAscii(c.sScheme, "http") && !platform::EqualNoCaseAscii(c.sScheme, "https")) ||
        c.sHost.empty())
        Fail("The CalDAV address " + c.sShown + " is not an http or https address of a host.");
    c.sRequest = c.sShown;
    // Relative hrefs resolve against the collection as a folder.
    std::string sPath = UrlPart(c.url.get(), CURLUPART_PATH);
    if (sPath.empty() || sPath.back() != '/')
        curl_url_set(c.url.get(), CURLUPART_PATH, (sPath + "/").c_str(), 0);
    return c;
}

// The port of an address, the scheme's default when it names none.
std::string PortOf(CURLU* pUrl)
{
    char* sz = nullptr;
    std::string s;
    if (curl_url_get(pUrl, CURLUPART_PORT, &sz, CURLU_DEFAULT_PORT) == CURLUE_OK && sz)
        s = sz;
    curl_free(sz);
    return s;
}

// The path of an address percent-decoded; false when it cannot be (a NUL byte in it).
bool DecodedPath(CURLU* pUrl, std::string& sPath)
{
    char* sz = nullptr;
    if (curl_url_get(pUrl, CURLUPART_PATH, &sz, CURLU_URLDECODE) != CURLUE_OK || !sz) {
        curl_free(sz);
        return false;
    }
    sPath = sz;
    curl_free(sz);
    return true;
}

// The absolute address of an href the server answered, or "" with the reason when the href is
// not one of the collection's own resources: it must lie on the collection's origin (credentials
// are not to be sent elsewhere) and, once resolved and percent-decoded, strictly inside the
// collection's path, with no "." or ".." segment left that a server might still follow.
std::string ResolveHref(const CollectionUrl& collection, const std::string& sHref, std::string& sWhy)
{
    UrlPtr url(curl_url_dup(collection.url.get()));
    if (!url || curl_url_set(url.get(), CURLUPART_URL, sHref.c_str(), 0) != CURLUE_OK) {
        sWhy = "it is not a URL";
        return std::string();
    }
    if (!platform::EqualNoCaseAscii(UrlPart(url.get(), CURLUPART_SCHEME), collection.sScheme) ||
        !platform::EqualNoCaseAscii(UrlPart(url.get(), CURLUPART_HOST), collection.sHost) ||
        PortOf(url.get()) != PortOf(collection.url.get())) {
        sWhy = "it lies on another server";
        return std::string();
    }
    if (HasPart(url.get(), CURLUPART_USER) || HasPart(url.get(), CURLUPART_PASSWORD)) {
        sWhy = "it carries user information";
        return std::string();
    }
    std::string sPath, sCollectionPath;
    if (!DecodedPath(url.get(), sPath) || !DecodedPath(collection.url.get(), sCollectionPath)) {
        sWhy = "its path cannot be read";
        return std::string();
    }
    const auto hasDotSegment = [](const std::string& s) {
        std::size_t nPos = 0;
        while (nPos <= s.size()) {
            const std::size_t nEnd = std::min(s.find('/', nPos), s.size());
            const std::string_view sSegment(s.data() + nPos, nEnd - nPos);
            if (sSegment == "." || sSegment == "..")
                return true;
            nPos = nEnd + 1;
        }
        return false;
    };
    if (hasDotSegment(sPath) || sPath.size() <= sCollectionPath.size() ||
        sPath.compare(0, sCollectionPath.size(), sCollectionPath) != 0) {
        sWhy = "it lies outside the collection";
        return std::string();
    }
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
    return UrlPart(url.get(), CURLUPART_URL);
}

}  // namespace

bool CCalDavStore::IsLoopbackAddress(const char* szIp)
{
    if (!szIp || !*szIp)
        return false;
    in_addr v4{};
    if (::inet_pton(AF_INET, szIp, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, szIp, &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

struct HttpAnswer {
    long nStatus = 0;
    std::string sReason;
    std::string sBody;
    std::string sLocation;  // of a redirection, resolved
    // Set when no answer came: why, as a fragment ("no answer in time (...)").
    std::string sTransportError;
    // No request was sent: a password would have gone in clear to an address not of this machine.
    bool bRefusedPeer = false;
};

struct Transfer {
    HttpAnswer answer;
    bool bTooLarge = false;
    // Plain http with a password that would go in clear: the connection must be to this machine.
    bool bClearOnlyToLoopback = false;
    bool bRefusedPeer = false;
};

size_t OnBody(char* p, size_t nSize, size_t nCount, void* pUser)
{
    auto* pTransfer = static_cast<Transfer*>(pUser);
    const size_t n = nSize * nCount;
    if (pTransfer->answer.sBody.size() + n > CCalDavStore::MAX_RESPONSE_SIZE) {
        pTransfer->bTooLarge = true;
        return 0;
    }
    pTransfer->answer.sBody.append(p, n);
    return n;
}

size_t OnHeader(char* p, size_t nSize, size_t nCount, void* pUser)
{
    auto* pTransfer = static_cast<Transfer*>(pUser);
    const size_t n = nSize * nCount;
    std::string sLine(p, n);
    // Each status line starts an answer (after a 100 or a 401 challenge comes another one).
    if (sLine.rfind("HTTP/", 0) == 0) {
        pTransfer->answer.sBody.clear();
        const size_t nSp = sLine.find(' ');
        const size_t nSp2 = nSp == std::string::npos ? nSp : sLine.find(' ', nSp + 1);
        std::string sReason = nSp2 == std::string::npos ? std::string() : sLine.substr(nSp2 + 1);
        while (!sReason.empty() && (sReason.back() == '\r' || sReason.back() == '\n'))
            sReason.pop_back();
        pTransfer->answer.sReason = sReason;
    }
    return n;
}

// Called once the connection stands, before a byte of the request is sent: the address
// connected to, not the name asked for, decides whether a password may go in clear.
int OnConnected(void* pUser, char* szPrimaryIp, char* /*szLocalIp*/, int /*nPrimaryPort*/, int /*nLocalPort*/)
{
    auto* pTransfer = static_cast<Transfer*>(pUser);
    if (pTransfer->bClearOnlyToLoopback && !CCalDavStore::IsLoopbackAddress(szPrimaryIp)) {
        pTransfer->bRefusedPeer = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// The text as a sentence: one full stop at its end, also after a server's text that has one.
std::string Sentence(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    if (!s.empty() && (s.back() == '!' || s.back() == '?'))
        return s;
    return s + ".";
}

// The server's own words for a message: one line, printable, not too long.
std::string ServerText(const HttpAnswer& answer)
{
    std::string s;
    bool bSpace = false;
    for (char c : answer.sBody) {
        const bool bBlank = static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7F;
        if (bBlank) {
            bSpace = !s.empty();
            continue;
        }
        if (bSpace)
            s += ' ';
        bSpace = false;
        s += c;
        if (s.size() >= 400) {
            s += "...";
            break;
        }
    }
    s = SanitizeUtf8(s);
    // A web page says nothing a message could use.
    if (s.rfind("<", 0) == 0)
        s.clear();
    std::string sStatus = std::to_string(answer.nStatus);
    if (!answer.sReason.empty())
        sStatus += " " + SanitizeUtf8(answer.sReason);
    if (answer.nStatus / 100 == 3)
        sStatus += answer.sLocation.empty() ? " (no Location given)"
                                            : " (Location: " + SanitizeUtf8(answer.sLocation) + ")";
    while (!s.empty() && s.back() == '.')
        s.pop_back();
    return s.empty() ? sStatus : sStatus + ": " + s;
}

struct EasyDeleter {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct ListDeleter {
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};

// One client for the whole process, so that every request goes over the connection the first
// one made while the server keeps it open (the source check, the listing, each removal).
CURL* SharedClient()
{
    InitCurlOnce();
    static std::unique_ptr<CURL, EasyDeleter> s_client(curl_easy_init());
    return s_client.get();
}

// How credentials go to a server, learnt from its answers: at first a password goes with the
// first request as Basic where that may be (over TLS, or to an address of this machine); a
// server that wants another scheme is then asked the probing way.
enum class AuthWay { Basic, Probe };
AuthWay& AuthWayOf(const std::string& sServer)
{
    static std::map<std::string, AuthWay> s_ways;
    return s_ways.emplace(sServer, AuthWay::Basic).first->second;
}

bool HaveUserFromEnvironment()
{
    const char* szUser = std::getenv("TASKCONV_CALDAV_USER");
    return szUser && *szUser;
}

// Whether a password may go with a request at all: from the environment or from ~/.netrc.
bool MayHaveCredentials()
{
    if (HaveUserFromEnvironment())
        return true;
    const char* szHome = std::getenv("HOME");
    return szHome && *szHome && ::access((std::string(szHome) + "/.netrc").c_str(), F_OK) == 0;
}

long TotalTimeoutSeconds()
{
    if (const char* sz = std::getenv("TASKCONV_CALDAV_TIMEOUT"); sz && *sz) {
        char* pEnd = nullptr;
        const long n = std::strtol(sz, &pEnd, 10);
        if (pEnd && *pEnd == '\0' && n > 0 && n <= 3600)
            return n;
    }
    return CCalDavStore::TOTAL_TIMEOUT_SECONDS;
}

HttpAnswer Perform(const CollectionUrl& collection, const char* szMethod, const std::string& sUrl,
                   const std::vector<std::string>& headers, const std::string* pBody, long nAuth, bool bLoopbackOnly)
{
    CURL* h = SharedClient();
    HttpAnswer failed;
    if (!h) {
        failed.sTransportError = "no HTTP client";
        return failed;
    }
    // Options back to their defaults; the open connections stay.
    curl_easy_reset(h);
    Transfer transfer;
    transfer.bClearOnlyToLoopback = bLoopbackOnly;
    char szError[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const std::string& sHeader : headers)
        list.reset(curl_slist_append(list.release(), sHeader.c_str()));
    // No 100-continue round trip for the small request bodies here.
    list.reset(curl_slist_append(list.release(), "Expect:"));

    curl_easy_setopt(h, CURLOPT_URL, sUrl.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, szMethod);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    if (pBody) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, pBody->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pBody->size()));
    }
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CCalDavStore::CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, TotalTimeoutSeconds());
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(CCalDavStore::MAX_RESPONSE_SIZE));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* szCa = std::getenv("TASKCONV_CALDAV_CA_FILE"); szCa && *szCa)
        curl_easy_setopt(h, CURLOPT_CAINFO, szCa);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "taskconv-caldav/1");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, szError);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);

    if (HaveUserFromEnvironment()) {
        const char* szPassword = std::getenv("TASKCONV_CALDAV_PASSWORD");
        curl_easy_setopt(h, CURLOPT_USERNAME, std::getenv("TASKCONV_CALDAV_USER"));
        curl_easy_setopt(h, CURLOPT_PASSWORD, szPassword ? szPassword : "");
    } else {
        curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    }
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, nAuth);

    const CURLcode rc = curl_easy_perform(h);
    if (transfer.bRefusedPeer) {
        failed.sTransportError = "the connection went to an address not of this machine";
        failed.bRefusedPeer = true;
        return failed;
    }
    if (transfer.bTooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        Fail("The CalDAV server at " + collection.sShown + " answered more than " +
             std::to_string(CCalDavStore::MAX_RESPONSE_SIZE >> 20) + " MiB; the answer was refused.");
    if (rc != CURLE_OK) {
        std::string sWhy = szError[0] ? szError : curl_easy_strerror(rc);
        while (!sWhy.empty() && (sWhy.back() == '.' || sWhy.back() == '\n' || sWhy.back() == ' '))
            sWhy.pop_back();
        if (rc == CURLE_OPERATION_TIMEDOUT)
            sWhy = "no answer in time (" + sWhy + ")";
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ||
            rc == CURLE_SSL_CERTPROBLEM || rc == CURLE_SSL_ISSUER_ERROR)
            sWhy += "; for a server whose certificate a CA of your own signed, set TASKCONV_CALDAV_CA_FILE "
                    "to a PEM file of that CA's certificate";
        failed.sTransportError = SanitizeUtf8(sWhy);
        return failed;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.answer.nStatus);
    char* szLocation = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &szLocation) == CURLE_OK && szLocation)
        transfer.answer.sLocation = szLocation;
    return std::move(transfer.answer);
}

// One request. A password goes with the first request where Basic may carry it; a server that
// asks for another scheme, or plain http to an address not of this machine, gets the probing
// way, which over plain http offers only schemes that do not reveal the password.
HttpAnswer Send(const CollectionUrl& collection, const char* szMethod, const std::string& sUrl,
                const std::vector<std::string>& headers, const std::string* pBody)
{
    const bool bTls = platform::EqualNoCaseAscii(collection.sScheme, "https");
    AuthWay& way =
        AuthWayOf(platform::ToLowerAscii(collection.sScheme + "://" + collection.sHost + ":" + collection.sPort));
    HttpAnswer answer;
    if (way == AuthWay::Basic) {
        answer = Perform(collection, szMethod, sUrl, headers, pBody, CURLAUTH_BASIC, !bTls && MayHaveCredentials());
        // Any answer but a challenge shows Basic is taken (or no credentials are needed); with
        // no credentials at all, asking again would get the same challenge.
        if (!answer.bRefusedPeer && (answer.nStatus != 401 || !MayHaveCredentials()))
            return answer;
        way = AuthWay::Probe;
    }
    return Perform(collection, szMethod, sUrl, headers, pBody, bTls ? CURLAUTH_ANY : CURLAUTH_ANYSAFE, false);
}

// The answer, or the failure of the transport as a sentence naming the server.
HttpAnswer SendOrFail(const CollectionUrl& collection, const char* szMethod, const std::string& sUrl,
                      const std::vector<std::string>& headers, const std::string* pBody)
{
    HttpAnswer answer = Send(collection, szMethod, sUrl, headers, pBody);
    if (!answer.sTransportError.empty())
        Fail(Sentence("The CalDAV server at " + collection.sShown + " cannot be reached: " + answer.sTransportError));
    return answer;
}

// Element names compared by namespace and local name, whatever prefixes the server chose.
std::string LocalName(const pugi::xml_node& node)
{
    const std::string sName = node.name();
    const std::size_t nColon = sName.find(':');
    return nColon == std::string::npos ? sName : sName.substr(nColon + 1);
}

std::string NamespaceOf(const pugi::xml_node& node)
{
    const std::string sName = node.name();
    const std::size_t nColon = sName.find(':');
    const std::string sAttr = nColon == std::string::npos ? "xmlns" : "xmlns:" + sName.substr(0, nColon);
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute attr = n.attribute(sAttr.c_str()))
            return attr.value();
    return std::string();
}

bool Is(const pugi::xml_node& node, const char* szNs, const char* szLocal)
{
    return node.type() == pugi::node_element && LocalName(node) == szLocal && NamespaceOf(node) == szNs;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* szNs, const char* szLocal)
{
    for (pugi::xml_node child : node.children())
        if (Is(child, szNs, szLocal))
            return child;
    return pugi::xml_node();
}

std::string AllText(const pugi::xml_node& node)
{
    std::string s;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            s += child.value();
    return s;
}

std::string TrimSpace(std::string_view s) { return std::string(platform::TrimAscii(s, " \t\r\n")); }

struct Resource {
    std::string sHref;
    std::string sEtag;
    std::string sCalendarData;
};

std::vector<Resource> ParseMultistatus(const CollectionUrl& collection, const HttpAnswer& answer)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(answer.sBody.data(), answer.sBody.size());
    pugi::xml_node root = doc.document_element();
    if (!result || !Is(root, kDavNs, "multistatus"))
        Fail("The CalDAV server at " + collection.sShown +
             " did not answer the calendar query with a multistatus; it is not a CalDAV "
             "calendar collection.");
    std::vector<Resource> resources;
    for (pugi::xml_node response : root.children()) {
        if (!Is(response, kDavNs, "response"))
            continue;
        Resource resource;
        resource.sHref = TrimSpace(AllText(Child(response, kDavNs, "href")));
        for (pugi::xml_node propstat : response.children()) {
            if (!Is(propstat, kDavNs, "propstat"))
                continue;
            const std::string sStatus = AllText(Child(propstat, kDavNs, "status"));
            if (sStatus.find(" 200") == std::string::npos)
                continue;
            pugi::xml_node prop = Child(propstat, kDavNs, "prop");
            if (pugi::xml_node etag = Child(prop, kDavNs, "getetag"))
                resource.sEtag = TrimSpace(AllText(etag));
            if (pugi::xml_node data = Child(prop, kCalDavNs, "calendar-data"))
                resource.sCalendarData = AllText(data);
        }
        // Answers without calendar data (a collection, a missing resource) are no tasks.
        if (resource.sHref.empty() || TrimSpace(resource.sCalendarData).empty())
            continue;
        resources.push_back(std::move(resource));
    }
    return resources;
}

// An ETag fit for If-Match: one entity tag, [W/]"...", printable, no quote inside. A missing one,
// "*" (which matches whatever the resource holds now) or a list would let a changed task go.
bool IsUsableEtag(const std::string& s)
{
    std::string_view sTag = s;
    if (sTag.substr(0, 2) == "W/")
        sTag.remove_prefix(2);
    if (sTag.size() < 2 || sTag.front() != '"' || sTag.back() != '"')
        return false;
    sTag = sTag.substr(1, sTag.size() - 2);
    return std::none_of(sTag.begin(), sTag.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x21 || u == 0x7F || c == '"';
    });
}

struct ComponentDeleter {
    void operator()(icalcomponent* p) const { icalcomponent_free(p); }
};

std::string MakeLocator(const std::string& sUrl, const std::string& sEtag) { return sUrl + "\n" + sEtag; }

// The calendar collections directly inside a collection that may hold tasks, as addresses, so
// that a person who named a principal or a folder of calendars sees which to name instead.
std::vector<std::string> TaskCalendarsIn(const CollectionUrl& collection)
{
    const std::string sBody = kResourceTypeQuery;
    const HttpAnswer answer = Send(collection, "PROPFIND", collection.sRequest,
                                   {"Depth: 1", "Content-Type: application/xml; charset=utf-8"}, &sBody);
    std::vector<std::string> calendars;
    if (!answer.sTransportError.empty() || answer.nStatus != 207)
        return calendars;
    pugi::xml_document doc;
    if (!doc.load_buffer(answer.sBody.data(), answer.sBody.size()) ||
        !Is(doc.document_element(), kDavNs, "multistatus"))
        return calendars;
    for (pugi::xml_node response : doc.document_element().children()) {
        if (!Is(response, kDavNs, "response"))
            continue;
        bool bCalendar = false, bTasks = true;
        for (pugi::xml_node propstat : response.children()) {
            if (!Is(propstat, kDavNs, "propstat") ||
                AllText(Child(propstat, kDavNs, "status")).find(" 200") == std::string::npos)
                continue;
            pugi::xml_node prop = Child(propstat, kDavNs, "prop");
            bCalendar = bCalendar || Child(Child(prop, kDavNs, "resourcetype"), kCalDavNs, "calendar");
            pugi::xml_node set = Child(prop, kCalDavNs, "supported-calendar-component-set");
            if (set.first_child()) {
                bTasks = false;
                for (pugi::xml_node comp : set.children())
                    bTasks = bTasks || (Is(comp, kCalDavNs, "comp") &&
                                        platform::EqualNoCaseAscii(comp.attribute("name").value(), "VTODO"));
            }
        }
        if (!bCalendar || !bTasks)
            continue;
        // An href outside the collection is not offered.
        std::string sWhy;
        const std::string sCalendar =
            ResolveHref(collection, TrimSpace(AllText(Child(response, kDavNs, "href"))), sWhy);
        if (!sCalendar.empty())
            calendars.push_back(SanitizeUtf8(sCalendar));
    }
    std::sort(calendars.begin(), calendars.end());
    return calendars;
}

// The tasks of a calendar query's multistatus answer, in href order; resources outside the
// collection are skipped with a warning.
std::vector<StoredTask> TasksOfAnswer(const CollectionUrl& collection, const HttpAnswer& answer)
{
    std::vector<Resource> resources = ParseMultistatus(collection, answer);
    std::stable_sort(resources.begin(), resources.end(),
                     [](const Resource& a, const Resource& b) { return a.sHref < b.sHref; });
    std::vector<StoredTask> tasks;
    std::vector<std::string> warnings;
    for (const Resource& resource : resources) {
        std::string sWhy;
        const std::string sUrl = ResolveHref(collection, resource.sHref, sWhy);
        if (sUrl.empty()) {
            // Not the collection's: neither listed nor ever deleted.
            warnings.push_back("the answer names \"" + WithoutUserInfo(resource.sHref) +
                               "\", which was skipped: " + sWhy);
            continue;
        }
        if (const std::string sBad = CheckCalendarText(resource.sCalendarData); !sBad.empty())
            Fail("The CalDAV server at " + collection.sShown + " answered calendar data for " +
                 WithoutUserInfo(resource.sHref) + " that cannot be read: " + sBad + ".");
        std::unique_ptr<icalcomponent, ComponentDeleter> root(
            icalparser_parse_string(resource.sCalendarData.c_str()));
        if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
            Fail("The CalDAV server at " + collection.sShown + " answered calendar data for " +
                 WithoutUserInfo(resource.sHref) + " that does not parse as iCalendar.");
        // One resource holds one task: the master of a recurring one, with its overrides.
        for (icalcomponent* pTodo = icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT); pTodo;
             pTodo = icalcomponent_get_next_component(root.get(), ICAL_VTODO_COMPONENT)) {
            if (!IsTaskMaster(pTodo))
                continue;
            StoredTask task = MapTodo(pTodo, &warnings);
            if (!IsUsableEtag(resource.sEtag))
                warnings.push_back("the task \"" + SanitizeUtf8(task.sSubject) +
                                   "\" has no usable ETag; it cannot be removed");
            task.sLocator = MakeLocator(sUrl, resource.sEtag);
            tasks.push_back(std::move(task));
            break;
        }
    }
    ReportStoreWarnings(collection.sShown, warnings);
    return tasks;
}

}  // namespace

std::vector<StoredTask> TasksOfCalendarQueryAnswer(const std::string& sCollectionUrl, const std::string& sMultistatus)
{
    HttpAnswer answer;
    answer.nStatus = 207;
    answer.sBody = sMultistatus;
    return TasksOfAnswer(ParseCollectionUrl(sCollectionUrl), answer);
}

CCalDavStore::CCalDavStore(std::string sCollectionUrl) : m_sUrl(std::move(sCollectionUrl)) {}

std::string CCalDavStore::WhyNotACollection(const std::string& sUrl)
{
    CollectionUrl collection;
    try {
        collection = ParseCollectionUrl(sUrl);
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    const std::string sBody = kResourceTypeQuery;
    const HttpAnswer answer = Send(collection, "PROPFIND", collection.sRequest,
                                   {"Depth: 0", "Content-Type: application/xml; charset=utf-8"}, &sBody);
    if (!answer.sTransportError.empty())
        return "a server that cannot be reached: " + answer.sTransportError;
    if (answer.nStatus == 401 || answer.nStatus == 403)
        return "refused by the server (" + ServerText(answer) +
               "); the credentials come from TASKCONV_CALDAV_USER and TASKCONV_CALDAV_PASSWORD, else from ~/.netrc";
    if (answer.nStatus == 404 || answer.nStatus == 410)
        return "not found on the server (" + ServerText(answer) + ")";
    if (answer.nStatus / 100 == 3)
        return "not a calendar collection: the server answered " + ServerText(answer);
    if (answer.nStatus != 207)
        return "not a CalDAV calendar collection: the server answered PROPFIND with " + ServerText(answer);

    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(answer.sBody.data(), answer.sBody.size());
    pugi::xml_node root = doc.document_element();
    if (!result || !Is(root, kDavNs, "multistatus"))
        return "not a CalDAV calendar collection: the server's answer to PROPFIND is no multistatus";
    bool bCollection = false, bCalendar = false, bPrincipal = false;
    std::vector<std::string> components;
    for (pugi::xml_node response : root.children()) {
        if (!Is(response, kDavNs, "response"))
            continue;
        for (pugi::xml_node propstat : response.children()) {
            if (!Is(propstat, kDavNs, "propstat") ||
                AllText(Child(propstat, kDavNs, "status")).find(" 200") == std::string::npos)
                continue;
            pugi::xml_node prop = Child(propstat, kDavNs, "prop");
            pugi::xml_node type = Child(prop, kDavNs, "resourcetype");
            bCollection = bCollection || Child(type, kDavNs, "collection");
            bCalendar = bCalendar || Child(type, kCalDavNs, "calendar");
            bPrincipal = bPrincipal || Child(type, kDavNs, "principal");
            for (pugi::xml_node comp : Child(prop, kCalDavNs, "supported-calendar-component-set").children())
                if (Is(comp, kCalDavNs, "comp"))
                    components.push_back(platform::ToUpperAscii(comp.attribute("name").value()));
        }
        break;  // Depth 0: the one resource asked about
    }
    if (bCalendar) {
        if (components.empty() || std::find(components.begin(), components.end(), "VTODO") != components.end())
            return std::string();
        std::string sKinds;
        for (const std::string& sKind : components)
            sKinds += (sKinds.empty() ? "" : ", ") + SanitizeUtf8(sKind);
        return "a calendar collection for " + sKinds + " only, not for tasks (VTODO)";
    }
    if (bPrincipal || bCollection) {
        const std::string sWhat = bPrincipal ? "a principal's collection, not a calendar collection"
                                             : "a WebDAV collection, not a calendar collection";
        const std::vector<std::string> calendars = TaskCalendarsIn(collection);
        if (calendars.empty())
            return sWhat + (bPrincipal ? " (its calendars lie below it)" : "");
        std::string s = sWhat + "; task calendars in it: ";
        for (std::size_t i = 0; i < calendars.size() && i < 5; ++i)
            s += (i ? ", " : "") + calendars[i];
        return s + (calendars.size() > 5 ? ", ..." : "");
    }
    return "a WebDAV resource, not a calendar collection";
}

std::vector<StoredTask> CCalDavStore::FetchTasks()
{
    const CollectionUrl collection = ParseCollectionUrl(m_sUrl);
    const std::string sBody = kCalendarQuery;
    const HttpAnswer answer = SendOrFail(collection, "REPORT", collection.sRequest,
                                         {"Depth: 1", "Content-Type: application/xml; charset=utf-8"}, &sBody);
    if (answer.nStatus == 401 || answer.nStatus == 403)
        Fail("The CalDAV server at " + collection.sShown + " refused the calendar query: " + ServerText(answer) +
             ". The credentials come from TASKCONV_CALDAV_USER and "
             "TASKCONV_CALDAV_PASSWORD, else from ~/.netrc.");
    if (answer.nStatus != 207)
        Fail("The CalDAV server at " + collection.sShown + " answered the calendar query with " +
             ServerText(answer) + (answer.nStatus / 100 == 2 ? " (not a CalDAV calendar collection)." : "."));
    return TasksOfAnswer(collection, answer);
}

void CCalDavStore::RemoveTask(const StoredTask& task)
{
    const CollectionUrl collection = ParseCollectionUrl(m_sUrl);
    const std::size_t nBreak = task.sLocator.find('\n');
    if (nBreak == std::string::npos)
        Fail("The task \"" + task.sSubject + "\" was not listed from the CalDAV collection " + collection.sShown +
             ".");
    std::string sWhy;
    const std::string sUrl = ResolveHref(collection, task.sLocator.substr(0, nBreak), sWhy);
    if (sUrl.empty())
        Fail("The task \"" + task.sSubject + "\" is not deleted from the CalDAV collection " + collection.sShown +
             ": its address \"" + WithoutUserInfo(task.sLocator.substr(0, nBreak)) +
             "\" is not the collection's (" + sWhy + ").");
    const std::string sEtag = task.sLocator.substr(nBreak + 1);
    // Without an ETag the server could not tell a changed task; deleting it blind might lose work.
    if (!IsUsableEtag(sEtag))
        Fail("The task \"" + task.sSubject + "\" cannot be deleted from the CalDAV collection " +
             collection.sShown + ": the server gave no usable ETag for it.");
    const HttpAnswer answer = SendOrFail(collection, "DELETE", sUrl, {"If-Match: " + sEtag}, nullptr);
    if (answer.nStatus >= 200 && answer.nStatus < 300)
        return;
    if (answer.nStatus == 412)
        Fail("The task \"" + task.sSubject +
             "\" was changed on the CalDAV server since it was listed, "
             "so it was not deleted (" +
             ServerText(answer) + ").");
    if (answer.nStatus == 404 || answer.nStatus == 410)
        Fail("The task \"" + task.sSubject + "\" is no longer on the CalDAV server (" + ServerText(answer) + ").");
    Fail("The CalDAV server at " + collection.sShown + " did not delete the task \"" + task.sSubject +
         "\": it answered " + ServerText(answer) + ".");
}

}  // namespace outlookserver
