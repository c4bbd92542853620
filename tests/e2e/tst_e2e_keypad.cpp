// The real keypad under the test X server: clicks at the keys' real positions, the clipboard as
// another X client sees it, always-on-top through the window manager, and the settings on close.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;

class KeypadE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void clickedKeysReachClipboard();
    void alwaysOnTopSwitchKeepsGeometry();
};

void KeypadE2ETest::clickedKeysReachClipboard()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    const KeypadView view(pad.geometry);
    const std::array<QString, 10> shown = view.waitForDigits();
    QString sorted;
    for (const QString& d : shown)
        sorted += d;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, QStringLiteral("0123456789"));

    // Clicked in an order of our own: 3, 1, 4, 1, 5, 9, 2, 6, 8, 7, 0 (key 1 twice).
    const QList<int> order{3, 1, 4, 1, 5, 9, 2, 6, 8, 7, 0};
    QString expected;
    for (int k : order) {
        testsupport::clickAt(view.keyCentre(k));
        expected += shown[k];
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));
    desktop.activate(pad.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad.id; }, testsupport::StateMs));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QVERIFY(testsupport::waitUntil([&] { return QApplication::clipboard()->text() != QLatin1String("before"); },
                                   testsupport::StateMs));
    QCOMPARE(QApplication::clipboard()->text(), expected);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

void KeypadE2ETest::alwaysOnTopSwitchKeepsGeometry()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    QVERIFY(pad.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
    const KeypadView view(pad.geometry);

    testsupport::clickAt(view.onTopBoxCentre());
    QVERIFY2(testsupport::waitUntil([&] {
                 return !desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
             }),
             qPrintable(desktop.window(pad.id).states.join(u' ')));
    QCOMPARE(desktop.window(pad.id).geometry, pad.geometry);

    testsupport::clickAt(view.onTopBoxCentre());
    QVERIFY(testsupport::waitUntil(
        [&] { return desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }));
    QCOMPARE(desktop.window(pad.id).geometry, pad.geometry);
    QCOMPARE(desktop.window(pad.id).id, pad.id); // the same native window, not a new one

    testsupport::clickAt(view.onTopBoxCentre());
    QVERIFY(testsupport::waitUntil(
        [&] { return !desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }));
    desktop.closeWindow(pad.id);
    QVERIFY(quil.waitForExit());
    const QByteArray config = quil.readConfig();
    QVERIFY2(config.contains("AlwaysOnTop=0"), config.constData());
    QVERIFY2(config.contains("SetOverActiveWnd=0"), config.constData());
    QVERIFY2(config.contains("timExec=250"), config.constData());
}

QTEST_MAIN(KeypadE2ETest)
#include "tst_e2e_keypad.moc"
