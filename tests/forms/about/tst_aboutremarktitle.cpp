// The about box's remark has no title of its own: on the desktop it carries the application's
// random title, as start-up sets it, while the program's name stays "Quil". Read back from the X
// server, as the window manager sees it.
#include "app/appquilclass.h"
#include "app/mainmod.h"
#include "desktop.h"
#include "forms/about/frmabout.h"
#include "forms/controls/dialog.h"
#include "forms/controls/frame.h"
#include "messagewatcher.h"
#include "platform/fake/fakewindowsystem.h"
#include "store/appfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class AboutRemarkTitleTest : public QObject
{
    Q_OBJECT

private slots:
    void remarkShowsApplicationTitle();
};

void AboutRemarkTitleTest::remarkShowsApplicationTitle()
{
    QTemporaryDir folder;
    store::setAppFolder(folder.path());
    // A runtime folder of its own: a quil of another test on the same display holds the real lock.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    platform::setDesktop(std::make_unique<platform::fake::FakeWindowSystem>());
    QCoreApplication::setApplicationName(QStringLiteral("Quil"));
    const std::unique_ptr<mainmod::Run> run = mainmod::start();
    QVERIFY(run);
    const QString title = run->registry.applicationTitle();
    QVERIFY2(title.toInt() >= 666 && title.toInt() <= 1331, qPrintable(title));

    auto* about = qobject_cast<frmAbout*>(run->registry.showForm(idFrmAbout));
    const frmAbout::Controls& c = about->ui();
    QVERIFY(QTest::qWaitForWindowExposed(c.window));

    QString netWmName;
    MessageWatcher watcher([&](const SeenMessage& m) {
        netWmName = testsupport::run(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(m.box->winId()), QStringLiteral("_NET_WM_NAME")});
    });
    QTest::mouseDClick(c.window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       c.Frame1->mapTo(c.window, QPoint(150, 230)));
    run->registry.resetForms();
    store::setAppFolder(QString());

    QCOMPARE(watcher.seen.size(), 1);
    static const QRegularExpression value(QStringLiteral("= \"(.*)\""));
    QCOMPARE(value.match(netWmName).captured(1), title);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quil"));
}

QTEST_MAIN(AboutRemarkTitleTest)
#include "tst_aboutremarktitle.moc"
