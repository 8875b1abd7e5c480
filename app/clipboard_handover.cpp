// SPDX-License-Identifier: MIT
#include "clipboard_handover.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#if defined(__linux__) || defined(__FreeBSD__)
#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "x11_selection.h"

#endif

namespace tavrel {

#if defined(__linux__) || defined(__FreeBSD__)

namespace {

// How long the keeper may take to read the text and own the selection.
constexpr int KeeperReadyMs = 5000;
// How long the program goes on answering once the keeper owns the selection.
constexpr int DrainMs = 50;

// Whether a clipboard manager runs, which takes the text over at exit by itself. Under
// XWayland, in a Wayland session, the compositor's X window manager owns CLIPBOARD_MANAGER
// to pass the clipboard between X and Wayland clients, and keeps nothing for X clients once
// the program has gone (weston's keeps it for Wayland clients alone, sway's not at all), so
// there the keeper serves the text all the same.
bool ManagerRuns(xcb_connection_t* connection) {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    const XcbCalls* xcb = Xcb();
    return xcb != nullptr && SelectionOwned(*xcb, connection, "CLIPBOARD_MANAGER");
}

// Installed under libexec, and placed the same way in the build tree.
QString KeeperPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" TAVREL_KEEPER_PATH));
}

// Starts the keeper on one end of a socket pair: the text goes in, "ok" comes back.
// Standard output and error are /dev/null, and no other descriptor of ours goes with it,
// the guard's least of all.
int StartKeeper(const QByteArray& path) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__)
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    char* arguments[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    // It starts with no signal blocked or ignored, whatever the program's threads set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int failed =
        posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = send(fd, bytes.constData() + sent,
                                  static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += done;
    }
    return shutdown(fd, SHUT_WR) == 0;
}

// Until the keeper owns the selection the program does, and X tells a requestor nothing
// when an owner stops listening: a paste asked of the program meanwhile would wait for good.
// So the program answers requests while it waits, and those the server sent it before the
// keeper took over once the keeper has.
bool ReportsReadyServing(int fd) {
    QDeadlineTimer deadline(KeeperReadyMs);
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        pollfd wait{fd, POLLIN, 0};
        ready = poll(&wait, 1, 5) == 1;
    }
    char answer[3] = {};
    ready = ready && recv(fd, answer, sizeof answer, 0) == 3 && QByteArray(answer, 3) == "ok\n";
    // A round trip brings in what came before the keeper's ownership. Qt's reader thread
    // hands it on in its own time, so the program goes on answering a little while.
    QGuiApplication::sync();
    const QDeadlineTimer drained(DrainMs);
    while (!drained.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        poll(nullptr, 0, 2);
    }
    return ready;
}

} // namespace

void HandOverClipboard() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (x11 == nullptr || !clipboard->ownsClipboard() || ManagerRuns(x11->connection())) {
        return;
    }
    const QByteArray text = clipboard->text().toUtf8();
    if (text.isEmpty()) {
        return;
    }
    const int fd = StartKeeper(QFile::encodeName(KeeperPath()));
    if (fd < 0) {
        return;
    }
    // Ready or not, the program ends; without the keeper the text goes as it always did.
    if (SendAll(fd, text)) {
        ReportsReadyServing(fd);
    }
    close(fd);
}

#else

void HandOverClipboard() {}

#endif

} // namespace tavrel
