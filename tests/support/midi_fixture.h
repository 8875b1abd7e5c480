// SPDX-License-Identifier: MIT
#pragma once

// What the midi tests start: a JACK server of the test's own on the dummy back end, and the
// fake MIDI device (tests/tools/fake_midi_device.cpp) on it or on a pty. Each stops what it
// started when it is destroyed, however the test ended, so that no process outlives it.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether jackd is installed; if not, why the tests skip.
    static bool Available();
    static QString Unavailable();

    // Runs jackd -d dummy under a name of its own and waits until a client can connect;
    // false with Error() when it cannot.
    bool Start(int period = 64, int rate = 48000);
    const QString& Error() const { return error_; }

    const QString& Name() const { return name_; }
    int Period() const { return period_; }
    int Rate() const { return rate_; }
    // The system's environment with this server as the default, which no client may start.
    QProcessEnvironment Environment() const;
    QStringList EnvironmentList() const { return Environment().toStringList(); }
    // What jackd wrote.
    QByteArray Output() const;

    // SIGKILL, to make the server vanish under its clients.
    void Kill();
    // SIGTERM to its process group, SIGKILL after 2 s. A server that had to be killed is
    // started and stopped once more under its name, which gives JACK's slot for it back.
    void Stop();

private:
    // Starts jackd under this name, writing to log, and waits until a client can connect.
    static bool Launch(QProcess& process, const QString& name, int period, int rate,
                       const QString& log, QString& error);
    // SIGTERM to its group, SIGKILL after 2 s; true when it ended by itself.
    static bool End(QProcess& process);
    // Frees the server slots that dead servers keep; how many.
    int ReclaimSlots();

    QTemporaryDir folder_;
    QProcess process_;
    QString name_;
    QString error_;
    int period_ = 0;
    int rate_ = 0;
    bool killed_ = false;
};

class FakeDevice {
public:
    // A line of its log: a message received (with the bytes its buffer lost) or sent.
    struct Event {
        bool received = false;
        qint64 time = 0; // JACK frames or CLOCK_MONOTONIC ns, as Clock() says
        int length = 0;
        int lost = 0;
        QByteArray first; // up to 8 bytes, of a message received
    };

    FakeDevice();
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // Runs fake_midi_device with these arguments, and --log and --record into its own
    // folder, and waits for its ready line; false with Error() when it does not come.
    bool Start(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    const QString& Error() const { return error_; }

    // A path in the device's own folder, for a --pty link or a file to --send.
    QString Path(const QString& name) const;
    // From the ready line: the pty's slave, or JACK's rate and period.
    const QString& SlavePath() const { return slave_; }
    int Rate() const { return rate_; }
    int Period() const { return period_; }

    // The log so far, and its clock line ("jack 48000", "ns").
    QList<Event> Log() const;
    QString Clock() const;
    // Waits until the log satisfies done; false after timeoutMs.
    bool WaitForLog(const std::function<bool(const QList<Event>&)>& done, int timeoutMs = 10000);
    // Every message received so far, as it reached the port.
    QByteArray Recorded() const;
    QByteArray StandardError() const;

    void Signal(int signal);
    // SIGTERM, and waits; true when it then exited with status 0.
    bool Stop();
    // SIGKILL, to make the device vanish.
    void Kill();

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString error_;
    QString slave_;
    int rate_ = 0;
    int period_ = 0;
};
