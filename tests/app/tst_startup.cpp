// Start-up: the random title, the shared generator and the single-instance message.
#include "app/appquilclass.h"
#include "app/mainmod.h"
#include "forms/controls/random.h"
#include "forms/form.h"
#include "platform/fake/fakewindowsystem.h"
#include "platform/instancelock.h"
#include "store/appfolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <optional>
#include <set>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void titleIsWholeNumberInRange_data();
    void titleIsWholeNumberInRange();
    void titleOfEveryDrawIsInRange();
    void systemGeneratorStaysBelowOne();
    void systemGeneratorDiffersBetweenRuns();
    void secondInstanceShowsMessageOnly();
    void claimAndLock_data();
    void claimAndLock();
};

void StartupTest::titleIsWholeNumberInRange_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<QString>("title");
    QTest::newRow("zero") << 0.0f << QStringLiteral("666");
    QTest::newRow("half") << 0.5f << QStringLiteral("999");
    QTest::newRow("just below one") << std::nextafter(1.0f, 0.0f) << QStringLiteral("1331");
    QTest::newRow("smallest step") << std::nextafter(0.0f, 1.0f) << QStringLiteral("666");
    // 1/666 as a float lies just above 1/666: one step up.
    QTest::newRow("one step") << (1.0f / 666.0f) << QStringLiteral("667");
    QTest::newRow("just below 999/666-1") << std::nextafter(333.0f / 666.0f, 0.0f) << QStringLiteral("998");
}

void StartupTest::titleIsWholeNumberInRange()
{
    QFETCH(float, r);
    QFETCH(QString, title);
    QCOMPARE(mainmod::titleText(r), title);
}

void StartupTest::titleOfEveryDrawIsInRange()
{
    // Every float of the top 2^-16 below 1, and a sweep over the rest: never 1332, never a fraction.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{3,4}$"));
    float r = std::nextafter(1.0f, 0.0f);
    for (int i = 0; i < 1 << 16; ++i, r = std::nextafter(r, 0.0f)) {
        const int n = mainmod::titleNumber(r);
        QVERIFY2(n >= 666 && n <= 1331, qPrintable(QStringLiteral("r=%1 gave %2").arg(double(r), 0, 'g', 10).arg(n)));
    }
    for (int i = 0; i <= 100000; ++i) {
        const float x = static_cast<float>(i) / 100001.0f;
        const QString text = mainmod::titleText(x);
        QVERIFY2(digits.match(text).hasMatch(), qPrintable(text));
        const int n = text.toInt();
        QVERIFY(n >= 666 && n <= 1331);
    }
}

void StartupTest::systemGeneratorStaysBelowOne()
{
    auto source = quil::makeSystemRandomSource();
    std::set<int> buckets;
    for (int i = 0; i < 200000; ++i) {
        const float r = source->next();
        QVERIFY(r >= 0.0f && r < 1.0f);
        buckets.insert(static_cast<int>(r * 100));
    }
    QCOMPARE(buckets.size(), size_t(100));
}

void StartupTest::systemGeneratorDiffersBetweenRuns()
{
    // Two generators seeded at the same moment: entropy, not the clock, decides.
    auto a = quil::makeSystemRandomSource();
    auto b = quil::makeSystemRandomSource();
    QList<float> first, second;
    for (int i = 0; i < 8; ++i) {
        first << a->next();
        second << b->next();
    }
    QVERIFY(first != second);
}

void StartupTest::secondInstanceShowsMessageOnly()
{
    QTemporaryDir folder;
    store::setAppFolder(folder.path());
    // A runtime folder of its own: a quil of another test on the same display holds the real lock.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto* fake = new platform::fake::FakeWindowSystem;
    platform::setDesktop(std::unique_ptr<platform::Desktop>(fake));

    platform::InstanceLock running;
    QVERIFY(running.tryAcquire());

    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int otherWindows = -1;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        otherWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != box && w->isVisible())
                ++otherWindows;
        }
        box->accept();
    });
    QVERIFY(!mainmod::start());
    QCOMPARE(text, QStringLiteral("Ok, Quil is already running..."));
    QCOMPARE(title, QStringLiteral("Quil"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(otherWindows, 0);
    // The running keypad is asked to come forward before anything else; nothing is claimed.
    QCOMPARE(fake->calls().value(0), QStringLiteral("raise"));
    QVERIFY(!fake->calls().contains(QStringLiteral("claim")));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("config.ini"))));
}

// Who holds the lock file and who holds the desktop's claim decide what the start says and does.
void StartupTest::claimAndLock_data()
{
    QTest::addColumn<bool>("lockHeld"); // by another Quil, which left the note "x11 1200000 1400000"
    QTest::addColumn<bool>("claimHeld"); // by another process
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("claimCalls"); // "claim", "takeover" and "raise" requests, in order
    QTest::addColumn<bool>("starts");

    const QString running = QStringLiteral("Ok, Quil is already running...");
    const int info = QMessageBox::Information;
    QTest::newRow("another Quil: its keypad is raised by its note, the claim is not asked for")
        << true << false << "en" << running << info << QStringList{"raise x11 1200000 1400000"} << false;
    QTest::newRow("another Quil holding the claim too: the same")
        << true << true << "es" << running << info << QStringList{"raise x11 1200000 1400000"} << false;
    const QString english = QStringLiteral("Another program holds the single-instance claim of Quil on this desktop. "
                                           "No other Quil is running, so Quil starts anyway.");
    const QString spanish
        = QStringLiteral("Otro programa tiene la reserva de instancia única de Quil en este "
                         "escritorio. No hay otro Quil en marcha, así que Quil se inicia igualmente.");
    QTest::newRow("a squatter, no other Quil: told in English, the claim taken over, the keypad starts")
        << false << true << "en" << english << int(QMessageBox::Warning) << QStringList{"claim", "takeover"} << true;
    QTest::newRow("a squatter, told in Spanish")
        << false << true << "es" << spanish << int(QMessageBox::Warning) << QStringList{"claim", "takeover"} << true;
}

void StartupTest::claimAndLock()
{
#ifdef Q_OS_WIN
    // The Windows claim is a named mutex, and the running keypad is published in a named section
    // that a second start checks itself: the lock file and its note are the POSIX form.
    QSKIP("the lock file and its note exist on POSIX systems only");
#endif
    QFETCH(bool, lockHeld);
    QFETCH(bool, claimHeld);
    QFETCH(QString, language);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QStringList, claimCalls);
    QFETCH(bool, starts);

    QTemporaryDir folder;
    store::setAppFolder(folder.path());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("locale")));
    QVERIFY(QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/") + language,
                        folder.filePath(QStringLiteral("locale/")) + language));
    QFile config(folder.filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[QuilConfig]\nlanguage=" + language.toUtf8() + "\n");
    config.close();
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto* fake = new platform::fake::FakeWindowSystem;
    fake->setClaimedElsewhere(claimHeld);
    platform::setDesktop(std::unique_ptr<platform::Desktop>(fake));

    std::optional<platform::InstanceLock> other;
    if (lockHeld) {
        other.emplace();
        QVERIFY(other->tryAcquire());
        other->setNote("x11 1200000 1400000");
    }

    QString text;
    int shownIcon = -1;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        shownIcon = box->icon();
        box->accept();
    });
    std::unique_ptr<mainmod::Run> run = mainmod::start();
    QCOMPARE(bool(run), starts);
    QCOMPARE(text, message);
    QCOMPARE(shownIcon, icon);
    QStringList calls;
    for (const QString& call : fake->calls()) {
        if (call.startsWith(QLatin1String("claim")) || call.startsWith(QLatin1String("takeover"))
            || call.startsWith(QLatin1String("raise")))
            calls << call;
    }
    QCOMPARE(calls, claimCalls);
    if (starts) {
        // A later start finds the note of this one beside the lock.
        platform::InstanceLock later;
        QVERIFY(!later.tryAcquire());
        QCOMPARE(later.holderNote(), QByteArray("fake-note"));
        QVERIFY(run->registry.form(idFrmPad)->window()->isVisible());
    }
    run.reset();
    if (starts) {
        // The lock goes with the run that took it.
        platform::InstanceLock after;
        QVERIFY(after.tryAcquire());
    }
    platform::setDesktop(nullptr);
    store::setAppFolder(QString());
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
