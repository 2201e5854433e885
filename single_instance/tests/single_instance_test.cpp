#include "single_instance/src/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QUuid>
#include <QtEndian>

namespace {

using single_instance::SingleInstance;

QString _uniqueId() { return "veltra_test_" + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Waits (turning the event loop) until `done` or 15 s.
template <class F>
bool _waitUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 15000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A probe process that took the guard: stdout lines come back as it prints.
struct FirstProbe {
    QProcess process;
    explicit FirstProbe(const QString &id) {
        process.start(SINGLE_INSTANCE_PROBE, {id});
        process.waitForStarted(15000);
    }
    ~FirstProbe() {
        process.kill();
        process.waitForFinished(15000);
    }
    QByteArray output;
    bool waitForLine(const QByteArray &line) {
        QElapsedTimer t;
        t.start();
        while (!output.split('\n').contains(line)) {
            if (t.elapsed() > 15000) return false;
            process.waitForReadyRead(200);
            output += process.readAllStandardOutput();
        }
        return true;
    }
};

TEST(SingleInstanceMessages, EncodeAndDecode) {
    const QStringList args{"a.nc", "dir with space/b.nc", "ümlaut"};
    const QByteArray wire = SingleInstance::encodeMessage(args);
    ASSERT_GT(wire.size(), 4);
    EXPECT_EQ(qFromBigEndian<quint32>(wire.constData()), quint32(wire.size() - 4));
    EXPECT_EQ(SingleInstance::decodeMessage(wire.mid(4)), args);
    EXPECT_EQ(SingleInstance::decodeMessage("[]"), QStringList{});

    for (const char *bad : {"{\"a\":1}", "[1,2]", "not json", "\"text\"", "[\"a\",null]"})
        EXPECT_FALSE(SingleInstance::decodeMessage(bad).has_value()) << bad;
}

TEST(SingleInstanceMessages, TheNameIsPerUserAndStable) {
    const QString a = SingleInstance::serverName("veltrasorbec_veltraedit");
    EXPECT_TRUE(a.startsWith("veltrasorbec_veltraedit-"));
    EXPECT_EQ(a, SingleInstance::serverName("veltrasorbec_veltraedit"));
    EXPECT_NE(a, SingleInstance::serverName("veltrasorbec_veltraeditd"));
}

TEST(SingleInstanceProcesses, ALaterStartHandsItsArgumentsOverAndExitsZero) {
    const QString id = _uniqueId();
    FirstProbe first(id);
    ASSERT_TRUE(first.waitForLine("first")) << first.output.constData();

    for (const QStringList &args : {QStringList{"/tmp/a.nc", "/tmp/b.nc"}, QStringList{}}) {
        QProcess second;
        second.start(SINGLE_INSTANCE_PROBE, QStringList{id} + args);
        ASSERT_TRUE(second.waitForFinished(15000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.readAllStandardOutput().trimmed().endsWith("handed"));
    }
    EXPECT_TRUE(first.waitForLine(R"(["/tmp/a.nc","/tmp/b.nc"])")) << first.output.constData();
    EXPECT_TRUE(first.waitForLine("[]")) << first.output.constData();
}

TEST(SingleInstanceProcesses, AGuardWithoutAnAnsweringServerLetsTheLaterStartRunAlone) {
    const QString id = _uniqueId();
    // The lock is held (by this test) but nobody listens: the later start
    // must not vanish.
    QLockFile lock(QDir::tempPath() + "/" + SingleInstance::serverName(id) + ".lock");
    ASSERT_TRUE(lock.tryLock(0));
    QProcess second;
    second.start(SINGLE_INSTANCE_PROBE, {id, "x.nc"});
    ASSERT_TRUE(second.waitForFinished(15000));
    // The last line: the warning before it is logged on the console.
    EXPECT_TRUE(second.readAllStandardOutput().trimmed().endsWith("alone"));
    EXPECT_EQ(second.exitCode(), 3);
}

TEST(SingleInstanceServer, DropsMalformedAndOversizedMessagesAndKeepsServing) {
    const QString id = _uniqueId();
    std::vector<QStringList> received;
    auto result = SingleInstance::ensureSingleInstance({}, id, [&](QStringList l) { received.push_back(l); });
    ASSERT_EQ(result.outcome, SingleInstance::Outcome::first);
    ASSERT_TRUE(result.guard->listening());

    auto send = [&](const QByteArray &wire) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverName(id));
        if (!socket.waitForConnected(15000)) return QByteArray("no connection");
        socket.write(wire);
        socket.flush();
        QByteArray answer;
        _waitUntil([&] {
            answer += socket.readAll();
            return !answer.isEmpty() || socket.state() == QLocalSocket::UnconnectedState;
        });
        return answer;
    };
    auto frame = [](const QByteArray &json) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(json.size()), out.data());
        return out + json;
    };

    EXPECT_EQ(send(frame("{\"open\":1}")), "0");
    EXPECT_EQ(send(frame("[\"a\", 3]")), "0");
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>(quint32(SingleInstance::maxMessageBytes + 1), huge.data());
    EXPECT_EQ(send(huge), "0");
    EXPECT_EQ(send(frame("[\"ok.nc\"]")), "1");
    ASSERT_TRUE(_waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), QStringList{"ok.nc"});
}

}  // namespace
