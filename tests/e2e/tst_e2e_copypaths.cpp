// Every way of copying from the real keypad's field, masked and shown: a copy reaches the clipboard
// with the secret mark and is taken back after the delay, a selection never reaches the primary
// selection, and nothing is handed to a clipboard manager when quil is told to end.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::QuilProcess;

namespace {

const QString Digits = QStringLiteral("1357");
constexpr int ClearMs = 2000;

QString text(QClipboard::Mode mode)
{
    return QApplication::clipboard()->text(mode);
}

QByteArray secretMark()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->data(QStringLiteral("x-kde-passwordManagerHint")) : QByteArray();
}

void key(const QString& keys)
{
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Whether another client holds the keyboard: a menu that is open does.
bool keyboardGrabbed()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr),
        &std::free);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_disconnect(c);
    return grabbed;
}

// The keypad of a running quil in buffer mode.
struct Keypad
{
    Keypad()
    {
        quil.writeConfig("[QuilPad]\nClipboardClear=" + QByteArray::number(ClearMs / 1000) + "\n");
        quil.start();
        pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    }

    QPoint field() const { return testsupport::KeypadView(pad.geometry).fieldCentre(); }

    // The field holds the digits alone, and has the focus.
    void fill()
    {
        testsupport::clickAt(field());
        key(QStringLiteral("ctrl+a"));
        testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("type"), Digits});
    }

    void showDigits() { testsupport::clickAt(testsupport::KeypadView(pad.geometry).maskBoxCentre()); }

    Desktop desktop;
    QuilProcess quil;
    ClientWindow pad;
};

} // namespace

class CopyPathsE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void everyCopyIsSecret_data();
    void everyCopyIsSecret();

private:
    // Does `action` on the field, which holds the digits; false when a step could not be done.
    bool perform(Keypad& keypad, const QString& action);
};

void CopyPathsE2ETest::everyCopyIsSecret_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("action");
    const QStringList actions{QStringLiteral("ctrl+c"),       QStringLiteral("ctrl+Insert"),
                              QStringLiteral("menu Copy"),    QStringLiteral("menu Cut"),
                              QStringLiteral("ctrl+x"),       QStringLiteral("shift+Delete"),
                              QStringLiteral("mouse select"), QStringLiteral("keyboard select")};
    for (bool masked : {true, false}) {
        for (const QString& action : actions)
            QTest::addRow("%s, %s", masked ? "masked" : "shown", qPrintable(action)) << masked << action;
    }
}

bool CopyPathsE2ETest::perform(Keypad& keypad, const QString& action)
{
    keypad.fill();
    if (action == QLatin1String("mouse select")) {
        // A double click selects the field's one word; the copy after it shows that it did.
        const QPoint at = keypad.field();
        testsupport::run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                          QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        key(QStringLiteral("ctrl+Insert"));
        return true;
    }
    if (action == QLatin1String("keyboard select")) {
        key(QStringLiteral("End"));
        key(QStringLiteral("shift+Home"));
        key(QStringLiteral("ctrl+Insert"));
        return true;
    }
    key(QStringLiteral("ctrl+a"));
    if (!action.startsWith(QLatin1String("menu "))) {
        key(action);
        return true;
    }
    const QPoint at = keypad.field();
    testsupport::run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("3")});
    if (!testsupport::waitUntil(keyboardGrabbed, 5000))
        return false;
    // The entries' access keys: &Copy, Cu&t.
    key(action.endsWith(QLatin1String("Copy")) ? QStringLiteral("c") : QStringLiteral("t"));
    return true;
}

void CopyPathsE2ETest::everyCopyIsSecret()
{
    QFETCH(bool, masked);
    QFETCH(QString, action);
    Keypad keypad;
    QVERIFY(keypad.pad.id);
    if (!masked)
        keypad.showDigits();
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // The copy: on the clipboard, marked, and not on the primary selection.
    QVERIFY2(perform(keypad, action), "the field's context menu did not open");
    QVERIFY2(
        testsupport::waitUntil([] { return text(QClipboard::Clipboard) == Digits; }, 5000),
        qPrintable(QStringLiteral("the clipboard holds \"%1\", expected the digits").arg(text(QClipboard::Clipboard))));
    QElapsedTimer sinceSeen;
    sinceSeen.start();
    QCOMPARE(secretMark(), QByteArray("secret"));
    QVERIFY2(text(QClipboard::Selection) != Digits, "the digits are on the primary selection");

    // Gone after the delay, from both.
    QVERIFY2(testsupport::waitUntil([] { return text(QClipboard::Clipboard) != Digits; }, ClearMs + 5000),
             "the copy is still on the clipboard after the delay");
    QVERIFY(testsupport::waitUntil([&] { return sinceSeen.elapsed() > ClearMs + 1000; }, ClearMs + 5000));
    QVERIFY2(text(QClipboard::Clipboard) != Digits, "the copy came back");
    QVERIFY2(text(QClipboard::Selection) != Digits, "the digits are on the primary selection after the delay");

    // Copied again, and quil told to end at once: a clipboard manager is asked to keep nothing.
    QProcess manager;
    manager.start(QStringLiteral(CLIPBOARD_MANAGER), {Digits});
    QVERIFY(manager.waitForStarted());
    QVERIFY2(testsupport::waitUntil([&] { return manager.canReadLine(); }, 5000),
             "the clipboard manager did not start");
    QCOMPARE(manager.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(perform(keypad, action));
    QVERIFY(testsupport::waitUntil([] { return text(QClipboard::Clipboard) == Digits; }, 5000));
    keypad.quil.process().terminate();
    QVERIFY(keypad.quil.waitForExit());
    QCOMPARE(keypad.quil.process().exitCode(), 0);
    // quil waits for the manager's answer before it ends: what it asked is already written.
    const QByteArray asked = manager.readAll().trimmed();
    manager.kill();
    manager.waitForFinished();
    QVERIFY2(asked.isEmpty(),
             qPrintable(QStringLiteral("quil asked the clipboard manager to keep the clipboard: %1")
                            .arg(QString::fromLatin1(asked))));
}

QTEST_MAIN(CopyPathsE2ETest)
#include "tst_e2e_copypaths.moc"
