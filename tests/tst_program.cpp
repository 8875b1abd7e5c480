// SPDX-License-Identifier: MIT
// The built program as a user runs it: on an X server of the test's own, under a window
// manager, driven by synthetic keyboard and mouse input.
#include "xserver.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The three paths come in as macros that the build must define as string literals, since
// QStringLiteral does not take a run-time string. The tests start these exact files and never
// search PATH for them.
const QString Program = QStringLiteral(TAVREL_EXECUTABLE);
const QString Keeper = QStringLiteral(TAVREL_KEEPER_EXECUTABLE);
const QString ClipboardManager = QStringLiteral(CLIPBOARD_MANAGER_EXECUTABLE);
// The window searches put this between ^ and $ as a regular expression. It has to be the whole
// title, and a character with a special meaning in an expression would change what matches.
const QString Title = QStringLiteral("Tavrelデータコンバート");
// Generous: the sanitized build starts a good deal slower.
constexpr int StartTimeoutMs = 10000;
// A copy that finds another running must give way at once.
constexpr int GiveWayMs = 1000;
// In unscaled pixels. windowHasFixedSize multiplies it by the scale factor, while the drag in
// windowResistsResizing counts back from its lower right corner.
constexpr QSize ClientSize(295, 88);
// Centres of buttons, in client coordinates.
constexpr QPoint CopyButtonCentre(256, 40);
constexpr QPoint EndButtonCentre(256, 64);
constexpr QPoint NibbleBoxCentre(240, 8);
constexpr QPoint DecimalToHexCentre(24, 72);
// Like the centres above, this holds at scale factor 1 only, because the point goes to xdotool as
// plain window pixels. A change to the window's layout has to be followed here by hand.
constexpr QPoint FirstFieldCentre(108, 10);
constexpr QPoint DecimalFieldCentre(140, 34);

// How the first copy is brought down. Kill leaves it no chance to tidy up, so the guard has to go
// with the process itself.
enum class Ending { EndButton, WindowManagerClose, Kill };
enum class Outputs { Open, Closed };
// How the places where the guard may be are spoiled.
enum class GuardSetup {
    // The places stay as UserPlaces made them.
    PrivateRuntime,
    // The runtime directory is removed before the start.
    NoRuntime,
    // Mode 0750: the group may list and enter but not write, and the lock is still expected
    // elsewhere.
    RuntimeOpenToGroup,
    // The directory is handed to uid 65534, so it exists but belongs to someone other than the
    // user under test.
    RuntimeOfAnotherUser,
    // A fifo stands where the directory should be. A plain open of a fifo can block until someone
    // opens the other end, so a start without checks could hang here rather than fail.
    RuntimeIsAnotherUsersFifo,
    // Only TMPDIR and XDG_RUNTIME_DIR point at foreign folders. The places themselves stay good,
    // so the lock is still expected in the runtime directory.
    OldPlacesOfAnotherUser,
    // The runtime directory is removed and the folder for the home lock gets mode 0777, which
    // leaves no acceptable place at all.
    HomeFolderOpenToAll,
};
// Where the lock file must be after a start. Nowhere also changes what is expected of a second
// copy: it shows its window instead of giving way.
enum class LockPlace { Runtime, Home, Nowhere };
// What a later start's environment says differently.
enum class Variation { NoRuntimeVariable, OtherTmpdir, OtherRuntimeVariable, OtherHome };
enum class Attempt { WindowSize, TitleBarDoubleClick, AltRightDrag };

// Takes the process by non-const reference because reading standard error empties it. A second
// call for the same process reports only what has arrived since.
QString Described(QProcess& program) {
    return QStringLiteral("exit status %1, code %2, stderr: %3")
        .arg(program.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal")
                                                          : QStringLiteral("crash"))
        .arg(program.exitCode())
        .arg(QString::fromLocal8Bit(program.readAllStandardError()));
}

// Whether the program has ended, waiting up to timeoutMs for it.
bool Ended(QProcess& program, int timeoutMs) {
    // The state is looked at first because waitForFinished returns false for a process that is not
    // running, which would read as "has not ended". With a timeout of 0 this is a mere poll.
    return program.state() == QProcess::NotRunning || program.waitForFinished(timeoutMs);
}

// The client area on the screen, from xwininfo.
std::optional<QRect> ClientRect(const XServer& x, const QString& window) {
    const XServer::Result info = x.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    // xwininfo fails when the window has gone, for instance because the program ended in between.
    // Callers get no rectangle rather than an empty one.
    if (!info.Ok()) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(info.out);
    // Finds the number after "label:" in the output. The match is case-sensitive, so "Width" does
    // not pick up the line for the border width, and the sign is allowed because a window may lie
    // partly off the screen.
    auto field = [&text](const char* label) -> std::optional<int> {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(text);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toInt();
    };
    const auto left = field("Absolute upper-left X");
    const auto top = field("Absolute upper-left Y");
    const auto width = field("Width");
    const auto height = field("Height");
    // All four or nothing, so that a change in the tool's output cannot pass as a window at 0,0.
    if (!left || !top || !width || !height) {
        return std::nullopt;
    }
    return QRect(*left, *top, *width, *height);
}

// The frame's left, right, top and bottom widths; none without a window manager.
QMargins FrameExtents(const XServer& x, const QString& window) {
    const QStringList values = x.PropertyValues(window, QStringLiteral("_NET_FRAME_EXTENTS"));
    // Without a property of exactly four numbers the margins are null, and windowIsCentred uses
    // that to tell that no window manager framed the window.
    if (values.size() != 4) {
        return {};
    }
    // The property lists left, right, top, bottom, but QMargins takes left, top, right, bottom,
    // hence the swapped middle indices. Values 1, 2, 20, 5 become a left margin of 1, top 20,
    // right 2 and bottom 5.
    return {values[0].toInt(), values[2].toInt(), values[1].toInt(), values[3].toInt()};
}

// The clipboard's text, in the form `target` names when given.
QByteArray Clipboard(const XServer& x, const QString& target = {}) {
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-selection"),
                          QStringLiteral("clipboard")};
    if (!target.isEmpty()) {
        arguments << QStringLiteral("-t") << target;
    }
    // Whether xclip succeeded is not reported. A failed run gives back what it printed, so callers
    // see a text that differs from the expected one, and those that poll simply ask again.
    return x.Run(QStringLiteral("xclip"), arguments, 5000).out;
}

// Why a lock file or its directory could be used by someone else; empty if it cannot.
QString PrivacyFault(const QString& lockPath) {
    struct stat file {};
    // lstat looks at the name itself. A symbolic link in the lock's place is therefore reported as
    // not being a regular file, even if it leads to a good one.
    if (lstat(QFile::encodeName(lockPath).constData(), &file) != 0) {
        return QStringLiteral("no lock file at ") + lockPath;
    }
    // The mask 07177 leaves only read and write for the owner. Mode 0600 gives 0 and passes; 0644
    // leaves 044 and is reported, as is any execute, set-id or sticky bit.
    if (!S_ISREG(file.st_mode) || file.st_uid != geteuid() || (file.st_mode & 07177) != 0) {
        return QStringLiteral("lock file %1: mode %2, owner %3")
            .arg(lockPath)
            .arg(file.st_mode, 0, 8)
            .arg(file.st_uid);
    }
    // The file's own mode is not enough: whoever can write to the directory can remove the lock
    // and put another file under its name.
    const QString dirPath = QFileInfo(lockPath).path();
    struct stat dir {};
    // The owner may have all rights here, as a directory needs the execute bit to be entered. Mode
    // 0700 passes, while 0750 leaves 050 and is reported.
    if (lstat(QFile::encodeName(dirPath).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        dir.st_uid != geteuid() || (dir.st_mode & 077) != 0) {
        return QStringLiteral("lock directory %1: mode %2, owner %3")
            .arg(dirPath)
            .arg(dir.st_mode, 0, 8)
            .arg(dir.st_uid);
    }
    return {};
}

// The program's main window once it shows and has settled in its place; empty, and why,
// if that does not happen.
QString WaitForWindow(const XServer& x, QProcess& program, QString& why) {
    // This wait has its own time limit and the deadline below starts after it, so the two together
    // can take up to twice StartTimeoutMs.
    if (!program.waitForStarted(StartTimeoutMs)) {
        why = QStringLiteral("the program did not start: ") + program.errorString();
        return {};
    }
    const QString pid = QString::number(program.processId());
    const QDeadlineTimer deadline(StartTimeoutMs);
    QString window;
    std::optional<QRect> last;
    while (!deadline.hasExpired()) {
        // Checked on each pass so that a program that gives way or crashes is reported at once
        // with its output, not as a window that never came.
        if (program.state() != QProcess::Running) {
            why = QStringLiteral("the program ended: ") + Described(program);
            return {};
        }
        // The search runs only until it finds something. From then on the same window is followed,
        // so the geometry readings compared below belong together.
        if (window.isEmpty()) {
            // With --all a window must meet all the conditions. Without it xdotool accepts a match
            // of any one, and the window of another copy with the same title would do.
            const QStringList found =
                XServer::Lines(x.Run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--all"),
                                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                                      QStringLiteral("--name"), QStringLiteral("^%1$").arg(Title)})
                                   .out);
            if (!found.isEmpty()) {
                window = found.first();
            }
        }
        if (!window.isEmpty()) {
            // The window moves to the centre once its frame is known; wait for that.
            const std::optional<QRect> now = ClientRect(x, window);
            // Settled means two equal readings in a row, with the pause below between them. On the
            // first reading "last" is still empty, so one reading is never enough, and a failed
            // one starts the comparison afresh.
            if (now && now == last) {
                return window;
            }
            last = now;
        }
        // Serves as the pause between passes and also lets QProcess notice the program's end and
        // take in its output, since no event loop runs in this function.
        program.waitForFinished(100);
    }
    // An empty window in the message means that none was found. With a window but "-" for its
    // place, the last attempt to read its geometry failed.
    why = QStringLiteral("no settled window titled %1 within %2 ms (window \"%3\", last at %4)")
              .arg(Title)
              .arg(StartTimeoutMs)
              .arg(window, last ? QDebug::toString(*last) : QStringLiteral("-")) +
          QStringLiteral(", stderr: ") + QString::fromLocal8Bit(program.readAllStandardError());
    return {};
}

QString ReadLink(const QString& path) {
    char target[4096];
    // readlink adds no terminating zero, so the length it returns is what bounds the name. Failure
    // gives an empty string, as for a process that has just ended or one whose links may not be
    // read.
    const ssize_t length = readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target, length));
}

// The keepers that serve the clipboard of `display`.
QList<qint64> KeeperPids(const QString& display) {
    // The exe link in /proc names the file with symbolic links resolved, so the configured path
    // has to be resolved as well before the two can be compared.
    const QString keeper = QFileInfo(Keeper).canonicalFilePath();
    // Compared with whole entries of the environment, so ":9" does not match a keeper that serves
    // ":99".
    const QByteArray entry = "DISPLAY=" + QFile::encodeName(display);
    QList<qint64> pids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        // Skips the entries of /proc that are not processes. A process that ends during the walk
        // has no readable link any more and drops out here too.
        if (!isNumber || ReadLink(QStringLiteral("/proc/%1/exe").arg(pid)) != keeper) {
            continue;
        }
        // This file holds the environment the process was started with, its entries separated by
        // zero bytes. A keeper is thus counted for the display it was given at its start.
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) &&
            environment.readAll().split('\0').contains(entry)) {
            pids << pid;
        }
    }
    return pids;
}

// chmod sets the mode exactly, whereas the mode of a new directory is cut down by the umask. The
// tests therefore create first and then call this.
bool SetMode(const QString& path, mode_t mode) {
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// The enums that serve as columns of test data must be known to Qt's meta-type system. The macro
// has to stand at global scope, so these lines come after the unnamed namespace and not beside the
// enums.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(GuardSetup)
Q_DECLARE_METATYPE(LockPlace)
Q_DECLARE_METATYPE(Variation)
Q_DECLARE_METATYPE(Attempt)

// Tests that drive the X server skip only when its tools are not installed.
#define REQUIRE_X()                                                                                \
    do {                                                                                           \
        if (!x_) {                                                                                 \
            QSKIP(qPrintable(noX_));                                                               \
        }                                                                                          \
    } while (false)

// Tests that change the places where the guard is need them to be private to the test.
#define REQUIRE_PRIVATE_PLACES()                                                                   \
    do {                                                                                           \
        if (!places_->Isolated()) {                                                                \
            QSKIP(qPrintable(QStringLiteral("the guard's places cannot be made private: ") +       \
                             UserPlaces::WhyNotIsolated()));                                       \
        }                                                                                          \
    } while (false)

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the tests and cleanupTestCase once after them. init and
    // cleanup run around each test, and for a test with data around each of its rows, also when
    // the row fails or skips.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void secondStartGivesWayQuietly();
    // QtTest pairs a test with its rows by name alone: the slot called like the test with _data
    // added. Renaming one of the two without the other leaves the test without its data.
    void endingReleasesTheGuard_data();
    void endingReleasesTheGuard();
    void simultaneousStartsLeaveOne();
    void guardPlace_data();
    void guardPlace();
    void environmentDoesNotMoveTheGuard_data();
    void environmentDoesNotMoveTheGuard();

    void windowHasFixedSize_data();
    void windowHasFixedSize();
    void windowResistsResizing_data();
    void windowResistsResizing();
    void windowStaysOnTop();
    void windowIsCentred_data();
    void windowIsCentred();

    void convertsAndCopiesAsTyped();
    void copiedTextOutlivesTheProgram_data();
    void copiedTextOutlivesTheProgram();
    void clipboardManagerTakesTheText();
    void keeperEndsWithTheXServer();
    void closedOutputsStayOffLimits();
    void startLoadsNoImagePlugins();
    void refusesToRunWithoutDisplay_data();
    void refusesToRunWithoutDisplay();
    void choosesADisplayThatAnswers_data();
    void choosesADisplayThatAnswers();

private:
    // The process belongs to programs_, so the reference stays good until cleanup, even when later
    // starts make the vector grow, because the vector holds pointers.
    QProcess& Start(const QProcessEnvironment& environment, Outputs outputs = Outputs::Open);
    // Clicks at a point of the window's client area; types keys into the window.
    static void Click(const XServer& x, const QString& window, QPoint point);
    // A failed check inside these two helpers marks the test as failed but returns only from the
    // helper, so the calling test goes on to its next line.
    static void Type(const XServer& x, const QString& window, const QStringList& keys);

    // One server shared by most tests. It stays null when its tools are not installed, and
    // REQUIRE_X then skips with the text in noX_.
    std::unique_ptr<XServer> x_;
    QString noX_;
    // The guard's places for the programs of one test.
    std::unique_ptr<UserPlaces> places_;
    // Pointers rather than processes, because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> programs_;
    // A server of one test's own, kept until its programs have been stopped.
    std::unique_ptr<XServer> bare_;
};

void TestProgram::initTestCase() {
    // A failure in this slot keeps all the tests from running, which is right when there is no
    // program to test. Missing tools only lead to skips.
    QVERIFY2(QFileInfo(Program).isExecutable(), qPrintable(Program));
    // xclip is not in the list, because only the clipboard tests need it and they look for it
    // themselves.
    const QStringList absent = XServer::Missing({QStringLiteral("Xvfb"), QStringLiteral("openbox"),
                                                 QStringLiteral("xdotool"), QStringLiteral("xprop"),
                                                 QStringLiteral("xwininfo")});
    if (!absent.isEmpty()) {
        noX_ = QStringLiteral("not installed: %1 (scripts/setup.sh test installs them)")
                   .arg(absent.join(QStringLiteral(", ")));
        // x_ stays null here, and the tests that need no X server, such as
        // refusesToRunWithoutDisplay, still run.
        return;
    }
    x_ = std::make_unique<XServer>(XServer::WindowManager::Openbox);
    QVERIFY2(x_->Error().isEmpty(), qPrintable(x_->Error()));
    // Only a warning: most tests work on the real places too, and those that would alter them skip
    // by REQUIRE_PRIVATE_PLACES.
    if (!UserPlaces::WhyNotIsolated().isEmpty()) {
        qWarning("the guard's places are the real ones: %s",
                 qPrintable(UserPlaces::WhyNotIsolated()));
    }
}

void TestProgram::init() {
    // Fresh places for each row, so that a directory one row removed or opened up does not reach
    // the next.
    places_ = std::make_unique<UserPlaces>();
    QVERIFY2(places_->Error().isEmpty(), qPrintable(places_->Error()));
    // On the real places a copy the user runs would answer for the program under test.
    if (!places_->Isolated()) {
        for (const QString& lock : {places_->RuntimeLock(), places_->HomeLock()}) {
            // Read access is enough for flock. Without O_CREAT the probe leaves no lock file
            // behind, and a missing file simply counts as not held.
            const int fd = open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
            // LOCK_NB makes the call fail at once instead of waiting while another process holds
            // the lock. If it succeeds, this process holds the lock itself for a moment.
            const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0) {
                // Closing also gives up a lock the probe has just taken. If it were kept, the
                // program under test would find the guard held and give way.
                close(fd);
            }
            if (held) {
                QSKIP("a copy of the program runs for this user");
            }
        }
    }
}

void TestProgram::cleanup() {
    // The order of this function matters: first the programs, then the keepers they may have left,
    // then the server they were shown on, and last the places where their lock files are.
    for (const auto& program : programs_) {
        if (program->state() != QProcess::NotRunning) {
            program->kill();
            // Waits until the process is really gone, as its lock is released only then and the
            // next test must not find it held.
            program->waitForFinished();
        }
    }
    programs_.clear();
    if (x_) {
        // A keeper a test left serves until the next copy; the next test starts afresh.
        for (const qint64 pid : KeeperPids(x_->Display())) {
            // Keepers are not in programs_, since the program starts them and they outlive it. By
            // now no program of this test is left to start another.
            kill(static_cast<pid_t>(pid), SIGTERM);
        }
    }
    bare_.reset();
    places_.reset();
}

void TestProgram::cleanupTestCase() {
    // Harmless after the cleanup of the last test: the list is empty then and the pointers are
    // null. The server goes only afterwards, as finding keepers needs its display name.
    cleanup();
    x_.reset();
}

QProcess& TestProgram::Start(const QProcessEnvironment& environment, Outputs outputs) {
    // Put into programs_ before it starts, so cleanup finds it wherever the test stops.
    QProcess& program = *programs_.emplace_back(std::make_unique<QProcess>());
    program.setProcessEnvironment(environment);
    XServer::EndWithTest(program);
    if (outputs == Outputs::Closed) {
        // This code runs in the child after QProcess has set up its outputs and before the program
        // is loaded, so only simple system calls belong in it. A process has one such modifier and
        // this one replaces any set before, so the request to die with the parent is made here as
        // well.
        program.setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        });
    }
    // Last, since environment and modifier count only if they are set before the start. It goes
    // through UserPlaces so that the program sees the places of this test.
    places_->Start(program, Program);
    return program;
}

void TestProgram::Click(const XServer& x, const QString& window, QPoint point) {
    // With --window the point counts from the window's own corner, so neither its place on the
    // screen nor its frame matters.
    const XServer::Result done = x.Run(
        QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                    QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(done.Ok(), done.err.constData());
}

void TestProgram::Type(const XServer& x, const QString& window, const QStringList& keys) {
    // windowactivate --sync waits until the window is active, since keys sent earlier would go to
    // whatever has the focus. It needs a window manager to answer, so this does not work on the
    // bare server. The keys are 50 ms apart.
    const XServer::Result done =
        x.Run(QStringLiteral("xdotool"),
              QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                          QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
                  keys);
    QVERIFY2(done.Ok(), done.err.constData());
}

void TestProgram::secondStartGivesWayQuietly() {
    REQUIRE_X();
    QString why;
    QProcess& first = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, first, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    QElapsedTimer clock;
    clock.start();
    QProcess& second = Start(x_->Environment());
    QVERIFY2(second.waitForFinished(StartTimeoutMs), "the second copy kept running");
    // Read straight after the wait, so that the checks below do not count towards the time.
    const qint64 took = clock.elapsed();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(took < GiveWayMs, qPrintable(QStringLiteral("took %1 ms").arg(took)));
    // Quiet means on both outputs: someone who starts the program twice sees no message from the
    // second copy.
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());

    QCOMPARE(first.state(), QProcess::Running);
    // The window found now must have the same id as before, so the first copy still shows its
    // original window and has not made a new one.
    QCOMPARE(WaitForWindow(*x_, first, why), window);
}

void TestProgram::endingReleasesTheGuard_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("clean"); // exits normally with code 0
    // In these two rows the program gets to end by itself, so a normal exit with code 0 is
    // required too.
    QTest::newRow("END button") << Ending::EndButton << true;
    QTest::newRow("closed by the window manager") << Ending::WindowManagerClose << true;
    QTest::newRow("kill -9") << Ending::Kill << false;
}

void TestProgram::endingReleasesTheGuard() {
    REQUIRE_X();
    QFETCH(Ending, ending);
    QFETCH(bool, clean);

    QString why;
    QProcess& first = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, first, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    XServer::Result done;
    switch (ending) {
    case Ending::EndButton:
        done = x_->Run(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(EndButtonCentre.x()), QString::number(EndButtonCentre.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY2(done.Ok(), done.err.constData());
        break;
    // The first pass through the loop presses at once. Each later pass first gives the previous
    // press two seconds to work, and the third press is covered by the longer wait after the
    // switch.
    case Ending::WindowManagerClose:
        // openbox closes the active window on Alt+F4. Now and then a synthetic press goes
        // unanswered though the window is active and focused; a user would press again.
        for (int press = 0; press < 3 && !Ended(first, press == 0 ? 0 : 2000); ++press) {
            done = x_->Run(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                            QStringLiteral("key"), QStringLiteral("alt+F4")});
            // The window can vanish while xdotool is still at work on it, which makes xdotool
            // fail. That is no failure of the test if the program has ended.
            QVERIFY2(done.Ok() || Ended(first, 0), done.err.constData());
        }
        break;
    case Ending::Kill:
        first.kill();
        break;
    }
    QVERIFY2(Ended(first, StartTimeoutMs), "the program did not end");
    if (clean) {
        QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0,
                 qPrintable(Described(first)));
    } else {
        // QProcess reports an end by a signal as CrashExit, so this confirms that the program was
        // killed and did not leave by itself beforehand.
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    }

    QProcess& next = Start(x_->Environment());
    QVERIFY2(!WaitForWindow(*x_, next, why).isEmpty(), qPrintable(why));
    // A window alone does not settle it: the copy must also still run half a second later, which
    // one that gives way would not.
    QVERIFY2(!next.waitForFinished(500), qPrintable(Described(next)));
}

void TestProgram::simultaneousStartsLeaveOne() {
    REQUIRE_X();
    // Which copy wins depends on timing, so a single round could pass by luck.
    for (int round = 1; round <= 10; ++round) {
        const QString context = QStringLiteral("round %1: ").arg(round);
        QProcess& a = Start(x_->Environment());
        QProcess& b = Start(x_->Environment());
        // The macro keeps the event loop turning while it waits, which is how both processes get
        // their state updated.
        QTRY_VERIFY2_WITH_TIMEOUT(
            a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning,
            qPrintable(context + QStringLiteral("neither copy gave way")), StartTimeoutMs);
        // Should both have ended, a counts as the loser and b as the winner, and WaitForWindow
        // then fails with the exit status of b.
        QProcess& loser = a.state() == QProcess::NotRunning ? a : b;
        QProcess& winner = &loser == &a ? b : a;
        QVERIFY2(loser.exitStatus() == QProcess::NormalExit && loser.exitCode() == 0,
                 qPrintable(context + Described(loser)));

        QString why;
        QVERIFY2(!WaitForWindow(*x_, winner, why).isEmpty(), qPrintable(context + why));
        // Searched by title without a process id, unlike in WaitForWindow, so that a window of
        // either copy would be counted.
        const QStringList windows =
            XServer::Lines(x_->Run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--all"),
                                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^%1$").arg(Title)})
                               .out);
        QVERIFY2(windows.size() == 1,
                 qPrintable(context + QStringLiteral("%1 windows").arg(windows.size())));

        winner.kill();
        // The next round starts at once, and its copies would both give way if this one still held
        // the guard.
        winner.waitForFinished();
    }
}

void TestProgram::guardPlace_data() {
    QTest::addColumn<GuardSetup>("setup");
    QTest::addColumn<LockPlace>("place");
    QTest::newRow("private runtime directory") << GuardSetup::PrivateRuntime << LockPlace::Runtime;
    QTest::newRow("no runtime directory") << GuardSetup::NoRuntime << LockPlace::Home;
    QTest::newRow("runtime directory open to the group")
        << GuardSetup::RuntimeOpenToGroup << LockPlace::Home;
    // Only root can make these, but another user's objects must not switch the guard off.
    QTest::newRow("runtime directory of another user")
        << GuardSetup::RuntimeOfAnotherUser << LockPlace::Home;
    QTest::newRow("runtime directory is another user's fifo")
        << GuardSetup::RuntimeIsAnotherUsersFifo << LockPlace::Home;
    QTest::newRow("another user's folders where the environment points")
        << GuardSetup::OldPlacesOfAnotherUser << LockPlace::Runtime;
    // Made by the user himself, open to all: no guard rather than one others could take.
    QTest::newRow("home folder open to all")
        << GuardSetup::HomeFolderOpenToAll << LockPlace::Nowhere;
}

void TestProgram::guardPlace() {
    REQUIRE_X();
    REQUIRE_PRIVATE_PLACES();
    QFETCH(GuardSetup, setup);
    QFETCH(LockPlace, place);

    const bool asRoot = geteuid() == 0;
    const QString runtime = places_->Runtime();
    // The folder that holds the home lock. It need not exist yet, which is why the last setup
    // creates it.
    const QString folder = QFileInfo(places_->HomeLock()).path();
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment environment = x_->Environment();
    // lchown changes the object named and does not follow a symbolic link. Only root may give
    // files away, so the setups that use this skip for anyone else.
    auto giveAway = [](const QString& path) {
        constexpr uid_t Nobody = 65534;
        return lchown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0;
    };
    switch (setup) {
    case GuardSetup::PrivateRuntime:
        break;
    case GuardSetup::NoRuntime:
        // Also needed by the fifo and home folder setups below: the fifo can take the name only
        // once it is free, and a usable runtime directory would keep the home folder from being
        // tried.
        QVERIFY(QDir(runtime).removeRecursively());
        break;
    case GuardSetup::RuntimeOpenToGroup:
        QVERIFY(SetMode(runtime, 0750));
        break;
    case GuardSetup::RuntimeOfAnotherUser:
    case GuardSetup::RuntimeIsAnotherUsersFifo:
    case GuardSetup::OldPlacesOfAnotherUser:
        if (!asRoot) {
            QSKIP("handing a file to another user needs root");
        }
        if (setup == GuardSetup::RuntimeIsAnotherUsersFifo) {
            QVERIFY(QDir(runtime).removeRecursively());
            QVERIFY(mkfifo(QFile::encodeName(runtime).constData(), 0666) == 0);
            QVERIFY(giveAway(runtime));
        } else if (setup == GuardSetup::RuntimeOfAnotherUser) {
            QVERIFY(giveAway(runtime));
        } else {
            // Where the environment pointed the guard before: now nowhere it looks.
            const QString planted = tmp.filePath(QStringLiteral("tavrel-0"));
            const QString theirs = tmp.filePath(QStringLiteral("theirs"));
            // One decoy is open to all and the other has a private mode, but both belong to
            // another user.
            QVERIFY(QDir().mkdir(planted) && SetMode(planted, 0777) && giveAway(planted));
            QVERIFY(QDir().mkdir(theirs) && SetMode(theirs, 0700) && giveAway(theirs));
            environment.insert(QStringLiteral("TMPDIR"), tmp.path());
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs);
        }
        break;
    case GuardSetup::HomeFolderOpenToAll:
        QVERIFY(QDir(runtime).removeRecursively());
        // The mode is set in a second step because mkpath is subject to the umask: with 022 the
        // folder would come out as 0755 and not be open to others.
        QVERIFY(QDir().mkpath(folder) && SetMode(folder, 0777));
        break;
    }

    QString why;
    QProcess& first = Start(environment);
    QVERIFY2(!WaitForWindow(*x_, first, why).isEmpty(), qPrintable(why));

    const QString runtimeLock = places_->RuntimeLock();
    const QString homeLock = places_->HomeLock();
    switch (place) {
    case LockPlace::Runtime:
        QVERIFY2(PrivacyFault(runtimeLock).isEmpty(), qPrintable(PrivacyFault(runtimeLock)));
        // The other place must stay empty. Two locks in use would let two copies each hold one of
        // them.
        QVERIFY(!QFileInfo::exists(homeLock));
        break;
    case LockPlace::Home:
        QVERIFY2(PrivacyFault(homeLock).isEmpty(), qPrintable(PrivacyFault(homeLock)));
        QVERIFY(!QFileInfo::exists(runtimeLock));
        break;
    case LockPlace::Nowhere:
        // Only the absence of both files is checked here. That the program runs on without a guard
        // has been shown by the window above.
        QVERIFY(!QFileInfo::exists(runtimeLock));
        QVERIFY(!QFileInfo::exists(homeLock));
        break;
    }
    // Looks for plain files directly in the folder that TMPDIR may name. The two planted
    // directories are not files and do not count.
    QVERIFY(QDir(tmp.path()).entryList(QDir::Files) == QStringList{});

    // The lock found there is the one in force; without one a second copy runs too.
    QProcess& second = Start(environment);
    // Both copies run at once here. WaitForWindow searches by process id, so it cannot take the
    // first copy's window for the second's.
    if (place == LockPlace::Nowhere) {
        QVERIFY2(!WaitForWindow(*x_, second, why).isEmpty(), qPrintable(why));
        return;
    }
    QVERIFY2(second.waitForFinished(StartTimeoutMs), "the second copy kept running");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

void TestProgram::environmentDoesNotMoveTheGuard_data() {
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<Variation>("variation");
    // Two places times four variations make eight rows, so each variation is tried against either
    // lock.
    for (const bool runtimeDir : {true, false}) {
        const char* where = runtimeDir ? "runtime directory" : "home folder";
        QTest::addRow("%s, no XDG_RUNTIME_DIR", where)
            << runtimeDir << Variation::NoRuntimeVariable;
        QTest::addRow("%s, TMPDIR=/var/tmp and no XDG_RUNTIME_DIR", where)
            << runtimeDir << Variation::OtherTmpdir;
        QTest::addRow("%s, another XDG_RUNTIME_DIR", where)
            << runtimeDir << Variation::OtherRuntimeVariable;
        QTest::addRow("%s, another HOME", where) << runtimeDir << Variation::OtherHome;
    }
}

// Every start of the same user finds the same guard, whatever its environment says.
void TestProgram::environmentDoesNotMoveTheGuard() {
    REQUIRE_X();
    QFETCH(bool, runtimeDir);
    QFETCH(Variation, variation);
    if (!runtimeDir) {
        // Only the home folder rows change anything, so only they need private places. The others
        // leave the runtime directory alone and can run without them.
        REQUIRE_PRIVATE_PLACES();
        QVERIFY(QDir(places_->Runtime()).removeRecursively());
    }

    QString why;
    // The first copy gets the plain environment and only the second a changed one, so a guard that
    // followed a variable would be sought in two different places.
    QProcess& first = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, first, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    QTemporaryDir other;
    // The folder is private and belongs to the user, which makes it a perfectly acceptable place.
    // A program that took the variable at its word would put a lock here and keep running.
    QVERIFY(other.isValid() && SetMode(other.path(), 0700));
    QProcessEnvironment environment = x_->Environment();
    switch (variation) {
    case Variation::NoRuntimeVariable:
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        break;
    case Variation::OtherTmpdir:
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/var/tmp"));
        break;
    case Variation::OtherRuntimeVariable:
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.path());
        break;
    case Variation::OtherHome:
        environment.insert(QStringLiteral("HOME"), other.path());
        break;
    }
    QElapsedTimer clock;
    clock.start();
    QProcess& second = Start(environment);
    QVERIFY2(second.waitForFinished(StartTimeoutMs), "the second copy kept running");
    // Held to the same limit as a second start with the same environment: the variation must not
    // cost time either.
    QVERIFY2(clock.elapsed() < GiveWayMs, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    // In the rows that do not name this folder the check holds of itself. In the other two it
    // shows that the second copy made nothing visible there.
    QCOMPARE(QDir(other.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    QCOMPARE(first.state(), QProcess::Running);
}

void TestProgram::windowHasFixedSize_data() {
    QTest::addColumn<int>("scale");
    QTest::newRow("96 dpi") << 1;
    // A high-density desktop: everything doubles, the size stays fixed.
    QTest::newRow("scale factor 2") << 2;
}

void TestProgram::windowHasFixedSize() {
    REQUIRE_X();
    QFETCH(int, scale);
    QProcessEnvironment environment = x_->Environment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QString why;
    QProcess& program = Start(environment);
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    // Scale 2 gives 590 by 176, and all the checks below use this size.
    const QSize size = ClientSize * scale;
    const std::optional<QRect> client = ClientRect(*x_, window);
    QVERIFY(client);
    QCOMPARE(client->size(), size);

    const XServer::Result hints =
        x_->Run(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY2(hints.Ok(), hints.err.constData());
    // A size is fixed by hints in which minimum and maximum are equal, so the same text is looked
    // for twice.
    const QByteArray fixed =
        QStringLiteral("size: %1 by %2").arg(size.width()).arg(size.height()).toLatin1();
    QVERIFY2(hints.out.contains("program specified minimum " + fixed) &&
                 hints.out.contains("program specified maximum " + fixed),
             hints.out.constData());

    const QStringList actions =
        x_->PropertyValues(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    // The list must hold at least the close action. Otherwise an empty answer would satisfy the
    // checks below, which only look for what is absent.
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")),
             qPrintable(actions.join(u' ')));
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
        QVERIFY2(!actions.contains(QString::fromLatin1(action)), action);
    }
}

void TestProgram::windowResistsResizing_data() {
    QTest::addColumn<Attempt>("attempt");
    QTest::newRow("resize request") << Attempt::WindowSize;
    // openbox maximises on a double click on the title bar and resizes on Alt + right drag.
    QTest::newRow("double click on the title bar") << Attempt::TitleBarDoubleClick;
    QTest::newRow("Alt + right-button drag") << Attempt::AltRightDrag;
}

void TestProgram::windowResistsResizing() {
    REQUIRE_X();
    QFETCH(Attempt, attempt);
    QString why;
    QProcess& program = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    // Taken before the attempt, as the title bar click is worked out from where the window is now.
    const std::optional<QRect> client = ClientRect(*x_, window);
    QVERIFY(client);
    const QMargins frame = FrameExtents(*x_, window);

    QStringList input;
    switch (attempt) {
    case Attempt::WindowSize:
        input = {QStringLiteral("windowsize"), window, QStringLiteral("600"),
                 QStringLiteral("400")};
        break;
    case Attempt::TitleBarDoubleClick:
        // Without a frame the point computed below would lie on the client area's own top edge,
        // and the double click would prove nothing.
        QVERIFY2(frame.top() > 0, "no title bar");
        // Without --window these are screen coordinates: with the client area starting at y 300
        // and a frame 20 high on top, the click goes to 290, the middle of the title bar.
        input = {QStringLiteral("mousemove"),
                 QString::number(client->center().x()),
                 QString::number(client->top() - frame.top() / 2),
                 QStringLiteral("click"),
                 QStringLiteral("--repeat"),
                 QStringLiteral("2"),
                 QStringLiteral("1")};
        break;
    case Attempt::AltRightDrag:
        // Near the corner: from the middle openbox moves the window instead. The pauses let
        // it see the pointer arrive and the drag begin.
        input = {QStringLiteral("mousemove"),
                 QStringLiteral("--window"),
                 window,
                 QString::number(ClientSize.width() - 10),
                 QString::number(ClientSize.height() - 8),
                 QStringLiteral("sleep"),
                 QStringLiteral("0.1"),
                 QStringLiteral("keydown"),
                 QStringLiteral("alt"),
                 QStringLiteral("mousedown"),
                 QStringLiteral("3")};
        // Three steps of 50 by 25 pull the corner 150 to the right and 75 down, far more than a
        // window that could be resized would hide.
        for (int step = 0; step < 3; ++step) {
            input << QStringLiteral("sleep") << QStringLiteral("0.1")
                  << QStringLiteral("mousemove_relative") << QStringLiteral("--sync")
                  << QStringLiteral("50") << QStringLiteral("25");
        }
        // Button and key are released again because the server is shared: an Alt left down would
        // alter the input of the tests that follow.
        input << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
              << QStringLiteral("3") << QStringLiteral("keyup") << QStringLiteral("alt");
        break;
    }
    // The whole gesture goes to a single xdotool process, so the press, the pauses and the release
    // follow one another without a new start in between.
    const XServer::Result done = x_->Run(QStringLiteral("xdotool"), input);
    QVERIFY2(done.Ok(), done.err.constData());
    // Give the window manager time to act on it.
    QTest::qWait(500);

    const std::optional<QRect> after = ClientRect(*x_, window);
    QVERIFY(after);
    QCOMPARE(after->size(), ClientSize);
    // The size alone could mislead: a window with a fixed size might be marked as maximised and
    // still measure the same.
    const QStringList state = x_->PropertyValues(window, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(!state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")) &&
                 !state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")),
             qPrintable(state.join(u' ')));
}

void TestProgram::windowStaysOnTop() {
    REQUIRE_X();
    QString why;
    QProcess& program = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    const QStringList state = x_->PropertyValues(window, QStringLiteral("_NET_WM_STATE"));
    // The state property shows that the window is kept above others, so no second window has to be
    // put over it.
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state.join(u' ')));
}

void TestProgram::windowIsCentred_data() {
    QTest::addColumn<bool>("windowManager");
    // openbox centres a new window itself, but not with its frame as the program does;
    // without a window manager only the program moves it.
    QTest::newRow("openbox") << true;
    QTest::newRow("no window manager") << false;
}

void TestProgram::windowIsCentred() {
    REQUIRE_X();
    QFETCH(bool, windowManager);
    if (!windowManager) {
        // Held in the member, not in a local variable, so that a check that fails early does not
        // take the server away while the program still uses it.
        bare_ = std::make_unique<XServer>(XServer::WindowManager::None);
        QVERIFY2(bare_->Error().isEmpty(), qPrintable(bare_->Error()));
    }
    const XServer& x = windowManager ? *x_ : *bare_;

    QString why;
    QProcess& program = Start(x.Environment());
    const QString window = WaitForWindow(x, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    const std::optional<QRect> client = ClientRect(x, window);
    QVERIFY(client);
    const QMargins frame = FrameExtents(x, window);
    // The frame must be null exactly when no window manager runs. This makes sure that each row
    // tests the case it is named after.
    QCOMPARE(frame.isNull(), !windowManager);
    const QRect framed = client->marginsAdded(frame);
    // The frame is centred, not the client area. On a screen 1000 wide a framed width of 297 gives
    // (1000 - 297) / 2 = 351. A window larger than the screen belongs at 0 and not off the edge.
    const QPoint expected(std::max(0, (x.Screen().width() - framed.width()) / 2),
                          std::max(0, (x.Screen().height() - framed.height()) / 2));
    const QPoint off = framed.topLeft() - expected;
    // One pixel either way is allowed, because halving an odd remainder may be rounded up or down.
    QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
             qPrintable(QStringLiteral("frame at %1,%2, expected %3,%4")
                            .arg(framed.left())
                            .arg(framed.top())
                            .arg(expected.x())
                            .arg(expected.y())));
}

void TestProgram::convertsAndCopiesAsTyped() {
    REQUIRE_X();
    if (!XServer::Missing({QStringLiteral("xclip")}).isEmpty()) {
        QSKIP("not installed: xclip (scripts/setup.sh test installs it)");
    }
    QString why;
    QProcess& program = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    // Focus starts in the first field; Enter moves on, and at the end presses GO.
    XServer::Result done = x_->Run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
         QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("7"), QStringLiteral("F"),
         QStringLiteral("Return"), QStringLiteral("7"), QStringLiteral("F"),
         QStringLiteral("Return"), QStringLiteral("Return")});
    // No field was clicked beforehand, so the result also depends on the focus starting where it
    // should. Two fields of 7F are entered, and the third Return finds no field left.
    QVERIFY2(done.Ok(), done.err.constData());
    done = x_->Run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                    QString::number(CopyButtonCentre.x()), QString::number(CopyButtonCentre.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(done.Ok(), done.err.constData());

    // The program owns the selection, so it must still be running to answer.
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*x_), QByteArray("16383"), 5000);
    // Rules out that the text came from a keeper after the program had ended.
    QCOMPARE(program.state(), QProcess::Running);
}

void TestProgram::refusesToRunWithoutDisplay_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::newRow("nothing set") << QString() << QString();
    QTest::newRow("X11 chosen, no DISPLAY") << QStringLiteral("xcb") << QString();
    // DISPLAY is set in this row, yet the start must still fail: a platform chosen by name is not
    // to be swapped for X11 because a display is at hand.
    QTest::newRow("Wayland chosen, no WAYLAND_DISPLAY")
        << QStringLiteral("wayland") << QStringLiteral(":0");
}

void TestProgram::refusesToRunWithoutDisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, display);

    // Built from the system's environment because this test runs without REQUIRE_X, so x_ may be
    // null.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed even when a row sets them again, so that the desktop the tests are started from does
    // not show through.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
    }

    QProcess& program = Start(environment);
    QVERIFY2(program.waitForFinished(StartTimeoutMs), "the program kept running");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QByteArray message = program.readAllStandardError();
    // Exactly one line, complete with its line end, and it has to name xvfb-run so that a user
    // without a display learns of a way to run the program.
    QVERIFY2(message.count('\n') == 1 && message.endsWith('\n') && message.contains("xvfb-run"),
             message.constData());
}

void TestProgram::copiedTextOutlivesTheProgram_data() {
    QTest::addColumn<bool>("decimalToHex");
    QTest::addColumn<bool>("nibbles");
    // One entry for each key, since xdotool takes every key as an argument of its own.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("text");
    // 7F 7F is 127 * 128 + 127; 00 01 02 0C is 1 * 256 + 2 * 16 + 12.
    QTest::newRow("hex to decimal, bytes")
        << false << false << QString::fromLatin1("7 F Return 7 F Return Return").split(u' ')
        << QByteArray("16383");
    // In nibbles the value fills four fields, so Return follows each of the four pairs and then
    // comes once more.
    QTest::newRow("hex to decimal, nibbles")
        << false << true
        << QString::fromLatin1("0 0 Return 0 1 Return 0 2 Return 0 C Return Return").split(u' ')
        << QByteArray("300");
    QTest::newRow("decimal to hex, bytes")
        << true << false << QString::fromLatin1("1 6 3 8 3 Return Return").split(u' ')
        << QByteArray("7F 7F");
    QTest::newRow("decimal to hex, nibbles")
        << true << true << QString::fromLatin1("3 0 0 Return Return").split(u' ')
        << QByteArray("00 01 02 0C");
}

// Copy, END, and the text is still there to paste, until another program copies.
void TestProgram::copiedTextOutlivesTheProgram() {
    REQUIRE_X();
    if (!XServer::Missing({QStringLiteral("xclip")}).isEmpty()) {
        QSKIP("not installed: xclip (scripts/setup.sh test installs it)");
    }
    QFETCH(bool, decimalToHex);
    QFETCH(bool, nibbles);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, text);

    QString why;
    QProcess& program = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    if (nibbles) {
        Click(*x_, window, NibbleBoxCentre);
    }
    if (decimalToHex) {
        Click(*x_, window, DecimalToHexCentre);
    }
    // Comes after the box and the mode, because a click on those may take the focus away from the
    // field that is to receive the keys.
    Click(*x_, window, decimalToHex ? DecimalFieldCentre : FirstFieldCentre);
    Type(*x_, window, keys);
    Click(*x_, window, CopyButtonCentre);
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*x_), text, 5000);
    // As long as the program runs it serves the text itself, so a keeper at this point would be
    // one too early.
    QCOMPARE(KeeperPids(x_->Display()), QList<qint64>{});

    Click(*x_, window, EndButtonCentre);
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(Described(program)));
    // Asked once, without retrying: the text must be there as soon as the program has ended, with
    // no gap in which a paste would find nothing.
    QCOMPARE(Clipboard(*x_), text);
    // Every form a client may ask for; the texts are ASCII, so Latin-1 too.
    QStringList targets = QString::fromLatin1(Clipboard(*x_, QStringLiteral("TARGETS")))
                              .split(u'\n', Qt::SkipEmptyParts);
    // The order in which an owner lists its forms carries no meaning, so both lists are compared
    // in alphabetical order.
    targets.sort();
    QCOMPARE(targets, QString::fromLatin1("STRING TARGETS TEXT TIMESTAMP UTF8_STRING").split(u' '));
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT"}) {
        QCOMPARE(Clipboard(*x_, QString::fromLatin1(target)), text);
    }

    // One keeper, holding nothing of the program's but the socket it was fed through:
    // no guard, no pipe of whoever started the program.
    const QList<qint64> keepers = KeeperPids(x_->Display());
    // Checked before first() is used, which needs a list that is not empty.
    QCOMPARE(keepers.size(), 1);
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(keepers.first());
    QCOMPARE(ReadLink(fds + u'1'), QStringLiteral("/dev/null"));
    QCOMPARE(ReadLink(fds + u'2'), QStringLiteral("/dev/null"));
    // System is needed in the filter because links to sockets lead to no file that QDir can look
    // up, and they would be left out of the list otherwise.
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString target = ReadLink(fds + fd);
        // A lock file, a pipe or a connection to a terminal would show up here by name. Standard
        // input falls under the same rule, having had no check of its own.
        QVERIFY2(target.startsWith(u"socket:") || target == u"/dev/null",
                 qPrintable(fd + QStringLiteral(" -> ") + target));
    }

    // A new start while the text is served is a copy like any other.
    QProcess& next = Start(x_->Environment());
    QVERIFY2(!WaitForWindow(*x_, next, why).isEmpty(), qPrintable(why));
    // Killed and not closed by END, so this copy has no chance to pass anything on and the text
    // below can come only from the keeper.
    next.kill();
    next.waitForFinished();
    QCOMPARE(Clipboard(*x_), text);

    // Another program copies: the keeper gives way and ends.
    QProcess other;
    other.setProcessEnvironment(x_->Environment());
    // -quiet keeps xclip in the foreground, so this process itself owns the selection. With -loops
    // 1 it answers one request and then ends, which is enough for the single read below.
    other.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-quiet"), QStringLiteral("-loops"), QStringLiteral("1")});
    QVERIFY(other.waitForStarted());
    other.write("other");
    // xclip reads its input to the end before it takes the selection, so without this it would
    // wait for more.
    other.closeWriteChannel();
    // Before the paste below, and without reading the clipboard, because xclip answers only one
    // request.
    QTRY_COMPARE_WITH_TIMEOUT(KeeperPids(x_->Display()), QList<qint64>{}, 5000);
    QCOMPARE(Clipboard(*x_), QByteArray("other"));
    other.kill();
    other.waitForFinished();
}

// Where a clipboard manager runs, it is asked to take the text and no keeper starts.
void TestProgram::clipboardManagerTakesTheText() {
    REQUIRE_X();
    if (!XServer::Missing({QStringLiteral("xclip")}).isEmpty()) {
        QSKIP("not installed: xclip (scripts/setup.sh test installs it)");
    }
    QProcess manager;
    manager.setProcessEnvironment(x_->Environment());
    XServer::EndWithTest(manager);
    manager.start(ClipboardManager, {});
    // The manager must have announced itself before the program is started, or END could find no
    // manager and start a keeper instead.
    QVERIFY2(manager.waitForReadyRead(StartTimeoutMs), manager.readAllStandardError().constData());
    QCOMPARE(manager.readLine(), QByteArray("ready\n"));

    QString why;
    QProcess& program = Start(x_->Environment());
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    Type(*x_, window, QString::fromLatin1("7 F Return 7 F Return Return").split(u' '));
    Click(*x_, window, CopyButtonCentre);
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*x_), QByteArray("16383"), 5000);

    Click(*x_, window, EndButtonCentre);
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(Described(program)));
    QByteArray said;
    // What the manager prints may arrive in pieces, so each try adds the new part and searches all
    // of it.
    QTRY_VERIFY_WITH_TIMEOUT((said += manager.readAll()).contains("SAVE_TARGETS"), 5000);
    QCOMPARE(KeeperPids(x_->Display()), QList<qint64>{});
    manager.kill();
    manager.waitForFinished();
}

// The keeper does not outlive the display: when the X server goes, as at logout, so does it.
void TestProgram::keeperEndsWithTheXServer() {
    REQUIRE_X();
    // A server of its own, since ending the shared one would take the display from all the later
    // tests.
    auto own = std::make_unique<XServer>(XServer::WindowManager::Openbox);
    QVERIFY2(own->Error().isEmpty(), qPrintable(own->Error()));
    // Kept as a copy because the keepers of this display are still looked for after the server
    // object is gone.
    const QString display = own->Display();
    QString why;
    QProcess& program = Start(own->Environment());
    const QString window = WaitForWindow(*own, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    Type(*own, window, QString::fromLatin1("7 F Return 7 F Return Return").split(u' '));
    Click(*own, window, CopyButtonCentre);
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*own), QByteArray("16383"), 5000);
    Click(*own, window, EndButtonCentre);
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    // There must be a keeper first, or its absence at the end would prove nothing.
    QCOMPARE(KeeperPids(display).size(), 1);

    own.reset();
    QTRY_COMPARE_WITH_TIMEOUT(KeeperPids(display), QList<qint64>{}, 5000);
}

// Started with standard output and error closed, the program opens them on /dev/null
// before anything else can take their numbers, and runs as usual.
void TestProgram::closedOutputsStayOffLimits() {
    REQUIRE_X();
    QString why;
    QProcess& program = Start(x_->Environment(), Outputs::Closed);
    const QString window = WaitForWindow(*x_, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    // The process id has to be read while the program runs, as QProcess gives 0 once it has ended.
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(program.processId());
    QCOMPARE(ReadLink(fds + u'1'), QStringLiteral("/dev/null"));
    QCOMPARE(ReadLink(fds + u'2'), QStringLiteral("/dev/null"));
    Click(*x_, window, EndButtonCentre);
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QCOMPARE(program.exitCode(), 0);
}

// The window's one small icon needs no image format plugin, nor the libraries behind them.
void TestProgram::startLoadsNoImagePlugins() {
    REQUIRE_X();
    QString why;
    QProcess& program = Start(x_->Environment());
    // The libraries are looked at only once the window shows, by which time whatever the start
    // loads for the window and its icon has been loaded.
    QVERIFY2(!WaitForWindow(*x_, program, why).isEmpty(), qPrintable(why));
    // This file lists the libraries mapped into the process at the moment it is read.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // A library that must be there is looked for first. Otherwise an empty or unexpected listing
    // would pass all the checks for absence below.
    QVERIFY(mapped.contains("libQt6Gui"));
    for (const char* library : {"/imageformats/", "libjpeg", "libgif"}) {
        QVERIFY2(!mapped.contains(library), library);
    }
}

void TestProgram::choosesADisplayThatAnswers_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("realX");        // DISPLAY names the test's X server
    QTest::addColumn<bool>("staleX");       // DISPLAY names one that does not run
    QTest::addColumn<bool>("staleWayland"); // WAYLAND_DISPLAY names no socket
    QTest::addColumn<bool>("shows");
    QTest::newRow("DISPLAY naming no server") << QString() << false << true << false << false;
    QTest::newRow("WAYLAND_DISPLAY naming no socket")
        << QString() << false << false << true << false;
    QTest::newRow("both naming nothing") << QString() << false << true << true << false;
    QTest::newRow("Wayland chosen, no compositor")
        << QStringLiteral("wayland") << false << false << true << false;
    QTest::newRow("X11 chosen, no server")
        << QStringLiteral("xcb") << false << true << false << false;
    // Wayland is only named by the environment here and not chosen, so the start is expected to
    // move on to the X server that does answer.
    QTest::newRow("no compositor, but an X server") << QString() << true << false << true << true;
    // Qt takes a list of platforms separated by semicolons and tries them in order, so the failure
    // of the first must not end the program.
    QTest::newRow("Wayland then X11 chosen, only X11 runs")
        << QStringLiteral("wayland;xcb") << true << false << true << true;
}

// A display that does not answer gives one line and exit 1, at once; where one does, the
// window shows on it.
void TestProgram::choosesADisplayThatAnswers() {
    REQUIRE_X();
    QFETCH(QString, platform);
    QFETCH(bool, realX);
    QFETCH(bool, staleX);
    QFETCH(bool, staleWayland);
    QFETCH(bool, shows);

    QProcessEnvironment environment = x_->Environment();
    // Taken out first and put back only where a row asks for it, so each row decides for itself
    // which displays are named.
    environment.remove(QStringLiteral("DISPLAY"));
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (realX) {
        environment.insert(QStringLiteral("DISPLAY"), x_->Display());
    }
    if (staleX) {
        // An X server for display N keeps its socket at /tmp/.X11-unix/XN. Counting up from 1000
        // until no such file exists gives a number that no local server answers to.
        int unused = 1000;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
            ++unused;
        }
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(unused));
    }
    if (staleWayland) {
        // The runtime directory holds no socket of that name.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-stale"));
    }

    QElapsedTimer clock;
    clock.start();
    QProcess& program = Start(environment);
    // The rows with a display that answers end here. The time limit and the checks of the message
    // below are for failed starts only.
    if (shows) {
        QString why;
        QVERIFY2(!WaitForWindow(*x_, program, why).isEmpty(), qPrintable(why));
        return;
    }
    QVERIFY2(program.waitForFinished(StartTimeoutMs), "the program kept running");
    // Giving up must be as quick as giving way to another copy: the program may not spend seconds
    // trying a display that is not there.
    QVERIFY2(clock.elapsed() < GiveWayMs, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    const QByteArray message = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
             message.constData());
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    // One complete line that names the program, so that it can be recognised among the output of
    // other programs.
    QVERIFY2(message.startsWith("tavrel: ") && message.count('\n') == 1 && message.endsWith('\n'),
             message.constData());
}

// The test process itself opens no window and needs no display, only an event loop for its
// processes. It can therefore run where no X server exists and start its own.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
