#pragma once

// SingleInstance: one running instance per signed-in user.
//
// The first process takes a lock file named after the instance id and the
// user, and listens on a local socket (a named pipe on Windows) that only the
// same user may open (QLocalServer::UserAccessOption). On Unix both live in
// a folder only the user can enter (guardFolder), and each side checks that
// the process at the other end runs as the same user before anything is
// read or sent: another local user can neither take the hand-over nor feed
// one. A later process finds the lock taken, connects, sends its arguments
// as one JSON array of strings in UTF-8 and waits for the first instance's
// acknowledgement; only then does it count as handed over. Whatever goes wrong on that road (no server
// answering, a busy or vanished first instance) lets the later process start
// as an independent instance rather than vanish.
//
// Wire format of one connection: a 4-byte big-endian length, then that many
// bytes of JSON (at most maxMessageBytes); the server answers one byte,
// '1' for accepted, '0' for refused. Anything else is logged and dropped.
//
// Threading: all of it on the UI thread's event loop; the server never
// blocks it (reads are driven by readyRead, with a time-out per connection).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace single_instance {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 16383;

    enum class Outcome {
        first,       // this process holds the guard and receives hand-overs
        handedOver,  // the first instance took the arguments; end this process
        alone,       // no guard and no hand-over: run as an independent instance
    };

    struct Options {
        // Brings the first instance's window to the front (restored when
        // minimised); called before each hand-over runs. May be empty.
        std::function<void()> activateWindow;
        // How long a later instance waits for the first one's answer.
        std::chrono::milliseconds answerTimeout{3000};
    };

    // Holds the guard while alive; `callback` receives each later instance's
    // arguments on the event loop, in arrival order.
    SingleInstance(QString instanceId, std::function<void(QStringList)> callback, Options options);
    ~SingleInstance() override;

    // Takes the guard or hands `args` over (see the header comment). The
    // returned object is non-null only for Outcome::first and must be kept
    // alive for the whole run.
    struct Result {
        Outcome outcome = Outcome::alone;
        std::unique_ptr<SingleInstance> guard;
    };
    static Result ensureSingleInstance(const QStringList &args, const QString &instanceId,
                                       std::function<void(QStringList)> callback, Options options);
    static Result ensureSingleInstance(const QStringList &args, const QString &instanceId,
                                       std::function<void(QStringList)> callback) {
        return ensureSingleInstance(args, instanceId, std::move(callback), Options{});
    }

    // The socket name of an id for the current user: the id, a dash and a
    // digest of the user's name, so that two users never share a guard.
    static QString serverName(const QString &instanceId);
    // The message of a later instance: length prefix and JSON array.
    static QByteArray encodeMessage(const QStringList &args);
    // The arguments in a JSON array of strings; none for anything else.
    static std::optional<QStringList> decodeMessage(const QByteArray &json);
    // Sends `args` to the first instance; true once it has acknowledged.
    static bool sendToFirstInstance(const QString &instanceId, const QStringList &args,
                                    std::chrono::milliseconds timeout);
    // The same to the server at `server` (a socket path, a pipe name). False,
    // with a warning logged and nothing sent, when its process belongs to
    // another user.
    static bool sendToServer(const QString &server, const QStringList &args, std::chrono::milliseconds timeout);

    // Where the lock and the socket live: on Unix the runtime folder
    // (XDG_RUNTIME_DIR) when it is this user's private folder, else a
    // folder "veltra-<uid>" of mode 0700 in the temporary folder, made when
    // missing; none when no such folder can be had (a foreign or open
    // folder of that name), and then the program runs alone.
    static std::optional<QString> guardFolder();
    static std::optional<QString> lockPath(const QString &instanceId);
    // The socket's full path on Unix; the pipe name on Windows.
    static std::optional<QString> serverPath(const QString &instanceId);

    bool listening() const;

private:
    bool _takeGuard();
    void _onConnection();
    void _serve(QLocalSocket *socket);

    QString _id;
    std::function<void(QStringList)> _callback;
    Options _options;
    std::unique_ptr<QLockFile> _lock;
    QPointer<QLocalServer> _server;
};

}  // namespace single_instance
