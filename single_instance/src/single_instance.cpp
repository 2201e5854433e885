#include "single_instance/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <spdlog/spdlog.h>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <unistd.h>
#endif

namespace single_instance {

namespace {

constexpr int connectionTimeoutMs = 5000;

QString _userKey() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_WIN
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    user += QStringLiteral("@") + QString::number(session);
#else
    user += QStringLiteral("#") + QString::number(getuid());
#endif
    return user;
}

#ifndef Q_OS_WIN
// A folder that only this user may enter: a real directory (no link), ours,
// with no rights for group or others.
bool _isPrivateFolder(const QByteArray &path) {
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> _peerUid(qintptr descriptor) {
    if (descriptor < 0) return std::nullopt;
#if defined(SO_PEERCRED)
    struct ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
    return cred.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(descriptor), &uid, &gid) != 0) return std::nullopt;
    return uid;
#endif
}
#endif

// Whether the process at the other end runs as this user. On Windows the
// pipe's own access rights (UserAccessOption) keep other users out.
bool _peerIsThisUser(const QLocalSocket &socket) {
#ifdef Q_OS_WIN
    Q_UNUSED(socket);
    return true;
#else
    const std::optional<uid_t> uid = _peerUid(socket.socketDescriptor());
    return uid && *uid == ::getuid();
#endif
}

}  // namespace

std::optional<QString> SingleInstance::guardFolder() {
#ifdef Q_OS_WIN
    // The temporary folder is the user's own on Windows, and the pipe lives
    // in the pipe namespace with the user's rights.
    return QDir::tempPath();
#else
    // A shared temporary folder would let another user take the lock or put
    // a socket of theirs under our name: only a private folder will do.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && _isPrivateFolder(runtime)) return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/veltra-") + QString::number(::getuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        spdlog::warn("[SingleInstance] cannot create the folder {}: {}", own.constData(), std::strerror(errno));
        return std::nullopt;
    }
    if (!_isPrivateFolder(own)) {
        spdlog::warn("[SingleInstance] the folder {} is not this user's private folder", own.constData());
        return std::nullopt;
    }
    return QFile::decodeName(own);
#endif
}

std::optional<QString> SingleInstance::lockPath(const QString &instanceId) {
    const auto folder = guardFolder();
    if (!folder) return std::nullopt;
    return *folder + QLatin1Char('/') + serverName(instanceId) + QStringLiteral(".lock");
}

std::optional<QString> SingleInstance::serverPath(const QString &instanceId) {
#ifdef Q_OS_WIN
    return serverName(instanceId);
#else
    const auto folder = guardFolder();
    if (!folder) return std::nullopt;
    return *folder + QLatin1Char('/') + serverName(instanceId);
#endif
}

QString SingleInstance::serverName(const QString &instanceId) {
    const QByteArray digest = QCryptographicHash::hash(_userKey().toUtf8(), QCryptographicHash::Sha256).toHex();
    return instanceId + QLatin1Char('-') + QString::fromLatin1(digest.left(16));
}

QByteArray SingleInstance::encodeMessage(const QStringList &args) {
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact);
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(json.size()), out.data());
    return out + json;
}

std::optional<QStringList> SingleInstance::decodeMessage(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList out;
    for (const auto &v : doc.array()) {
        if (!v.isString()) return std::nullopt;
        out << v.toString();
    }
    return out;
}

SingleInstance::SingleInstance(QString instanceId, std::function<void(QStringList)> callback, Options options)
    : _id(std::move(instanceId)), _callback(std::move(callback)), _options(std::move(options)) {}

SingleInstance::~SingleInstance() {
    if (_server) _server->close();
}

bool SingleInstance::listening() const { return _server && _server->isListening(); }

bool SingleInstance::_takeGuard() {
    const std::optional<QString> lock = lockPath(_id);
    const std::optional<QString> server = serverPath(_id);
    if (!lock || !server) return false;
    const QString &name = *server;
    _lock = std::make_unique<QLockFile>(*lock);
    // A lock left by a crashed instance is taken over (QLockFile checks that
    // its process is gone), so a crash never blocks the next start.
    if (!_lock->tryLock(0)) {
        _lock.reset();
        return false;
    }
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket of that name is a leftover of a crash.
    QLocalServer::removeServer(name);
    if (!_server->listen(name)) {
        spdlog::error("[SingleInstance] failed to listen on {}: {}", name.toStdString(),
                      _server->errorString().toStdString());
        return true;  // the guard is held; we only receive no hand-overs
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_onConnection);
    return true;
}

void SingleInstance::_onConnection() {
    while (QLocalSocket *socket = _server->nextPendingConnection()) _serve(socket);
}

void SingleInstance::_serve(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!_peerIsThisUser(*socket)) {
        spdlog::warn("[SingleInstance] a process of another user connected; dropped");
        socket->abort();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        spdlog::warn("[SingleInstance] a client sent no complete message in time; dropped");
        socket->abort();
    });
    timeout->start(connectionTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, timeout] {
        buffer->append(socket->readAll());
        if (buffer->size() < 4) return;
        const quint32 length = qFromBigEndian<quint32>(buffer->constData());
        if (length > quint32(maxMessageBytes)) {
            spdlog::error("[SingleInstance]: ERROR: message of {} bytes is over the limit; dropped", length);
            timeout->stop();
            socket->write("0");
            socket->disconnectFromServer();
            return;
        }
        if (buffer->size() < qsizetype(4 + length)) return;
        timeout->stop();
        const QByteArray json = buffer->mid(4, length);
        buffer->clear();
        const auto args = decodeMessage(json);
        if (!args) {
            spdlog::error("[SingleInstance]: ERROR: message is not a JSON array of strings; dropped");
            socket->write("0");
            socket->disconnectFromServer();
            return;
        }
        socket->write("1");
        socket->flush();
        socket->disconnectFromServer();
        // The hand-over runs after this slot returns: it may open dialogs and
        // await, and a failure in it must not reach the socket's signal.
        QTimer::singleShot(0, this, [this, list = *args] {
            try {
                if (_options.activateWindow) _options.activateWindow();
                if (_callback) _callback(list);
            } catch (const std::exception &e) {
                spdlog::error("[SingleInstance]: ERROR: hand-over failed: {}", e.what());
            } catch (...) {
                spdlog::error("[SingleInstance]: ERROR: hand-over failed");
            }
        });
    });
}

bool SingleInstance::sendToFirstInstance(const QString &instanceId, const QStringList &args,
                                         std::chrono::milliseconds timeout) {
    const std::optional<QString> server = serverPath(instanceId);
    return server && sendToServer(*server, args, timeout);
}

bool SingleInstance::sendToServer(const QString &server, const QStringList &args, std::chrono::milliseconds timeout) {
    const QByteArray message = encodeMessage(args);
    if (message.size() - 4 > maxMessageBytes) {
        spdlog::warn("[SingleInstance] the command line is too long to hand over");
        return false;
    }
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The first instance may still be starting up between taking the lock
    // and listening: retry the connection until the deadline.
    while (true) {
        socket.connectToServer(server);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
        if (deadline.hasExpired()) return false;
    }
    // Whatever listens there must be this user's own instance: the paths
    // (and what they tell) go to nobody else.
    if (!_peerIsThisUser(socket)) {
        spdlog::warn("[SingleInstance] the instance socket {} belongs to another user; nothing sent, starting "
                     "an own window",
                     server.toStdString());
        socket.abort();
        return false;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
    QByteArray answer;
    while (answer.isEmpty() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        answer += socket.readAll();
    }
    if (answer.isEmpty() && socket.bytesAvailable() > 0) answer = socket.readAll();
    socket.abort();
    return answer.startsWith('1');
}

SingleInstance::Result SingleInstance::ensureSingleInstance(const QStringList &args, const QString &instanceId,
                                                            std::function<void(QStringList)> callback,
                                                            Options options) {
    const auto answerTimeout = options.answerTimeout;
    auto guard = std::make_unique<SingleInstance>(instanceId, std::move(callback), std::move(options));
    if (guard->_takeGuard()) return {Outcome::first, std::move(guard)};
    if (sendToFirstInstance(instanceId, args, answerTimeout)) return {Outcome::handedOver, nullptr};
    spdlog::warn("[SingleInstance] the running instance did not answer; starting an independent one");
    return {Outcome::alone, nullptr};
}

}  // namespace single_instance
