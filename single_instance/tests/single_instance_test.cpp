/*
 * Tests the guard from the pure functions outwards: first message encoding and socket names, then
 * whole processes, then the server inside this process, and on Unix the private folder and the
 * check of the peer's user. The process tests run a separate probe program, which prints its
 * outcome and the lists it received, and judge it by output and exit code. Tests that take a guard
 * use a fresh id, so they do not meet each other's lock or socket. Where a server runs in this
 * process, waiting must turn the event loop, or the server would not answer.
 */
#include "single_instance/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QUuid>
#include <QTemporaryDir>
#include <QtEndian>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {

using single_instance::SingleInstance;

// Twelve hex digits of a random UUID, so that parallel runs and files left by an earlier run do
// not collide.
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
    // Grows and is never cut, so waitForLine also finds a line that came during an earlier wait.
    // It compares whole lines: a half-received one matches only after the rest has been appended.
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
    // The prefix counts the UTF-8 bytes of the JSON, not characters and not itself: these
    // arguments make 40 bytes, ü taking two, so the wire holds 44.
    EXPECT_EQ(qFromBigEndian<quint32>(wire.constData()), quint32(wire.size() - 4));
    EXPECT_EQ(SingleInstance::decodeMessage(wire.mid(4)), args);
    EXPECT_EQ(SingleInstance::decodeMessage("[]"), QStringList{});

    // One wrong element rejects the whole list, as the cases with numbers and null show.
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
        // Blocking is fine here: the first instance answers from its own process and event loop.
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
    QLockFile lock(SingleInstance::lockPath(id).value_or(QString()));
    // The lock belongs to this live process, so the probe cannot take it over as stale. It then
    // retries the connection every 50 ms until its time-out and gives up.
    ASSERT_TRUE(lock.tryLock(0));
    QProcess second;
    second.start(SINGLE_INSTANCE_PROBE, {id, "x.nc"});
    ASSERT_TRUE(second.waitForFinished(15000));
    // The last line: the warning before it is logged on the console.
    EXPECT_TRUE(second.readAllStandardOutput().trimmed().endsWith("alone"));
    EXPECT_EQ(second.exitCode(), 3);
}

// A first instance that holds the guard but answers each hand-over as the
// case says: only its acknowledgement ends the later start; a refusal, no
// answer or a garbled one leave it to open its own window.
TEST(SingleInstanceProcesses, OnlyAnAcknowledgedHandOverEndsTheLaterStart) {
    const struct {
        const char *name;
        QByteArray answer;  // written after the whole message came
        bool closeAtOnce;   // hang up without reading
        const char *outcome;
        int exitCode;
    } cases[] = {
        {"acknowledged", "1", false, "handed", 0},
        {"refused", "0", false, "alone", 3},
        {"hung up without an answer", "", false, "alone", 3},
        {"garbled answer", "x", false, "alone", 3},
        {"hung up before reading", "", true, "alone", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = _uniqueId();
        QLockFile lock(SingleInstance::lockPath(id).value_or(QString()));
        ASSERT_TRUE(lock.tryLock(0));
        const QString path = SingleInstance::serverPath(id).value_or(QString());
        QLocalServer::removeServer(path);
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
        QByteArray received;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
            QLocalSocket *socket = server.nextPendingConnection();
            if (c.closeAtOnce) {
                socket->abort();
                return;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                received += socket->readAll();
                // The message may come in pieces. For ["/tmp/a.nc"] the prefix says 13, so nothing
                // is answered until 17 bytes are there.
                if (received.size() < 4 || received.size() < 4 + qsizetype(qFromBigEndian<quint32>(received.constData())))
                    return;
                if (!c.answer.isEmpty()) socket->write(c.answer);
                socket->flush();
                socket->disconnectFromServer();
            });
        });
        QProcess second;
        second.start(SINGLE_INSTANCE_PROBE, {id, "/tmp/a.nc"});
        // waitForFinished would block this thread, and with it the server above, whose signals
        // need the event loop to be delivered.
        ASSERT_TRUE(_waitUntil([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_TRUE(second.readAllStandardOutput().trimmed().endsWith(c.outcome));
        EXPECT_EQ(second.exitCode(), c.exitCode);
        // Refused or not, the message must have arrived whole; a server that hung up at once has
        // read none.
        if (!c.closeAtOnce) {
            EXPECT_EQ(SingleInstance::decodeMessage(received.mid(4)), QStringList{"/tmp/a.nc"});
        }
    }
}

TEST(SingleInstanceServer, DropsMalformedAndOversizedMessagesAndKeepsServing) {
    const QString id = _uniqueId();
    std::vector<QStringList> received;
    auto result = SingleInstance::ensureSingleInstance({}, id, [&](QStringList l) { received.push_back(l); });
    ASSERT_EQ(result.outcome, SingleInstance::Outcome::first);
    // Outcome::first alone does not prove this: _takeGuard also succeeds when listen fails.
    ASSERT_TRUE(result.guard->listening());

    auto send = [&](const QByteArray &wire) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverPath(id).value_or(QString()));
        if (!socket.waitForConnected(15000)) return QByteArray("no connection");
        socket.write(wire);
        socket.flush();
        QByteArray answer;
        // The guard's server lives in this thread, so the loop must turn for it to answer. A
        // connection closed without an answer ends the wait too and gives an empty result.
        _waitUntil([&] {
            answer += socket.readAll();
            return !answer.isEmpty() || socket.state() == QLocalSocket::UnconnectedState;
        });
        return answer;
    };
    // Built by hand because encodeMessage takes only string lists and could not produce the wrong
    // JSON sent below.
    auto frame = [](const QByteArray &json) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(json.size()), out.data());
        return out + json;
    };

    EXPECT_EQ(send(frame("{\"open\":1}")), "0");
    EXPECT_EQ(send(frame("[\"a\", 3]")), "0");
    // Only the prefix is sent, announcing 16384 bytes: the server refuses on the length alone,
    // without waiting for a body.
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>(quint32(SingleInstance::maxMessageBytes + 1), huge.data());
    EXPECT_EQ(send(huge), "0");
    EXPECT_EQ(send(frame("[\"ok.nc\"]")), "1");
    // The "1" is written before the callback runs, which happens in a later turn of the loop. The
    // count of one then shows that the refused messages never reached the callback.
    ASSERT_TRUE(_waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), QStringList{"ok.nc"});
}

#ifndef Q_OS_WIN

// Sets an environment variable for the scope of a test.
struct ScopedEnv {
    QByteArray name, old;
    // Tells an unset variable from an empty one; qgetenv returns an empty value for both.
    bool had;
    ScopedEnv(const char *n, const QByteArray &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, value);
    }
    ~ScopedEnv() {
        if (had) qputenv(name.constData(), old);
        else qunsetenv(name.constData());
    }
};

mode_t _mode(const QString &path) {
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so the result
    // can be compared with 0700 directly.
    return st.st_mode & 07777;
}

TEST(SingleInstanceGuard, LockAndSocketLiveInAFolderOnlyTheUserCanEnter) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString runtime = base.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    {
        // A private runtime folder is taken as it is.
        ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(SingleInstance::guardFolder(), runtime);
        const QString id = _uniqueId();
        auto result = SingleInstance::ensureSingleInstance({}, id, [](QStringList) {});
        ASSERT_EQ(result.outcome, SingleInstance::Outcome::first);
        EXPECT_EQ(SingleInstance::serverPath(id), runtime + "/" + SingleInstance::serverName(id));
        EXPECT_TRUE(QFileInfo::exists(*SingleInstance::serverPath(id)));
        EXPECT_TRUE(QFileInfo::exists(*SingleInstance::lockPath(id)));
    }
    // An open runtime folder, or none: a 0700 folder of our own in the
    // temporary folder (which may be shared).
    const QString shared = base.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    // QDir::tempPath() follows TMPDIR on Unix, so the fallback folder lands in this test's folder
    // rather than the real temporary one.
    ScopedEnv tmp("TMPDIR", QFile::encodeName(shared));
    const QString own = shared + "/veltra-" + QString::number(::getuid());
    // The first round makes the fallback folder; the second finds it there, where mkdir fails with
    // EEXIST and the folder is taken because it is still private.
    for (const QByteArray &value : {QFile::encodeName(shared), QByteArray()}) {
        ScopedEnv env("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(SingleInstance::guardFolder(), own);
        EXPECT_EQ(_mode(own), mode_t(0700));
    }
    // A folder of that name open to others (or not a folder) is refused, and
    // the start runs alone rather than hand over through it.
    ScopedEnv env("XDG_RUNTIME_DIR", QByteArray());
    ::chmod(QFile::encodeName(own).constData(), 0777);
    EXPECT_FALSE(SingleInstance::guardFolder().has_value());
    // With no folder there is neither a lock path nor a socket path, so both the guard and the
    // hand-over fail at once.
    const auto result = SingleInstance::ensureSingleInstance({"a.nc"}, _uniqueId(), [](QStringList) {});
    EXPECT_EQ(result.outcome, SingleInstance::Outcome::alone);
}

// A socket of another local user is never sent to. The stranger is a child
// process that drops to the user "nobody" and listens; it reports how many
// bytes it received. Needs the right to change user (the suites run as root).
TEST(SingleInstanceGuard, NothingIsSentToAServerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ::chmod(QFile::encodeName(base.path()).constData(), 0777);
    const QByteArray path = QFile::encodeName(base.path() + "/stranger");
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child gives up its group before its user, because without root it could no longer change
    // the group. Codes 2 and 3 mark a failed set-up.
    if (child == 0) {
        // Plain system calls only: the child of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed struct supplies the
        // terminator.
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
        ::chmod(path.constData(), 0777);
        char one = 'r';
        (void)::write(ready[1], &one, 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        long total = 0;
        char buf[256];
        // Ends when the other side closes: sendToServer aborts its socket after finding another
        // user's id, so the total stays 0.
        for (ssize_t n; (n = ::read(peer, buf, sizeof buf)) > 0;) total += n;
        (void)::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    char one = 0;
    ASSERT_EQ(::read(ready[0], &one, 1), 1) << "the stranger did not start listening";
    EXPECT_FALSE(SingleInstance::sendToServer(QFile::decodeName(path), {"/secret/a.nc"}, std::chrono::seconds(5)));
    // Starts at -1 so that 0 can only come from the child's report.
    long received = -1;
    ASSERT_EQ(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
    EXPECT_EQ(received, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

#endif

}  // namespace
