// SPDX-License-Identifier: MIT
// What Copy puts on the clipboard, while the built program runs and after it has ended,
// read by X clients on an X server of the test's own.
#include "program_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace tavrel::test;

namespace {

const QString ClipboardManager = QStringLiteral(CLIPBOARD_MANAGER_EXECUTABLE);

// Busy processes, one a core, for as long as the object lives: a loaded machine.
class Load {
public:
    explicit Load(int processes) {
        for (int i = 0; i < processes; ++i) {
            auto& busy = *busy_.emplace_back(std::make_unique<QProcess>());
            XServer::EndWithTest(busy);
            busy.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    ~Load() {
        for (const auto& busy : busy_) {
            busy->kill();
            busy->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> busy_;
};

} // namespace

class TestProgramClipboard : public ProgramTest {
    Q_OBJECT

public:
    TestProgramClipboard() : ProgramTest({QStringLiteral("xclip")}) {}

private slots:
    void convertsAndCopiesAsTyped();
    void copiedTextOutlivesTheProgram_data();
    void copiedTextOutlivesTheProgram();
    void clipboardManagerTakesTheText();
    void keeperEndsWithTheXServer();
    void readsDuringCopyAndEndAreAnswered();
    void keeperServesLatin1AsString_data();
    void keeperServesLatin1AsString();
    void keeperServesTheWindowsDisplay();
};

void TestProgramClipboard::convertsAndCopiesAsTyped() {
    REQUIRE_X(fixture_);
    QString why;
    QProcess& program = fixture_.Start(fixture_.X()->Environment());
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));

    // Focus starts in the first field; Enter moves on, and at the end presses GO.
    QVERIFY_RAN(Type(*fixture_.X(), window, KeyNames("7 F Return 7 F Return Return")));
    QVERIFY_RAN(Click(*fixture_.X(), window, CopyButtonCenter));

    // The program owns the selection, so it must still be running to answer.
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*fixture_.X()), QByteArray("16383"), 5000);
    QCOMPARE(program.state(), QProcess::Running);
}

void TestProgramClipboard::copiedTextOutlivesTheProgram_data() {
    QTest::addColumn<bool>("decimalToHex");
    QTest::addColumn<bool>("nibbles");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("text");
    // 7F 7F is 127 * 128 + 127; 00 01 02 0C is 1 * 256 + 2 * 16 + 12.
    QTest::newRow("hex to decimal, bytes")
        << false << false << KeyNames("7 F Return 7 F Return Return") << QByteArray("16383");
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
void TestProgramClipboard::copiedTextOutlivesTheProgram() {
    REQUIRE_X(fixture_);
    QFETCH(bool, decimalToHex);
    QFETCH(bool, nibbles);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, text);

    QString why;
    QProcess& program = fixture_.Start(fixture_.X()->Environment());
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    if (nibbles) {
        QVERIFY_RAN(Click(*fixture_.X(), window, NibbleBoxCenter));
    }
    if (decimalToHex) {
        QVERIFY_RAN(Click(*fixture_.X(), window, DecimalToHexCenter));
    }
    QVERIFY_RAN(Click(*fixture_.X(), window, decimalToHex ? DecimalFieldCenter : FirstFieldCenter));
    QVERIFY_RAN(Type(*fixture_.X(), window, keys));
    QVERIFY_RAN(Click(*fixture_.X(), window, CopyButtonCenter));
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*fixture_.X()), text, 5000);
    QCOMPARE(KeeperPids(fixture_.X()->Display()), QList<qint64>{});

    QVERIFY_RAN(Click(*fixture_.X(), window, EndButtonCenter));
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(Described(program)));
    QCOMPARE(Clipboard(*fixture_.X()), text);
    // Every form a client may ask for; the texts are ASCII, so Latin-1 too.
    QStringList targets = QString::fromLatin1(Clipboard(*fixture_.X(), QStringLiteral("TARGETS")))
                              .split(u'\n', Qt::SkipEmptyParts);
    targets.sort();
    QCOMPARE(targets, QString::fromLatin1("STRING TARGETS TEXT TIMESTAMP UTF8_STRING").split(u' '));
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT"}) {
        QCOMPARE(Clipboard(*fixture_.X(), QString::fromLatin1(target)), text);
    }

    // One keeper, holding nothing of the program's but the socket it was fed through:
    // no guard, no pipe of whoever started the program.
    const QList<qint64> keepers = KeeperPids(fixture_.X()->Display());
    QCOMPARE(keepers.size(), 1);
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(keepers.first());
    QCOMPARE(ReadLink(fds + u'1'), QStringLiteral("/dev/null"));
    QCOMPARE(ReadLink(fds + u'2'), QStringLiteral("/dev/null"));
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString target = ReadLink(fds + fd);
        QVERIFY2(target.startsWith(u"socket:") || target == u"/dev/null",
                 qPrintable(fd + QStringLiteral(" -> ") + target));
    }

    // A new start while the text is served is a copy like any other.
    QProcess& next = fixture_.Start(fixture_.X()->Environment());
    QVERIFY2(!WaitForWindow(*fixture_.X(), next, why).isEmpty(), qPrintable(why));
    next.kill();
    next.waitForFinished();
    QCOMPARE(Clipboard(*fixture_.X()), text);

    // Another program copies: the keeper gives way and ends.
    QProcess other;
    other.setProcessEnvironment(fixture_.X()->Environment());
    other.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-quiet"), QStringLiteral("-loops"), QStringLiteral("1")});
    QVERIFY(other.waitForStarted());
    other.write("other");
    other.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(KeeperPids(fixture_.X()->Display()), QList<qint64>{}, 5000);
    QCOMPARE(Clipboard(*fixture_.X()), QByteArray("other"));
    other.kill();
    other.waitForFinished();
}

// Where a clipboard manager runs, it is asked to take the text and no keeper starts.
void TestProgramClipboard::clipboardManagerTakesTheText() {
    REQUIRE_X(fixture_);
    QProcess manager;
    manager.setProcessEnvironment(fixture_.X()->Environment());
    XServer::EndWithTest(manager);
    manager.start(ClipboardManager, {});
    QVERIFY2(manager.waitForReadyRead(StartTimeoutMs), manager.readAllStandardError().constData());
    QCOMPARE(manager.readLine(), QByteArray("ready\n"));

    QString why;
    QProcess& program = fixture_.Start(fixture_.X()->Environment());
    const QString window = WaitForWindow(*fixture_.X(), program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    QVERIFY_RAN(Type(*fixture_.X(), window, KeyNames("7 F Return 7 F Return Return")));
    QVERIFY_RAN(Click(*fixture_.X(), window, CopyButtonCenter));
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*fixture_.X()), QByteArray("16383"), 5000);

    QVERIFY_RAN(Click(*fixture_.X(), window, EndButtonCenter));
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(Described(program)));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += manager.readAll()).contains("SAVE_TARGETS"), 5000);
    QCOMPARE(KeeperPids(fixture_.X()->Display()), QList<qint64>{});
    manager.kill();
    manager.waitForFinished();
}

// The keeper does not outlive the display: when the X server goes, as at logout, so does it.
void TestProgramClipboard::keeperEndsWithTheXServer() {
    REQUIRE_X(fixture_);
    auto own = std::make_unique<XServer>(XServer::WindowManager::Openbox);
    QVERIFY2(own->Error().isEmpty(), qPrintable(own->Error()));
    const QString display = own->Display();
    QString why;
    QProcess& program = fixture_.Start(own->Environment());
    const QString window = WaitForWindow(*own, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    QVERIFY_RAN(Type(*own, window, KeyNames("7 F Return 7 F Return Return")));
    QVERIFY_RAN(Click(*own, window, CopyButtonCenter));
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(*own), QByteArray("16383"), 5000);
    QVERIFY_RAN(Click(*own, window, EndButtonCenter));
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QCOMPARE(KeeperPids(display).size(), 1);

    own.reset();
    QTRY_COMPARE_WITH_TIMEOUT(KeeperPids(display), QList<qint64>{}, 5000);
}

// Reads of the clipboard fired while Copy and END are clicked, on a loaded machine: every
// one gets an answer within a second, from the program, from the keeper, or that there
// is nothing. A read left unanswered stalls the pasting program. TAVREL_CLIPBOARD_ROUNDS
// sets the number of rounds.
void TestProgramClipboard::readsDuringCopyAndEndAreAnswered() {
    REQUIRE_X(fixture_);
    const int rounds = qEnvironmentVariableIsSet("TAVREL_CLIPBOARD_ROUNDS")
                           ? qEnvironmentVariableIntValue("TAVREL_CLIPBOARD_ROUNDS")
                           : 8;
    // Reads every 5 ms from the clicks on until the program has ended, so that some fall
    // into the handover.
    constexpr int Readers = 60;
    constexpr int AnswerMs = 1000;
    const Load load(QThread::idealThreadCount());
    XServer& x = *fixture_.X();
    int retried = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString context = QStringLiteral("round %1: ").arg(round);
        // The pointer left on END by the last round would raise END's tool tip over it.
        QVERIFY_RAN(x.Run(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}));
        QString why;
        QProcess& program = fixture_.Start(x.Environment());
        const QString window = WaitForWindow(x, program, why);
        QVERIFY2(!window.isEmpty(), qPrintable(context + why));
        QVERIFY_RAN(Type(x, window, KeyNames("7 F Return 7 F Return Return")));

        QProcess clicks;
        clicks.setProcessEnvironment(x.Environment());
        clicks.start(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                      QString::number(CopyButtonCenter.x()), QString::number(CopyButtonCenter.y()),
                      QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                      QStringLiteral("0.1"), QStringLiteral("mousemove"),
                      QStringLiteral("--window"), window, QString::number(EndButtonCenter.x()),
                      QString::number(EndButtonCenter.y()), QStringLiteral("click"),
                      QStringLiteral("1")});
        std::vector<std::unique_ptr<QProcess>> readers;
        std::vector<QElapsedTimer> started(Readers);
        std::vector<qint64> took(Readers, -1);
        for (int i = 0; i < Readers && (i < 4 || !Ended(program, 0)); ++i) {
            auto& reader = *readers.emplace_back(std::make_unique<QProcess>());
            reader.setProcessEnvironment(x.Environment());
            XServer::EndWithTest(reader);
            started[static_cast<std::size_t>(i)].start();
            reader.start(
                QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
            QThread::msleep(5);
        }
        const QDeadlineTimer deadline(AnswerMs * 3);
        for (bool waiting = true; waiting && !deadline.hasExpired();) {
            waiting = false;
            for (int i = 0; i < static_cast<int>(readers.size()); ++i) {
                const auto index = static_cast<std::size_t>(i);
                if (took[index] < 0 && readers[index]->state() == QProcess::NotRunning) {
                    took[index] = started[index].elapsed();
                }
                waiting = waiting || took[index] < 0;
            }
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < static_cast<int>(readers.size()); ++i) {
            const auto index = static_cast<std::size_t>(i);
            const QByteArray text = readers[index]->readAllStandardOutput();
            QVERIFY2(
                took[index] >= 0 && took[index] < AnswerMs,
                qPrintable(context + QStringLiteral("read %1 took %2 ms").arg(i).arg(took[index])));
            QVERIFY2(text.isEmpty() || text == "16383",
                     qPrintable(context + QString::fromLatin1(text)));
            readers[index]->kill();
            readers[index]->waitForFinished();
        }
        QVERIFY2(Ended(clicks, StartTimeoutMs),
                 qPrintable(context + QStringLiteral("xdotool hung")));
        // Now and then, on a busy machine, the synthetic clicks of a round reach no button
        // (not even a second END would): such a round shows nothing of the handover, and
        // is run again, a few times at most.
        if (!Ended(program, 3000)) {
            qWarning("%sthe clicks were not taken; the round is run again", qPrintable(context));
            QVERIFY2(++retried <= rounds / 2 + 1, "too many rounds without the clicks taken");
            --round;
        }
        fixture_.Cleanup();
        QString skip;
        QVERIFY(fixture_.Init(skip).isEmpty() && skip.isEmpty());
    }
}

void TestProgramClipboard::keeperServesLatin1AsString_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("latin1"); // empty: not offered as STRING
    QTest::newRow("ASCII") << QByteArray("7F 7F") << QByteArray("7F 7F");
    QTest::newRow("E acute") << QByteArray("\xC3\x89") << QByteArray("\xC9");
    QTest::newRow("y diaeresis, the last of Latin-1")
        << QByteArray("\xC3\xBF") << QByteArray("\xFF");
    QTest::newRow("no-break space, the first past ASCII's controls")
        << QByteArray("a\xC2\xA0z") << QByteArray("a\xA0z");
    QTest::newRow("hiragana a, outside Latin-1") << QByteArray("\xE3\x81\x82") << QByteArray();
}

// The keeper as the program feeds it, on its own: the STRING target is ISO Latin-1, one
// byte a character, and UTF8_STRING the text as it came.
void TestProgramClipboard::keeperServesLatin1AsString() {
    REQUIRE_X(fixture_);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, latin1);
    XServer& x = *fixture_.X();
    QProcess keeper;
    keeper.setProcessEnvironment(x.Environment());
    XServer::EndWithTest(keeper);
    keeper.start(KeeperPath(), {});
    QVERIFY(keeper.waitForStarted());
    keeper.write(utf8);
    keeper.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(x, QStringLiteral("UTF8_STRING")), utf8, 5000);
    QCOMPARE(Clipboard(x, QStringLiteral("STRING")), latin1);
    keeper.kill();
    keeper.waitForFinished();
}

// The window on the display -display names, DISPLAY naming another: after END the keeper
// serves the text where it was copied.
void TestProgramClipboard::keeperServesTheWindowsDisplay() {
    REQUIRE_X(fixture_);
    auto other = std::make_unique<XServer>(XServer::WindowManager::None);
    QVERIFY2(other->Error().isEmpty(), qPrintable(other->Error()));
    XServer& x = *fixture_.X();
    QProcessEnvironment environment = x.Environment();
    environment.insert(QStringLiteral("DISPLAY"), other->Display());
    QString why;
    QProcess& program = fixture_.Start(environment, ProgramFixture::Outputs::Open,
                                       {QStringLiteral("-display"), x.Display()});
    const QString window = WaitForWindow(x, program, why);
    QVERIFY2(!window.isEmpty(), qPrintable(why));
    QVERIFY_RAN(Type(x, window, KeyNames("7 F Return 7 F Return Return")));
    QVERIFY_RAN(Click(x, window, CopyButtonCenter));
    QTRY_COMPARE_WITH_TIMEOUT(Clipboard(x), QByteArray("16383"), 5000);
    QVERIFY_RAN(Click(x, window, EndButtonCenter));
    QVERIFY2(Ended(program, StartTimeoutMs), "END did not end the program");
    QCOMPARE(Clipboard(x), QByteArray("16383"));
    QCOMPARE(KeeperPids(x.Display()).size(), 1);
    QCOMPARE(KeeperPids(other->Display()), QList<qint64>{});
}

QTEST_GUILESS_MAIN(TestProgramClipboard)
#include "tst_program_clipboard.moc"
