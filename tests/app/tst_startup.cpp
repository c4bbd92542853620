// Start-up: the random title, the shared generator and the single-instance message.
#include "app/appquilclass.h"
#include "app/mainmod.h"
#include "app/random.h"
#include "platform/fake/fakewindowsystem.h"
#include "platform/instancelock.h"
#include "store/appfolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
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
    QCOMPARE(mainmod::TitleText(r), title);
}

void StartupTest::titleOfEveryDrawIsInRange()
{
    // Every float of the top 2^-16 below 1, and a sweep over the rest: never 1332, never a fraction.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{3,4}$"));
    float r = std::nextafter(1.0f, 0.0f);
    for (int i = 0; i < 1 << 16; ++i, r = std::nextafter(r, 0.0f)) {
        const int n = mainmod::TitleNumber(r);
        QVERIFY2(n >= 666 && n <= 1331, qPrintable(QStringLiteral("r=%1 gave %2").arg(double(r), 0, 'g', 10).arg(n)));
    }
    for (int i = 0; i <= 100000; ++i) {
        const float x = static_cast<float>(i) / 100001.0f;
        const QString text = mainmod::TitleText(x);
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
    platform::setHost(std::unique_ptr<platform::WindowSystem>(fake));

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
    QVERIFY(!mainmod::Main());
    QCOMPARE(text, QStringLiteral("Ok, Quil is already running..."));
    QCOMPARE(title, QStringLiteral("Quil"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(otherWindows, 0);
    QCOMPARE(fake->calls().value(0), QStringLiteral("init"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("config.ini"))));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
