// The about box's remark has no title of its own: on the desktop it carries the application's
// title, as start-up sets it. Read back from the X server, as the window manager sees it.
#include "app/appquilclass.h"
#include "desktop.h"
#include "forms/about/frmabout.h"
#include "forms/controls/dialog.h"
#include "forms/controls/frame.h"
#include "messagewatcher.h"
#include "platform/fake/fakewindowsystem.h"
#include "store/appfolder.h"

#include <QCoreApplication>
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
    platform::setHost(std::make_unique<platform::fake::FakeWindowSystem>());
    QCoreApplication::setApplicationName(QStringLiteral("1234"));

    appQuilClass app;
    auto* about = qobject_cast<frmAbout*>(app.ShowForm(idFrmAbout));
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
    appQuilClass::resetForms();
    store::setAppFolder(QString());

    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().title, QString());
    static const QRegularExpression value(QStringLiteral("= \"(.*)\""));
    QCOMPARE(value.match(netWmName).captured(1), QStringLiteral("1234"));
}

QTEST_MAIN(AboutRemarkTitleTest)
#include "tst_aboutremarktitle.moc"
