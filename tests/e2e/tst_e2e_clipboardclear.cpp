// The real keypad's copies on the clipboard as other X clients see them: readable at once, gone
// after the delay of the settings file, left alone once another program has replaced them, and
// taken back when quil ends, before a clipboard manager could keep them.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"
#include "targetapp.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;
using testsupport::TargetApp;

namespace {

// An X connection of the test's own, apart from Qt's.
class XConnection
{
public:
    XConnection()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~XConnection() { xcb_disconnect(m_c); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t* get() const { return m_c; }

    xcb_atom_t atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t owner(xcb_atom_t selection) const
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr), &std::free);
        return reply ? reply->owner : XCB_NONE;
    }

    xcb_window_t newWindow() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return w;
    }

private:
    xcb_connection_t* m_c;
};

/**
 * A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER, and when a program that owns
 * the clipboard ends and asks it to save the clipboard (SAVE_TARGETS), it fetches the text and keeps it.
 */
class ClipboardManager
{
public:
    ClipboardManager()
    {
        m_window = m_x.newWindow();
        m_manager = m_x.atom("CLIPBOARD_MANAGER");
        m_saveTargets = m_x.atom("SAVE_TARGETS");
        m_clipboard = m_x.atom("CLIPBOARD");
        m_utf8 = m_x.atom("UTF8_STRING");
        m_saved = m_x.atom("QUIL_TEST_SAVED");
        xcb_set_selection_owner(m_x.get(), m_window, m_manager, XCB_CURRENT_TIME);
        xcb_flush(m_x.get());
    }

    bool owns() const { return m_x.ok() && m_x.owner(m_manager) == m_window; }

    /** Handles what has come; whether a program asked to save its clipboard, and what was saved. */
    void poll()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_x.get())) {
            const uint8_t type = e->response_type & ~0x80;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
                if (request->selection == m_manager && request->target == m_saveTargets) {
                    ++m_requests;
                    m_pending = *request;
                    xcb_convert_selection(m_x.get(), m_window, m_clipboard, m_utf8, m_saved, request->time);
                    xcb_flush(m_x.get());
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (notify->requestor == m_window && notify->property == m_saved)
                    takeSaved();
                answerPending();
            }
            std::free(e);
        }
    }

    int requests() const { return m_requests; }
    const QString& saved() const { return m_text; }

private:
    void takeSaved()
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_x.get(), xcb_get_property(m_x.get(), 1, m_window, m_saved, XCB_ATOM_ANY, 0, 4096),
                                   nullptr),
            &std::free);
        if (reply)
            m_text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                       xcb_get_property_value_length(reply.get()));
    }

    // The program that asked waits for the answer before it ends.
    void answerPending()
    {
        if (!m_pending.requestor)
            return;
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = m_pending.time;
        answer.requestor = m_pending.requestor;
        answer.selection = m_pending.selection;
        answer.target = m_pending.target;
        answer.property = m_pending.property;
        xcb_send_event(m_x.get(), 0, m_pending.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        xcb_flush(m_x.get());
        m_pending = {};
    }

    XConnection m_x;
    xcb_window_t m_window = 0;
    xcb_atom_t m_manager = 0;
    xcb_atom_t m_saveTargets = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_utf8 = 0;
    xcb_atom_t m_saved = 0;
    xcb_selection_request_event_t m_pending{};
    int m_requests = 0;
    QString m_text;
};

// The keypad of a running quil, with digits clicked into its field.
struct Keypad
{
    explicit Keypad(const QByteArray& config)
    {
        quil.writeConfig(config);
        quil.start();
        pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    }

    // Clicks three keys and then the copy picture; the digits clicked.
    // `beforeCopy`, when given, starts right before the click on the copy picture.
    QString clickDigitsAndCopy(QElapsedTimer* beforeCopy = nullptr)
    {
        // Where the window manager has put the window, once it shows every digit.
        std::array<QString, 10> shown;
        testsupport::waitUntil(
            [&] {
                pad = desktop.window(pad.id);
                shown = KeypadView(pad.geometry).readDigits();
                return std::find(shown.begin(), shown.end(), QStringLiteral("?")) == shown.end();
            },
            testsupport::StateMs);
        const KeypadView view(pad.geometry);
        QString digits;
        for (int k : {2, 9, 5}) {
            testsupport::clickAt(view.keyCentre(k));
            digits += shown[k];
        }
        if (beforeCopy)
            beforeCopy->start();
        testsupport::clickAt(view.copyCentre());
        return digits;
    }

    void close()
    {
        desktop.closeWindow(pad.id);
        QVERIFY(quil.waitForExit());
    }

    Desktop desktop;
    QuilProcess quil;
    ClientWindow pad;
};

QString clipboardText()
{
    return QApplication::clipboard()->text();
}

} // namespace

class ClipboardClearE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void copyIsTakenBackAfterDelay_data();
    void copyIsTakenBackAfterDelay();
    void replacedCopyIsLeftAlone();
    void endTakesCopyBack_data();
    void endTakesCopyBack();
};

void ClipboardClearE2ETest::copyIsTakenBackAfterDelay_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("delayMs"); // 0: stays
    QTest::newRow("2 s") << QByteArray("[QuilPad]\nClipboardClear=2\n") << 2000;
    QTest::newRow("0 leaves it") << QByteArray("[QuilPad]\nClipboardClear=0\n") << 0;
}

void ClipboardClearE2ETest::copyIsTakenBackAfterDelay()
{
    QFETCH(QByteArray, config);
    QFETCH(int, delayMs);
    XConnection x;
    QVERIFY(x.ok());
    const xcb_atom_t clipboard = x.atom("CLIPBOARD");
    Keypad keypad(config);
    QVERIFY(keypad.pad.id);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The copy is made after the click: the delay counts from later, however busy the machine is.
    QElapsedTimer sinceClick;
    const QString digits = keypad.clickDigitsAndCopy(&sinceClick);

    QVERIFY2(
        testsupport::waitUntil([&] { return clipboardText() == digits; }, testsupport::StateMs),
        qPrintable(QStringLiteral("the clipboard holds \"%1\", expected the clicked digits").arg(clipboardText())));
    if (delayMs == 0) {
        // Still there well past the other row's delay: the time is what is tested.
        QTest::qWait(2000 + 2 * testsupport::QuietMs);
        QCOMPARE(clipboardText(), digits);
        return;
    }
    QVERIFY2(testsupport::waitUntil([&] { return x.owner(clipboard) == XCB_NONE; }, delayMs + testsupport::StateMs),
             qPrintable(QStringLiteral("the clipboard still holds \"%1\"").arg(clipboardText())));
    // Not before the delay.
    QVERIFY2(
        sinceClick.elapsed() >= delayMs,
        qPrintable(QStringLiteral("gone %1 ms after the click, delay %2 ms").arg(sinceClick.elapsed()).arg(delayMs)));
    QCOMPARE(clipboardText(), QString());
    // The keypad goes on as before: a new copy (of the whole field) comes, and goes again.
    const QString again = digits + keypad.clickDigitsAndCopy();
    QVERIFY(testsupport::waitUntil([&] { return clipboardText() == again; }, testsupport::StateMs));
    QVERIFY(testsupport::waitUntil([&] { return x.owner(clipboard) == XCB_NONE; }, delayMs + testsupport::StateMs));
}

void ClipboardClearE2ETest::replacedCopyIsLeftAlone()
{
    XConnection x;
    QVERIFY(x.ok());
    Keypad keypad("[QuilPad]\nClipboardClear=1\n");
    QVERIFY(keypad.pad.id);
    const QString digits = keypad.clickDigitsAndCopy();
    QVERIFY(testsupport::waitUntil([&] { return clipboardText() == digits; }, testsupport::StateMs));

    // Another program copies something of its own before the delay ends: it stays, past the delay
    // and past quil's end.
    QApplication::clipboard()->setText(QStringLiteral("the user's own copy"));
    QVERIFY(QApplication::clipboard()->ownsClipboard());
    // Past the delay of 1 s with room for a late timer: the time is what is tested.
    QTest::qWait(1000 + 2 * testsupport::QuietMs);
    QVERIFY2(QApplication::clipboard()->ownsClipboard(),
             "quil took the clipboard from the program that replaced its copy");
    QCOMPARE(clipboardText(), QStringLiteral("the user's own copy"));
    keypad.close();
    // A selection taken just before the end reaches this process as an event: it has time to come.
    QTest::qWait(testsupport::QuietMs);
    QVERIFY(QApplication::clipboard()->ownsClipboard());
    QCOMPARE(clipboardText(), QStringLiteral("the user's own copy"));
}

void ClipboardClearE2ETest::endTakesCopyBack_data()
{
    QTest::addColumn<bool>("quil"); // else a Qt program that keeps what it copied (the manager's control)
    QTest::newRow("quil") << true;
    QTest::newRow("a Qt program's copy reaches the manager") << false;
}

void ClipboardClearE2ETest::endTakesCopyBack()
{
    QFETCH(bool, quil);
    XConnection x;
    QVERIFY(x.ok());
    ClipboardManager manager;
    QVERIFY2(manager.owns(), "the test's clipboard manager does not own CLIPBOARD_MANAGER");

    QString copied;
    if (quil) {
        // No delay: only the end takes the copy back.
        Keypad keypad("[QuilPad]\nClipboardClear=0\n");
        QVERIFY(keypad.pad.id);
        copied = keypad.clickDigitsAndCopy();
        QVERIFY(testsupport::waitUntil([&] { return clipboardText() == copied; }, testsupport::StateMs));
        keypad.desktop.closeWindow(keypad.pad.id);
        QVERIFY(testsupport::waitUntil(
            [&] {
                manager.poll();
                return keypad.quil.process().state() == QProcess::NotRunning;
            },
            testsupport::StateMs));
    } else {
        Desktop desktop;
        TargetApp other(TargetApp::Qt, QStringLiteral("Copier"));
        QVERIFY(other.waitReady(desktop));
        testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("copied")});
        testsupport::run(QStringLiteral("xdotool"),
                         {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        copied = QStringLiteral("xcopied");
        QVERIFY2(testsupport::waitUntil([&] { return clipboardText() == copied; }, testsupport::StateMs),
                 qPrintable(clipboardText()));
        desktop.closeWindow(other.window());
        QVERIFY(testsupport::waitUntil(
            [&] {
                manager.poll();
                return !other.running();
            },
            testsupport::StateMs));
    }
    testsupport::waitUntil(
        [&] {
            manager.poll();
            return false;
        },
        testsupport::QuietMs); // no request: a check that something does not come watches for a while

    if (quil) {
        QVERIFY2(manager.requests() == 0 && manager.saved().isEmpty(),
                 qPrintable(QStringLiteral("quil asked the clipboard manager %1 times to keep \"%2\"")
                                .arg(manager.requests())
                                .arg(manager.saved())));
    } else {
        QCOMPARE(manager.requests(), 1);
        QCOMPARE(manager.saved(), copied);
    }
    QCOMPARE(x.owner(x.atom("CLIPBOARD")), xcb_window_t(XCB_NONE));
}

QTEST_MAIN(ClipboardClearE2ETest)
#include "tst_e2e_clipboardclear.moc"
