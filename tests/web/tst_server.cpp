// The page's server through raw sockets on 127.0.0.1: every refusal answered as it should be, with the
// security headers and without CORS; the limits on size, time, connections and bad tokens; one job at a
// time. Only the loopback address is used.
#include "support/ptypair.h"
#include "web/address.h"
#include "web/server.h"
#include "web/site.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace web;
using namespace std::chrono_literals;

namespace {

const QByteArray Token = "00112233445566778899aabbccddeeff";

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server may close early on an oversize request
        done += n;
    }
}

// Everything the server writes until it closes, or what came within the time.
QByteArray readAll(int fd, int ms = 20000)
{
    QByteArray out;
    char buffer[4096];
    for (int waited = 0; waited < ms;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r == 0) {
            waited += 100;
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray exchange(int port, const QByteArray &request)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    sendAll(fd, request);
    const QByteArray answer = readAll(fd);
    ::close(fd);
    return answer;
}

int statusOf(const QByteArray &answer)
{
    return answer.mid(9, 3).toInt();
}

QByteArray get(const QByteArray &path, const QByteArray &extra = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &extra = {},
                const QByteArray &type = "application/json")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

const QByteArray Auth = "Authorization: Bearer " + Token + "\r\n";

const QByteArray OnePlan = R"({"product": 0, "locations": [{"location": 4, "talker": "GP",
    "sentence": "RMC", "field": 7}]})";

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

class tst_Server : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void eachRouteAnswersOnlyItsMethod();
    void slowClientDoesNotHoldOthers();
    void connectionCap();
    void repeatedBadTokens();
    void oneJobAtATime();
    void noMemoryGrowth();
    void streamEndsWithTheServer();
    void sendsFromALocation();
    void streamEndsAfterItsLifetime();
    void secondServerOnTheSamePort();
    void crossSiteRequestsLockNoOneOut();
    void slowHeadsHoldNoWorker();
    void loggedPathsAreEscaped();
    void notesKeepEveryCharacter_data();
    void notesKeepEveryCharacter();
    void bodyThatIsNoObject_data();
    void bodyThatIsNoObject();

private:
    void startServer(Limits limits = {});
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<PageSite> m_site;
    std::unique_ptr<Server> m_server;
    int m_port = 0;
    std::mutex m_logMutex;
    QStringList m_log;
};

void tst_Server::init()
{
    if (!PtyPair::available())
        QSKIP("socat is not installed");
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->start());
}

void tst_Server::cleanup()
{
    if (m_site)
        m_site->close();
    m_server.reset();
    m_site.reset();
    m_pty.reset();
}

void tst_Server::startServer(Limits limits)
{
    m_log.clear();
    m_site = std::make_unique<PageSite>(m_pty->sendEnd());
    m_server =
        std::make_unique<Server>(*m_site, Policy{Token, hostNames({})}, limits, [this](const QString &l) {
            const std::lock_guard lock(m_logMutex);
            m_log << l;
        });
    QString failure;
    QVERIFY2(m_server->bind(QStringLiteral("127.0.0.1"), 0, &failure), qPrintable(failure));
    m_port = m_server->port();
    m_server->start();
}

void tst_Server::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray big(9000, 'x');
    QTest::newRow("the page, without token") << get("/") << 200;
    QTest::newRow("its script") << get("/app.js") << 200;
    QTest::newRow("lists with the token") << get("/api/lists", Auth) << 200;
    QTest::newRow("bad Host (rebinding)")
        << QByteArray("GET /api/lists HTTP/1.1\r\nHost: attacker.example\r\n" + Auth + "\r\n") << 403;
    QTest::newRow("two Host headers")
        << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: attacker.example\r\n\r\n") << 400;
    QTest::newRow("no Host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("no token") << get("/api/lists") << 401;
    QTest::newRow("wrong token") << get("/api/lists",
                                        "Authorization: Bearer 00112233445566778899aabbccddeefe\r\n")
                                 << 401;
    QTest::newRow("token in the query of a reading") << get("/api/lists?token=" + Token) << 401;
    QTest::newRow("foreign Origin on a POST")
        << post("/api/stop", "{}", "Origin: http://attacker.example\r\n") << 403;
    QTest::newRow("foreign Origin on the stream")
        << get("/api/events?token=" + Token, "Origin: http://attacker.example\r\n") << 403;
    QTest::newRow("GET to an action") << get("/api/send", Auth) << 405;
    QTest::newRow("preflight")
        << QByteArray("OPTIONS /api/send HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: "
                      "http://attacker.example\r\nAccess-Control-Request-Method: POST\r\n\r\n")
        << 403; // another site's, whatever the method
    QTest::newRow("wrong content type") << post("/api/stop", "{}", {}, "text/plain") << 415;
    QTest::newRow("a form") << post("/api/stop", "a=1", {}, "application/x-www-form-urlencoded") << 415;
    QTest::newRow("not JSON") << post("/api/plan/check", "{nope") << 400;
    QTest::newRow("nothing to stop") << post("/api/stop", "{}") << 409;
    QTest::newRow("oversize headers") << get("/", "X-Filler: " + big + "\r\n") << 431;
    QTest::newRow("oversize request line") << get("/" + big) << 431;
    QTest::newRow("oversize body") << post("/api/plan/check", QByteArray(70 * 1024, ' ')) << 413;
    QTest::newRow("body of unknown length")
        << QByteArray(
               "POST /api/stop HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Auth +
               "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
        << 411;
    QTest::newRow("no such page") << get("/etc/passwd") << 404;
    QTest::newRow("a path that climbs") << get("/../../etc/passwd") << 404;
    // Header values are judged as sent: neither decoded nor cut at a NUL.
    QTest::newRow("Host with an encoded NUL")
        << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1%00.evil.example\r\n\r\n") << 403;
    QTest::newRow("Host with a NUL") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\0.evil\r\n\r\n", 43)
                                     << 403;
    QTest::newRow("Origin encoded") << post("/api/stop", "{}", "Origin: http://127.0.0.1%00.evil.example\r\n")
                                    << 403;
}

void tst_Server::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    startServer();
    const QByteArray answer = exchange(m_port, request);
    QVERIFY2(statusOf(answer) == status, answer.left(300).constData());
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
    QVERIFY(head.contains("\r\ncontent-security-policy: default-src 'self';"));
    QVERIFY(head.contains("frame-ancestors 'none'"));
    QVERIFY(!head.contains("unsafe-inline"));
    QVERIFY(head.contains("\r\nx-content-type-options: nosniff"));
    QVERIFY(head.contains("\r\ncache-control: no-store"));
    QVERIFY(head.contains("\r\nreferrer-policy: no-referrer"));
    QVERIFY(!head.contains("access-control-"));
    // The server goes on answering after each of them.
    QCOMPARE(statusOf(exchange(m_port, get("/"))), 200);
}

// Whatever the routes are: each answers its own method (with the token it needs) and 405 to the other,
// and a path no route declares is 404, through the server and in the site alike.
void tst_Server::eachRouteAnswersOnlyItsMethod()
{
    startServer();
    const QList<Route> routes = m_site->routes();
    QVERIFY(routes.size() > 1);
    // A body no handler acts on: the bus view refuses the speed, a send finds no plan to send.
    const QByteArray body = R"({"baud": 1})";
    for (const Route &route : routes) {
        const QByteArray path(route.path);
        const bool isGet = QByteArray(route.method) == "GET";
        const int other = statusOf(exchange(m_port, isGet ? post(path, body) : get(path, Auth)));
        QVERIFY2(other == 405, path + " by its other method: " + QByteArray::number(other));
        if (route.access == Access::Stream)
            continue;
        const int own = statusOf(exchange(m_port, isGet ? get(path, Auth) : post(path, body)));
        QVERIFY2(own != 404 && own != 405, path + ": " + QByteArray::number(own));
        QCOMPARE(m_site->answer(isGet ? "POST" : "GET", path, body).status, 404);
    }
    for (const QByteArray path : {"/api", "/api/plan", "/api/bus/other", "/api/send/", "/app.js.map"}) {
        QVERIFY2(statusOf(exchange(m_port, get(path, Auth))) == 404, path.constData());
        QVERIFY2(statusOf(exchange(m_port, post(path, body))) == 404, path.constData());
        QCOMPARE(m_site->answer("POST", path, body).status, 404);
    }
}

void tst_Server::slowClientDoesNotHoldOthers()
{
    Limits limits;
    limits.requestDeadline = 4000ms;
    startServer(limits);
    const int slow = connectTo(m_port);
    QVERIFY(slow >= 0);
    sendAll(slow, "GET /api/lists HTTP/1.1\r\nHost: 127.0.0.1\r\n"); // and nothing more
    QCOMPARE(statusOf(exchange(m_port, get("/api/lists", Auth))), 200);
    // The slow one still has its connection, until the request deadline answers it.
    pollfd p{slow, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 0), 0);
    QCOMPARE(statusOf(readAll(slow, 30000)), 408);
    ::close(slow);
}

void tst_Server::connectionCap()
{
    Limits limits;
    limits.workers = 2;
    limits.queued = 2;
    startServer(limits);
    // Two streams hold the two workers; whole requests wait in the queue; past it, 503 at once.
    QList<int> held;
    for (int i = 0; i < limits.workers; ++i) {
        held << connectTo(m_port);
        sendAll(held.last(), get("/api/events?token=" + Token));
        QByteArray head;
        for (int tries = 0; tries < 100 && !head.contains("\r\n\r\n"); ++tries) {
            pollfd p{held.last(), POLLIN, 0};
            char buffer[4096];
            if (::poll(&p, 1, 100) > 0) {
                const ssize_t n = ::recv(held.last(), buffer, sizeof buffer, 0);
                head.append(buffer, std::max<ssize_t>(n, 0));
            }
        }
        QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
    }
    int refused = 0;
    for (int i = 0; i < limits.queued + 3 && refused == 0; ++i) {
        held << connectTo(m_port);
        sendAll(held.last(), get("/"));
        refused += statusOf(readAll(held.last(), 2000)) == 503 ? 1 : 0;
    }
    QCOMPARE(refused, 1);
    for (int fd : held)
        ::close(fd);
    m_site->close(); // the streams end, the workers are free
    int status = 0;
    for (int i = 0; i < 50 && status != 200; ++i) {
        status = statusOf(exchange(m_port, get("/")));
        if (status != 200)
            QTest::qWait(200);
    }
    QCOMPARE(status, 200);
}

void tst_Server::repeatedBadTokens()
{
    startServer();
    for (int i = 0; i < BadTokenLimit::Limit; ++i)
        QCOMPARE(statusOf(exchange(m_port, get("/api/lists", "Authorization: Bearer 0\r\n"))), 401);
    // Now even the right token from that address waits; the page itself is still served.
    QCOMPARE(statusOf(exchange(m_port, get("/api/lists", Auth))), 429);
    QCOMPARE(statusOf(exchange(m_port, get("/"))), 200);
}

void tst_Server::oneJobAtATime()
{
    startServer();
    QCOMPARE(statusOf(exchange(m_port, post("/api/send", OnePlan))), 202);
    const QByteArray second = exchange(m_port, post("/api/send", OnePlan));
    QCOMPARE(statusOf(second), 409);
    QVERIFY(m_pty->waitFor(3, 20000)); // it is on the wire
    QCOMPARE(statusOf(exchange(m_port, post("/api/stop", "{}"))), 200);
    QString state;
    for (int i = 0; i < 100 && state != QLatin1String("stopped"); ++i) {
        const QByteArray answer = exchange(m_port, get("/api/status", Auth));
        state = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4))
                    .object()
                    .value(QStringLiteral("job"))
                    .toObject()
                    .value(QStringLiteral("state"))
                    .toString();
        QTest::qWait(100);
    }
    QCOMPARE(state, QStringLiteral("stopped")); // it says so: neither a send nor a failure
    QVERIFY(m_pty->received().size() < 100);
    // And the device is free for the next one.
    QCOMPARE(statusOf(exchange(m_port, post("/api/send", OnePlan))), 202);
    QCOMPARE(statusOf(exchange(m_port, post("/api/stop", "{}"))), 200);
}

void tst_Server::noMemoryGrowth()
{
    startServer();
    const QList<QByteArray> bad = {get("/api/lists", "Host: x\r\n"),
                                   post("/api/stop", "{}", {}, "text/plain"),
                                   get("/", "X-Filler: " + QByteArray(9000, 'y') + "\r\n"),
                                   post("/api/plan/check", QByteArray(70 * 1024, ' ')), get("/nothing")};
    for (int i = 0; i < 50; ++i) // warm up: threads, buffers, allocator
        exchange(m_port, bad[i % bad.size()]);
    const long before = residentKiB();
    for (int i = 0; i < 500; ++i)
        exchange(m_port, bad[i % bad.size()]);
    const long after = residentKiB();
    QVERIFY2(after - before < 8 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(after - before)));
}

void tst_Server::streamEndsWithTheServer()
{
    startServer();
    const int fd = connectTo(m_port);
    sendAll(fd, get("/api/events?token=" + Token));
    QByteArray first;
    for (int i = 0; i < 100 && !first.contains("event: job"); ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            first.append(buffer, n);
        }
    }
    QVERIFY2(first.startsWith("HTTP/1.1 200"), first.constData());
    QVERIFY(first.contains("Content-Type: text/event-stream"));
    QVERIFY(first.contains("event: job\ndata: {"));
    // Stopping ends the stream: the reader sees the end, not an endless flow of keep-alive comments.
    std::thread stopper([this] {
        m_site->close();
        m_server->stop();
    });
    const QByteArray rest = readAll(fd, 20000);
    stopper.join();
    QVERIFY2(rest.size() < 4096, qPrintable(QStringLiteral("%1 bytes after the stop").arg(rest.size())));
    ::close(fd);
}

void tst_Server::sendsFromALocation()
{
    startServer();
    const QByteArray plan = R"({"product": 0, "from": 4, "locations": [
        {"location": 1, "instrument": "NX20/40 ENGINE RPM"},
        {"location": 4, "talker": "GP", "sentence": "RMC", "field": 7}]})";
    QCOMPARE(statusOf(exchange(m_port, post("/api/send", plan))), 202);
    QJsonObject job;
    for (int i = 0; i < 300 && job.value(QStringLiteral("state")).toString() != QLatin1String("done"); ++i) {
        QTest::qWait(100);
        const QByteArray answer = exchange(m_port, get("/api/status", Auth));
        job = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4))
                  .object()
                  .value(QStringLiteral("job"))
                  .toObject();
    }
    QCOMPARE(job.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    QCOMPARE(job.value(QStringLiteral("skipped")).toArray(), QJsonArray{1});
    QCOMPARE(job.value(QStringLiteral("sent")).toArray(), QJsonArray{4});
    QVERIFY(m_pty->waitFor(100, 5000));
    QCOMPARE(m_pty->received().size(), 100);
    QCOMPARE(m_pty->received().at(1), '3'); // location 4's memory character: the one location sent
}

void tst_Server::streamEndsAfterItsLifetime()
{
    Limits limits;
    limits.streamLifetime = 2000ms;
    startServer(limits);
    const int fd = connectTo(m_port);
    sendAll(fd, get("/api/events?token=" + Token));
    QByteArray got;
    bool ended = false;
    char buffer[4096];
    // Far longer than the lifetime: the server ends the stream itself, telling the browser to come back.
    for (int i = 0; i < 300 && !ended; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ended = n <= 0;
        if (n > 0)
            got.append(buffer, n);
    }
    ::close(fd);
    QVERIFY(ended);
    QVERIFY(got.contains("retry: 1000\n\nevent: job\n"));
}

void tst_Server::secondServerOnTheSamePort()
{
    startServer();
    PageSite site(m_pty->sendEnd());
    Server second(site, Policy{Token, hostNames({})});
    QString failure;
    QVERIFY(!second.bind(QStringLiteral("127.0.0.1"), m_port, &failure));
    QVERIFY2(failure.endsWith(QStringLiteral("address already in use")), qPrintable(failure));
}

void tst_Server::crossSiteRequestsLockNoOneOut()
{
    startServer();
    // What a foreign page makes a browser send (an image, a no-cors fetch) is refused before the token and
    // never counted against the address: the phone's own token still works.
    for (int i = 0; i < 2 * BadTokenLimit::Limit; ++i)
        QCOMPARE(statusOf(exchange(m_port, get(i % 2 ? "/api/lists" : "/api/events",
                                               "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"))),
                 403);
    QCOMPARE(statusOf(exchange(m_port, get("/api/lists", Auth))), 200);
}

void tst_Server::slowHeadsHoldNoWorker()
{
    Limits limits;
    limits.workers = 2;
    limits.queued = 2;
    startServer(limits);
    // Thirty clients dribbling their heads, and more coming and going, while a real client asks.
    QList<int> slow;
    for (int i = 0; i < 30; ++i) {
        slow << connectTo(m_port);
        sendAll(slow.last(), "GET /api/lists HTTP/1.1\r\nHo");
    }
    int served = 0;
    for (int i = 0; i < 10; ++i) {
        slow << connectTo(m_port);
        sendAll(slow.last(), "GET / HTTP/1.1\r\n");
        served += statusOf(exchange(m_port, get("/api/lists", Auth))) == 200 ? 1 : 0;
        ::close(slow.takeLast());
    }
    QCOMPARE(served, 10);
    for (int fd : slow)
        ::close(fd);
}

void tst_Server::loggedPathsAreEscaped()
{
    startServer();
    exchange(m_port, post("/api/%1b[2J%0aPOST%20/api/send%20from%20x/\x1b[31m\x7f", "{}"));
    m_server->stop();
    const std::lock_guard lock(m_logMutex);
    const QStringList posts = m_log.filter(QStringLiteral("POST "));
    QCOMPARE(posts.size(), 1);
    QVERIFY2(posts[0].startsWith(
                 QStringLiteral("POST /api/%1b[2J%0aPOST%20/api/send%20from%20x/\\e[31m\\x7f from ")),
             qPrintable(posts[0]));
    for (const QChar c : posts[0])
        QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f);
}

void tst_Server::notesKeepEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("note"); // as JSON
    QTest::addColumn<QString>("kept");    // empty: refused
    QTest::newRow("outside the BMP") << QByteArray(R"("\ud83d\udea4 helm")")
                                     << QStringLiteral("\U0001F6A4 helm");
    QTest::newRow("as UTF-8") << QByteArray("\"\xf0\x9f\x9a\xa4\"") << QStringLiteral("\U0001F6A4");
    QTest::newRow("a lone high surrogate") << QByteArray(R"("helm \ud83d")") << QString();
    QTest::newRow("a lone low surrogate") << QByteArray(R"("\udea4")") << QString();
}

void tst_Server::notesKeepEveryCharacter()
{
    QFETCH(QByteArray, note);
    QFETCH(QString, kept);
    startServer();
    const QByteArray plan = R"({"product": 0, "locations": [{"location": 4, "talker": "GP",
        "sentence": "RMC", "field": 7, "note": )" +
                            note + "}]}";
    const QByteArray answer = exchange(m_port, post("/api/plan/check", plan));
    QCOMPARE(statusOf(answer), 200);
    const QJsonObject o = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    if (kept.isEmpty()) {
        QVERIFY(!o.value(QStringLiteral("clean")).toBool());
        const QJsonObject fault = o.value(QStringLiteral("faults")).toArray().first().toObject();
        QCOMPARE(fault.value(QStringLiteral("location")).toInt(), 4);
        QVERIFY2(
            fault.value(QStringLiteral("message")).toString().contains(QStringLiteral("broken character")),
            qPrintable(fault.value(QStringLiteral("message")).toString()));
        return;
    }
    QVERIFY(o.value(QStringLiteral("clean")).toBool());
    const QString text = o.value(QStringLiteral("text")).toString();
    QVERIFY2(text.contains(QStringLiteral("note = \"") + kept + QLatin1Char('"')), qPrintable(text));
}

void tst_Server::bodyThatIsNoObject_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("says"); // what is wrong, never "no error occurred"
    QTest::newRow("a list") << QByteArray("[1]") << "the body is JSON but not an object";
    QTest::newRow("an empty list") << QByteArray("[]") << "the body is JSON but not an object";
    QTest::newRow("broken JSON") << QByteArray("{nope") << "the body is not JSON: ";
}

void tst_Server::bodyThatIsNoObject()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, says);
    PageSite site(m_pty->sendEnd());
    const Reply r = site.answer("POST", "/api/plan/check", body);
    site.close();
    QCOMPARE(r.status, 400);
    const QString error = QJsonDocument::fromJson(r.body).object().value("error").toString();
    QVERIFY2(error.startsWith(says) && !error.contains(QLatin1String("no error")), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
