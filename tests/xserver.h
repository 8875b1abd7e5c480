#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An X server of the test's own (Xvfb), optionally with a window manager, so that the program
// runs as on a desktop without touching the user's display, settings or running copy.
class XServer {
public:
    enum class WindowManager { None, Openbox };

    // What an X tool run against the server did.
    struct Result {
        bool finished = false; // ended by itself before the timeout
        int exitCode = -1;     // -1 unless it ended normally
        QByteArray out;
        QByteArray err;

        bool ok() const { return finished && exitCode == 0; }
    };

    // Starts the server (and window manager) and waits until they are up; see error().
    explicit XServer(WindowManager windowManager, QSize screen = {1280, 1024});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty once everything is up, else what went wrong.
    const QString& error() const { return error_; }
    const QString& display() const { return display_; }
    QSize screen() const { return screen_; }

    // For the program under test: this display only, and private runtime, config and
    // temporary directories.
    QProcessEnvironment environment() const { return environment_; }

    // Runs an X tool against this server to its end, killing it after timeoutMs.
    Result run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

    // The programs among these that cannot be found on PATH.
    static QStringList missing(const QStringList& programs);

    // Makes the process started next die with the test, should the test be killed itself.
    static void endWithTest(QProcess& process);

private:
    bool startServer();
    bool startWindowManager();
    static void stop(QProcess& process);

    QSize screen_;
    QString error_;
    QString display_;
    QTemporaryDir runtime_;
    QTemporaryDir config_;
    QTemporaryDir tmp_;
    QProcessEnvironment environment_;
    QProcessEnvironment toolEnvironment_;
    QProcess server_;
    QProcess windowManager_;
};
