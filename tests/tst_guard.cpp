// The single-instance guard in friendly and hostile surroundings: it either guards safely
// or lets the program run unguarded, and never follows a link it did not make.
#include "instance_guard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using tavrel::GuardName;
using tavrel::InstanceGuard;
using State = InstanceGuard::State;

Q_DECLARE_METATYPE(State)

namespace {

const QString LockName = QStringLiteral("Tavrel.lock");

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

bool MakeDir(const QString& path, mode_t mode) {
    return mkdir(Native(path).constData(), mode) == 0 && chmod(Native(path).constData(), mode) == 0;
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    return lstat(Native(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// The user nobody, for directories and files that belong to someone else.
constexpr uid_t Nobody = 65534;

} // namespace

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void guardName_data();
    void guardName();
    void surroundings_data();
    void surroundings();
    void secondGuardIsRefusedUntilTheFirstEnds();

private:
    QString Runtime() const { return root->filePath(QStringLiteral("runtime")); }
    QString Tmp() const { return root->filePath(QStringLiteral("tmp")); }
    QString Fallback() const {
        return Tmp() + QStringLiteral("/tavrel-") + QString::number(geteuid());
    }
    QString Elsewhere() const { return root->filePath(QStringLiteral("elsewhere")); }

    std::unique_ptr<QTemporaryDir> root;
    std::optional<QByteArray> savedRuntime;
    std::optional<QByteArray> savedTmp;
    QString mounted;
};

void TestGuard::init() {
    savedRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                       ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                       : std::nullopt;
    savedTmp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    QVERIFY(MakeDir(Runtime(), 0700));
    QVERIFY(MakeDir(Tmp(), 0700));
    QVERIFY(MakeDir(Elsewhere(), 0700));
    qputenv("XDG_RUNTIME_DIR", Native(Runtime()));
    qputenv("TMPDIR", Native(Tmp()));
}

void TestGuard::cleanup() {
    for (const auto& [name, saved] :
         {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"TMPDIR", savedTmp}}) {
        if (saved) {
            qputenv(name, *saved);
        } else {
            qunsetenv(name);
        }
    }
    // Give back what a test handed to nobody, so that the temporary tree can be removed.
    if (geteuid() == 0) {
        for (const QString& path : {Runtime(), Runtime() + u'/' + LockName}) {
            if (lchown(Native(path).constData(), 0, 0) != 0) {
                qWarning("cannot give %s back to root", qPrintable(path));
            }
        }
    }
    if (!mounted.isEmpty()) {
        QProcess::execute(QStringLiteral("umount"), {mounted});
        mounted.clear();
    }
    chmod(Native(Tmp()).constData(), 0700);
    root.reset();
}

void TestGuard::guardName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("guard");
    QTest::newRow("program") << QStringLiteral("Tavrel.exe") << QStringLiteral("Tavrel.");
    QTest::newRow("first dot") << QStringLiteral("a.b.c") << QStringLiteral("a.");
    QTest::newRow("leading dot") << QStringLiteral(".exe") << QStringLiteral(".");
    QTest::newRow("no dot") << QStringLiteral("Tavrel") << QStringLiteral("Tavrel");
}

void TestGuard::guardName() {
    QFETCH(QString, fileName);
    QFETCH(QString, guard);
    QCOMPARE(QString::fromStdString(GuardName(fileName.toStdString())), guard);
}

// Each row spoils the surroundings in one way and says where the lock may end up:
// in the runtime directory, in our own directory under TMPDIR, or nowhere.
enum class Place { Runtime, Fallback, Nowhere, RootOnlyRuntime };
Q_DECLARE_METATYPE(Place)

void TestGuard::surroundings_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<Place>("place");

    QTest::newRow("private runtime directory") << QStringLiteral("none") << Place::Runtime;
    QTest::newRow("no runtime directory") << QStringLiteral("unset runtime") << Place::Fallback;
    QTest::newRow("relative runtime directory")
        << QStringLiteral("relative runtime") << Place::Fallback;
    QTest::newRow("runtime open to others") << QStringLiteral("runtime 0755") << Place::Fallback;
    QTest::newRow("runtime owned by another user")
        << QStringLiteral("runtime nobody") << Place::Fallback;
    QTest::newRow("runtime is a link") << QStringLiteral("runtime link") << Place::Fallback;
    QTest::newRow("lock is a link") << QStringLiteral("lock link") << Place::Nowhere;
    QTest::newRow("lock is a dangling link") << QStringLiteral("lock dangling") << Place::Nowhere;
    QTest::newRow("lock is a directory") << QStringLiteral("lock directory") << Place::Nowhere;
    QTest::newRow("lock is a fifo") << QStringLiteral("lock fifo") << Place::Nowhere;
    QTest::newRow("lock owned by another user") << QStringLiteral("lock nobody") << Place::Nowhere;
    // Root may open a file whatever its mode; anyone else runs unguarded.
    QTest::newRow("lock unreadable") << QStringLiteral("lock 0000") << Place::RootOnlyRuntime;
    QTest::newRow("our directory is a link") << QStringLiteral("fallback link") << Place::Nowhere;
    QTest::newRow("our directory open to others")
        << QStringLiteral("fallback 0777") << Place::Nowhere;
    QTest::newRow("our directory is a file") << QStringLiteral("fallback file") << Place::Nowhere;
    QTest::newRow("temporary directory read-only") << QStringLiteral("tmp 0500") << Place::Nowhere;
    QTest::newRow("temporary directory full") << QStringLiteral("tmp full") << Place::Nowhere;
}

void TestGuard::surroundings() {
    QFETCH(QString, spoil);
    QFETCH(Place, place);

    const QString lock = Runtime() + u'/' + LockName;
    const QString target = Elsewhere() + QStringLiteral("/target");
    const bool asRoot = geteuid() == 0;
    if (spoil.endsWith(u"nobody") && !asRoot) {
        QSKIP("handing a file to another user needs root");
    }
    if (spoil == u"tmp 0500" && asRoot) {
        QSKIP("root writes into a read-only directory");
    }

    if (spoil == u"unset runtime") {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (spoil == u"relative runtime") {
        qputenv("XDG_RUNTIME_DIR", "runtime");
    } else if (spoil == u"runtime 0755") {
        QVERIFY(chmod(Native(Runtime()).constData(), 0755) == 0);
    } else if (spoil == u"runtime nobody") {
        QVERIFY(chown(Native(Runtime()).constData(), Nobody, Nobody) == 0);
    } else if (spoil == u"runtime link") {
        const QString link = Tmp() + QStringLiteral("/runlink");
        QVERIFY(QFile::link(Runtime(), link));
        qputenv("XDG_RUNTIME_DIR", Native(link));
    } else if (spoil == u"lock link") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        QVERIFY(QFile::link(target, lock));
    } else if (spoil == u"lock dangling") {
        QVERIFY(QFile::link(target, lock));
    } else if (spoil == u"lock directory") {
        QVERIFY(MakeDir(lock, 0700));
    } else if (spoil == u"lock fifo") {
        QVERIFY(mkfifo(Native(lock).constData(), 0600) == 0);
    } else if (spoil == u"lock nobody" || spoil == u"lock 0000") {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (spoil == u"lock nobody") {
            QVERIFY(chown(Native(lock).constData(), Nobody, Nobody) == 0);
        } else {
            QVERIFY(chmod(Native(lock).constData(), 0) == 0);
        }
    } else if (spoil.startsWith(u"fallback")) {
        qunsetenv("XDG_RUNTIME_DIR");
        if (spoil == u"fallback link") {
            QVERIFY(QFile::link(Elsewhere(), Fallback()));
        } else if (spoil == u"fallback 0777") {
            QVERIFY(MakeDir(Fallback(), 0777));
        } else {
            QFile file(Fallback());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    } else if (spoil == u"tmp 0500") {
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(chmod(Native(Tmp()).constData(), 0500) == 0);
    } else if (spoil == u"tmp full") {
        qunsetenv("XDG_RUNTIME_DIR");
        // A file system with no inode left: nothing more can be made in it.
        if (!asRoot ||
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=4k,nr_inodes=1"), QStringLiteral("tmpfs"),
                               Tmp()}) != 0) {
            QSKIP("filling a file system needs a tmpfs mount, which needs root");
        }
        mounted = Tmp();
    }

    std::optional<InstanceGuard> guard;
    guard.emplace(GuardName("Tavrel.exe"));
    const bool inRuntime = place == Place::Runtime || (place == Place::RootOnlyRuntime && asRoot);
    const bool guarded = inRuntime || place == Place::Fallback;
    QCOMPARE(guard->state(), guarded ? State::Acquired : State::Unavailable);

    if (guarded) {
        const QString where = (inRuntime ? Runtime() : Fallback()) + u'/' + LockName;
        const mode_t mode = ModeOf(where);
        QVERIFY2(S_ISREG(mode), qPrintable(where));
        QCOMPARE(mode & 0077, mode_t{0});
        QCOMPARE(ModeOf(where.section(u'/', 0, -2)) & 0077, mode_t{0});
    }
    // Nothing was made or changed through a link.
    QVERIFY(QDir(Elsewhere()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) == QStringList{} ||
            (spoil == u"lock link" &&
             QDir(Elsewhere()).entryList(QDir::Files) == QStringList{QStringLiteral("target")}));
    if (spoil == u"lock link") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
}

void TestGuard::secondGuardIsRefusedUntilTheFirstEnds() {
    std::optional<InstanceGuard> first;
    first.emplace(GuardName("Tavrel.exe"));
    QCOMPARE(first->state(), State::Acquired);
    {
        const InstanceGuard second(GuardName("Tavrel.exe"));
        QCOMPARE(second.state(), State::AlreadyRunning);
    }
    first.reset();
    // The file stays behind but holds no lock: the next copy runs.
    QVERIFY(QFile::exists(Runtime() + u'/' + LockName));
    const InstanceGuard next(GuardName("Tavrel.exe"));
    QCOMPARE(next.state(), State::Acquired);
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
