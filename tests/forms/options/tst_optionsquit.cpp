// The program ends when its last window closes. OK in the options dialog closes the dialog before
// its message: the message must still be seen when the dialog was the last window, and the
// program must end only once it is dismissed. Runs the real event loop on the X11 platform.
#include "formfixture.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/frmpad.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class OptionsQuitTest : public QObject
{
    Q_OBJECT

private slots:
    void messageOutlivesLastWindow_data();
    void messageOutlivesLastWindow();
};

void OptionsQuitTest::messageOutlivesLastWindow_data()
{
    QTest::addColumn<bool>("keypadOpen");
    QTest::newRow("keypad closed first: the dialog is the last window") << false;
    QTest::newRow("keypad still open") << true;
}

void OptionsQuitTest::messageOutlivesLastWindow()
{
    QFETCH(bool, keypadOpen);
    testsupport::FormFixture fixture;
    QVERIFY(fixture.isValid());
    QVERIFY(QApplication::quitOnLastWindowClosed());

    auto* pad = qobject_cast<frmPad*>(fixture.registry.showForm(idFrmPad));
    pad->ui().mnuOption->trigger();
    auto* options = qobject_cast<frmOptions*>(fixture.registry.form(idFrmOptions));
    QVERIFY(options && options->isLoaded());

    bool quitSeen = false;
    bool messageShownAlone = false;
    bool messageDismissed = false;
    bool quitBeforeDismissal = false;
    bool quitWhileKeypadOpen = false;
    bool watchdogFired = false;
    QMetaObject::Connection onQuit = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] {
        quitSeen = true;
        quitBeforeDismissal = !messageDismissed;
    });

    QTimer::singleShot(0, this, [&] {
        if (!keypadOpen)
            pad->unload();
        // Blocks in the message until the timer below answers it.
        options->ui().btnOk->click();
    });
    // Time enough for a quit that the closing dialog set off to arrive while the message shows.
    QTimer::singleShot(400, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        messageShownAlone = !options->isLoaded();
        messageDismissed = true;
        box->button(QMessageBox::Ok)->click();
        if (keypadOpen) {
            QTimer::singleShot(300, this, [&] {
                quitWhileKeypadOpen = quitSeen;
                pad->unload();
            });
        }
    });
    QTimer::singleShot(10000, this, [&] {
        watchdogFired = true;
        QApplication::quit();
    });

    QApplication::exec();
    disconnect(onQuit);

    QVERIFY2(!watchdogFired, "the program did not end once its last window had closed");
    QVERIFY2(messageDismissed, "the message was not on screen 400 ms after OK");
    QVERIFY(messageShownAlone);
    QVERIFY2(!quitBeforeDismissal, "the program ended before the message was dismissed");
    QVERIFY2(!quitWhileKeypadOpen, "the program ended with the keypad window still open");
    QVERIFY(quitSeen);
}

QTEST_MAIN(OptionsQuitTest)
#include "tst_optionsquit.moc"
