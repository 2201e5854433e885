#include "single_instance/src/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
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

#ifdef Q_OS_WIN
#include <windows.h>
#else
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

}  // namespace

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
    const QString name = serverName(_id);
    _lock = std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock"));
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
    auto buffer = std::make_shared<QByteArray>();
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        spdlog::warn("[SingleInstance] a client sent no complete message in time; dropped");
        socket->abort();
    });
    timeout->start(connectionTimeoutMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
        socket.connectToServer(serverName(instanceId));
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
        if (deadline.hasExpired()) return false;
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
