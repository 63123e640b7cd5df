// The page's gate judged from tables: what each request is answered before any handler runs, and the
// page's plan read back through the plan reader with each fault on its row.
#include "web/guard.h"
#include "web/planjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace web;
Q_DECLARE_METATYPE(web::Request)

namespace {

const QByteArray Token = "0123456789abcdef0123456789abcdef";

const QList<Route> Routes = {
    {"GET", "/", Access::Asset},
    {"GET", "/api/lists", Access::Read},
    {"POST", "/api/send", Access::Action},
    {"GET", "/api/events", Access::Stream},
};

Request good(const QByteArray &method, const QByteArray &path)
{
    Request r;
    r.method = method;
    r.path = path;
    r.host = "192.168.1.20:8421";
    r.authorization = "Bearer " + Token;
    if (method == "POST") {
        r.contentType = "application/json";
        r.origin = "http://192.168.1.20:8421";
    }
    return r;
}

} // namespace

class tst_Guard : public QObject {
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void host_data();
    void host();
    void badTokenLimit();
    void pageFaultsOnTheirRows();
    void pageStringsCannotAddKeys();
    void pageRoundTrip();
    void pageNotes_data();
    void pageNotes();
};

void tst_Guard::judge_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("status");

    QTest::newRow("page without token") << [] {
        Request r = good("GET", "/");
        r.authorization.clear();
        return r;
    }() << false << 0;
    QTest::newRow("page by a rebinding name") << [] {
        Request r = good("GET", "/");
        r.host = "attacker.example";
        return r;
    }() << false << 403;
    QTest::newRow("read with token") << good("GET", "/api/lists") << false << 0;
    QTest::newRow("read without token") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization.clear();
        return r;
    }() << false << 401;
    QTest::newRow("read with a wrong token") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization = "Bearer 0123456789abcdef0123456789abcdee";
        return r;
    }() << false << 401;
    QTest::newRow("read with the token cut short") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization.chop(1);
        return r;
    }() << false << 401;
    QTest::newRow("read with the token in another scheme") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization = "Basic " + Token;
        return r;
    }() << false << 401;
    QTest::newRow("bearer in lower case") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization = "bearer " + Token;
        return r;
    }() << false << 0;
    QTest::newRow("read from a blocked address") << good("GET", "/api/lists") << true << 429;
    QTest::newRow("page from a blocked address") << good("GET", "/") << true << 0;
    QTest::newRow("GET to an action") << good("GET", "/api/send") << false << 405;
    QTest::newRow("POST to a reading") << [] {
        Request r = good("POST", "/api/lists");
        return r;
    }() << false << 405;
    QTest::newRow("OPTIONS preflight") << good("OPTIONS", "/api/send") << false << 405;
    QTest::newRow("no such path") << good("GET", "/api/../etc/passwd") << false << 404;
    QTest::newRow("action") << good("POST", "/api/send") << false << 0;
    QTest::newRow("action with charset") << [] {
        Request r = good("POST", "/api/send");
        r.contentType = "Application/JSON; charset=utf-8";
        return r;
    }() << false << 0;
    QTest::newRow("action as a form") << [] {
        Request r = good("POST", "/api/send");
        r.contentType = "application/x-www-form-urlencoded";
        return r;
    }() << false << 415;
    QTest::newRow("action as text") << [] {
        Request r = good("POST", "/api/send");
        r.contentType = "text/plain";
        return r;
    }() << false << 415;
    QTest::newRow("action without a type") << [] {
        Request r = good("POST", "/api/send");
        r.contentType.clear();
        return r;
    }() << false << 415;
    QTest::newRow("action without Origin (a script)") << [] {
        Request r = good("POST", "/api/send");
        r.origin.clear();
        return r;
    }() << false << 0;
    QTest::newRow("action from a foreign page") << [] {
        Request r = good("POST", "/api/send");
        r.origin = "http://attacker.example";
        return r;
    }() << false << 403;
    QTest::newRow("action from another port") << [] {
        Request r = good("POST", "/api/send");
        r.origin = "http://192.168.1.20:8000";
        return r;
    }() << false << 403;
    QTest::newRow("action from a cross-site fetch") << [] {
        Request r = good("POST", "/api/send");
        r.secFetchSite = "cross-site";
        return r;
    }() << false << 403;
    QTest::newRow("action without token") << [] {
        Request r = good("POST", "/api/send");
        r.authorization.clear();
        return r;
    }() << false << 401;
    QTest::newRow("stream with token in query") << [] {
        Request r = good("GET", "/api/events");
        r.authorization.clear();
        r.queryToken = Token;
        return r;
    }() << false << 0;
    QTest::newRow("stream without token") << good("GET", "/api/events") << false << 401;
    QTest::newRow("stream from a foreign page") << [] {
        Request r = good("GET", "/api/events");
        r.queryToken = Token;
        r.origin = "http://attacker.example";
        return r;
    }() << false << 403;
    QTest::newRow("reading takes no query token") << [] {
        Request r = good("GET", "/api/lists");
        r.authorization.clear();
        r.queryToken = Token;
        return r;
    }() << false << 401;
}

void tst_Guard::judge()
{
    QFETCH(Request, request);
    QFETCH(bool, blocked);
    QFETCH(int, status);
    const Policy policy{Token,
                        {QStringLiteral("localhost"), QStringLiteral("boat"), QStringLiteral("boat.local")}};
    const Verdict v = web::judge(request, policy, Routes, blocked);
    QCOMPARE(v.status, status);
    QCOMPARE(v.badToken, status == 401);
    if (status != 0)
        QVERIFY(!v.reason.isEmpty());
}

void tst_Guard::host_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("IPv4") << QByteArray("192.168.1.20") << true;
    QTest::newRow("IPv4 and port") << QByteArray("10.0.0.1:8421") << true;
    QTest::newRow("IPv6 in brackets") << QByteArray("[::1]:8421") << true;
    QTest::newRow("IPv6 link-local") << QByteArray("[fe80::1]") << true;
    QTest::newRow("IPv6 without brackets") << QByteArray("::1") << false;
    QTest::newRow("short IPv4 form") << QByteArray("127.1") << false;
    QTest::newRow("localhost") << QByteArray("LocalHost:8421") << true;
    QTest::newRow("localhost with the root dot") << QByteArray("localhost.") << true;
    QTest::newRow("machine name") << QByteArray("boat") << true;
    QTest::newRow("machine name .local") << QByteArray("boat.local:8421") << true;
    QTest::newRow("another name") << QByteArray("boat.attacker.example") << false;
    QTest::newRow("name ending like ours") << QByteArray("evilboat.local") << false;
    QTest::newRow("a port that is no number") << QByteArray("localhost:84x") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("brackets around a name") << QByteArray("[localhost]") << false;
    QTest::newRow("text after the brackets") << QByteArray("[::1]x") << false;
}

void tst_Guard::host()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QCOMPARE(hostAllowed(host,
                         {QStringLiteral("localhost"), QStringLiteral("boat"), QStringLiteral("boat.local")}),
             allowed);
}

void tst_Guard::badTokenLimit()
{
    BadTokenLimit limit;
    const auto t0 = BadTokenLimit::Clock::now();
    for (int i = 0; i < BadTokenLimit::Limit - 1; ++i)
        limit.record("10.0.0.9", t0);
    QVERIFY(!limit.blocked("10.0.0.9", t0));
    limit.record("10.0.0.9", t0);
    QVERIFY(limit.blocked("10.0.0.9", t0 + std::chrono::seconds(59)));
    QVERIFY(!limit.blocked("10.0.0.8", t0));
    QVERIFY(!limit.blocked("10.0.0.9", t0 + BadTokenLimit::Window));
    // Many addresses each with one bad token: the table stays bounded and the blocked one is not forgotten
    // before strangers are.
    for (int i = 0; i < 3 * BadTokenLimit::MaxAddresses; ++i)
        limit.record("192.0.2." + QByteArray::number(i), t0 + std::chrono::seconds(1));
    // Past the table's bound it still blocks an address that keeps trying.
    for (int i = 0; i < BadTokenLimit::Limit; ++i)
        limit.record("10.0.0.7", t0 + std::chrono::seconds(3));
    QVERIFY(limit.blocked("10.0.0.7", t0 + std::chrono::seconds(3)));
}

void tst_Guard::pageFaultsOnTheirRows()
{
    const QJsonObject page = QJsonDocument::fromJson(R"({"product": 2, "locations": [
        {"location": 1, "talker": "GP", "sentence": "RMC", "field": 7, "icon": "KT"},
        {"location": 3, "talker": "GP", "sentence": "XDR", "field": 3, "type": null},
        {"location": 4, "instrument": "nothing like it"}]})")
                                 .object();
    const PageCheck check = checkPage(page);
    QVERIFY(!check.clean());
    QSet<int> rows;
    for (const QJsonValue &f : check.faults)
        rows << f.toObject().value(QStringLiteral("location")).toInt();
    QCOMPARE(rows, (QSet<int>{3, 4}));
}

void tst_Guard::pageStringsCannotAddKeys()
{
    // A value with a quote and a line end stays one string: the plan reader sees a bad talker, not a
    // second key or table.
    const QJsonObject page{{QStringLiteral("product"), 0},
                           {QStringLiteral("locations"),
                            QJsonArray{QJsonObject{{QStringLiteral("location"), 1},
                                                   {QStringLiteral("talker"),
                                                    QStringLiteral("GP\"\n[location.2]\ninstrument = 1\n#")},
                                                   {QStringLiteral("sentence"), QStringLiteral("RMC")},
                                                   {QStringLiteral("field"), 1}}}}};
    const PageCheck check = checkPage(page);
    QCOMPARE(check.faults.size(), 1);
    QCOMPARE(check.faults.first().toObject().value(QStringLiteral("location")).toInt(), 1);
    QVERIFY(check.plan.locations.size() <= 1);
}

void tst_Guard::pageRoundTrip()
{
    const QJsonObject page = QJsonDocument::fromJson(R"({"product": 2, "locations": [
        {"location": 2, "talker": "II", "sentence": "XDR", "field": 3, "type": "C", "icon": "DegC"},
        {"location": 7, "instrument": "NX20/40 ENGINE RPM", "talker": null, "icon": "None"}]})")
                                 .object();
    const PageCheck check = checkPage(page);
    QVERIFY2(check.clean(), QJsonDocument(check.faults).toJson().constData());
    const QJsonObject back = pageOf(check.text, QStringLiteral("x"));
    const QJsonArray rows = back.value(QStringLiteral("locations")).toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toObject().value(QStringLiteral("location")).toInt(), 2);
    QCOMPARE(rows[0].toObject().value(QStringLiteral("type")).toString().left(1), QStringLiteral("C"));
    QCOMPARE(rows[0].toObject().value(QStringLiteral("icon")).toString(), QStringLiteral("DegC"));
    QCOMPARE(rows[1].toObject().value(QStringLiteral("instrument")).toString(),
             QStringLiteral("NX20/40 ENGINE RPM"));
    // What was loaded, in the shared JSON shape, is taken back as it is and gives the same locations.
    const PageCheck again = checkPage(back);
    QVERIFY2(again.clean(), QJsonDocument(again.faults).toJson().constData());
    QCOMPARE(again.plan.locations.size(), check.plan.locations.size());
    for (qsizetype i = 0; i < again.plan.locations.size(); ++i)
        QVERIFY(static_cast<const frame::Configuration &>(again.plan.locations[i]) ==
                static_cast<const frame::Configuration &>(check.plan.locations[i]));
}

void tst_Guard::pageNotes_data()
{
    QTest::addColumn<QJsonValue>("note");
    QTest::addColumn<bool>("instrument");
    QTest::addColumn<QString>("refused"); // the reason's words, empty when the note is kept

    QTest::newRow("kept") << QJsonValue(QStringLiteral("speed over ground")) << false << QString();
    QTest::newRow("kept on an instrument")
        << QJsonValue(QStringLiteral("engine \"port\" \\ rpm")) << true << QString();
    QTest::newRow("kept, not Latin") << QJsonValue(QStringLiteral("vitesse \u00e9 \u901f\u5ea6")) << false
                                     << QString();
    QTest::newRow("kept at the longest")
        << QJsonValue(QString(plan::MaxNoteLength, QLatin1Char('n'))) << false << QString();
    QTest::newRow("line break") << QJsonValue(QStringLiteral("speed\n[location.2]")) << false
                                << QStringLiteral("one line");
    QTest::newRow("tab") << QJsonValue(QStringLiteral("a\tb")) << true
                         << QStringLiteral("control characters");
    QTest::newRow("too long") << QJsonValue(QString(plan::MaxNoteLength + 1, QLatin1Char('n'))) << false
                              << QStringLiteral("at most %1").arg(plan::MaxNoteLength);
    QTest::newRow("a number") << QJsonValue(7) << false << QStringLiteral("text in quotes");
}

void tst_Guard::pageNotes()
{
    QFETCH(QJsonValue, note);
    QFETCH(bool, instrument);
    QFETCH(QString, refused);
    QJsonObject row{{QStringLiteral("location"), 4}, {QStringLiteral("note"), note}};
    if (instrument) {
        row.insert(QStringLiteral("instrument"), QStringLiteral("NX20/40 ENGINE RPM"));
    } else {
        row.insert(QStringLiteral("talker"), QStringLiteral("GP"));
        row.insert(QStringLiteral("sentence"), QStringLiteral("RMC"));
        row.insert(QStringLiteral("field"), 7);
    }
    const QJsonObject page{{QStringLiteral("product"), 2},
                           {QStringLiteral("locations"),
                            QJsonArray{QJsonObject{{QStringLiteral("location"), 1},
                                                   {QStringLiteral("talker"), QStringLiteral("GP")},
                                                   {QStringLiteral("sentence"), QStringLiteral("VTG")},
                                                   {QStringLiteral("field"), 5},
                                                   {QStringLiteral("note"), QStringLiteral("course")}},
                                       row}}};
    const PageCheck check = checkPage(page);
    if (!refused.isEmpty()) {
        // Refused on its own row, with the reason, and nothing else faulted.
        QCOMPARE(check.faults.size(), 1);
        const QJsonObject fault = check.faults.first().toObject();
        QCOMPARE(fault.value(QStringLiteral("location")).toInt(), 4);
        QVERIFY2(fault.value(QStringLiteral("message")).toString().contains(QStringLiteral("note")),
                 qPrintable(fault.value(QStringLiteral("message")).toString()));
        QVERIFY2(fault.value(QStringLiteral("message")).toString().contains(refused),
                 qPrintable(fault.value(QStringLiteral("message")).toString()));
        return;
    }
    QVERIFY2(check.clean(), QJsonDocument(check.faults).toJson().constData());
    QCOMPARE(check.plan.locations.size(), 2);
    QCOMPARE(check.plan.locations[1].note, note.toString());
    // The saved text is the plan writer's own, and a load of it gives the notes back to their rows.
    QCOMPARE(check.text, plan::planText(check.plan));
    const QJsonArray rows =
        pageOf(check.text, QStringLiteral("x")).value(QStringLiteral("locations")).toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toObject().value(QStringLiteral("note")).toString(), QStringLiteral("course"));
    QCOMPARE(rows[1].toObject().value(QStringLiteral("note")).toString(), note.toString());
}

QTEST_GUILESS_MAIN(tst_Guard)
#include "tst_guard.moc"
