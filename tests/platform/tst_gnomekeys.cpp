// The GNOME parts together against the real thing, in the headless shell of scripts/with-wayland.sh
// gnome: ShellTargets over the shipped extension, PortalKeys over xdg-desktop-portal and its GNOME
// backend, whose dialog the test answers with the pointer as the user would. Keys go by keysym: the
// layout of the session (us or fr) must not matter. A twin window of the target's title gets
// nothing, a target without the focus gets nothing, and a refused dialog grants nothing.
#include "platform/gnome/portalkeys.h"
#include "platform/gnome/shelltargets.h"
#include "targetapp.h"
#include "wait.h"
#include "waylanddesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::SendResult;
using platform::WindowHandle;
using platform::gnome::PortalKeys;
using platform::gnome::ShellTargets;
using testsupport::QuietMs;
using testsupport::StateMs;
using testsupport::TargetApp;
using testsupport::waitUntil;
using testsupport::WaylandDesktop;
using testsupport::WaylandWindow;
using Access = PortalKeys::Access;

namespace {

// How long a click on the dialog has to show before the user clicks again.
constexpr int RetryMs = 2000;
const QString Title = QStringLiteral("Keys 5093");
// xdg-desktop-portal-gnome 43's remote desktop dialog, a GTK 4 window of 500 x 300: Cancel and
// Share in its header bar, and the "Allow remote interaction" switch, which Share waits for.
const QString DialogTitle = QStringLiteral("Remote desktop");
QPoint cancelButton(const QRect& dialog)
{
    return dialog.topLeft() + QPoint(50, 22);
}
QPoint shareButton(const QRect& dialog)
{
    return QPoint(dialog.right() - 48, dialog.top() + 22);
}
QPoint interactionSwitch(const QRect& dialog)
{
    return QPoint(dialog.right() - 71, dialog.top() + 73);
}

// The dialog's blue: the switch's track once it is on, the Share button once it takes clicks.
bool accentAt(WaylandDesktop& desktop, QPoint point)
{
    const QImage image = desktop.grab(QRect(point - QPoint(6, 6), QSize(12, 12)));
    if (image.isNull())
        return false;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 90 && c.green() < 160)
                ++blue;
        }
    }
    return blue > image.width() * image.height() / 3;
}

// The screen as it is, for the reader of a failure.
QString saveScreen(WaylandDesktop& desktop, const QString& name)
{
    const QString file = QDir::temp().filePath(QStringLiteral("tst_gnomekeys-%1.png").arg(name));
    const QImage image = desktop.grab(QRect(0, 0, 1280, 1024));
    return !image.isNull() && image.save(file) ? file : QStringLiteral("(no screenshot)");
}

// The layout that the shell's keyboard has now, as its input source names it.
QString shellLayout()
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    message << QStringLiteral("imports.ui.status.keyboard.getInputSourceManager().currentSource.id");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2
        || !reply.arguments().at(0).toBool())
        return {};
    return reply.arguments().at(1).toString().remove(u'"');
}

double medianMs(std::vector<qint64> nsecs)
{
    if (nsecs.empty())
        return 0;
    std::sort(nsecs.begin(), nsecs.end());
    const size_t mid = nsecs.size() / 2;
    const qint64 n = nsecs.size() % 2 ? nsecs[mid] : (nsecs[mid - 1] + nsecs[mid]) / 2;
    return double(n) / 1e6;
}

} // namespace

class GnomeKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void grantedKeysReachOnlyTheFocusedTarget();
    void targetWithoutFocusGetsNothing();
    void refusedDialogGrantsNothing();

private:
    enum class Answer { Share, Cancel };

    // The portal's dialog, once it is on the screen; an empty id when none comes.
    QString waitForDialog()
    {
        return m_desktop->waitForWindow([](const WaylandWindow& w) { return w.title == DialogTitle; }).id;
    }
    // Answers the dialog as the user does; false, with a screenshot named, when it cannot. The
    // shell places a new window after its first frame, and a GTK window takes no clicks in its
    // first moments on the screen, though it shows: the user looks again where it is, and clicks
    // again until the dialog shows that the click counted.
    bool answer(const QString& dialog, Answer how, QString* why)
    {
        const auto place = [&](QPoint (*control)(const QRect&)) { return control(m_desktop->window(dialog).client); };
        const auto clickUntil = [&](QPoint (*control)(const QRect&), const std::function<bool()>& done) {
            return waitUntil([&] {
                m_desktop->click(place(control));
                m_clickedNs = m_clock.nsecsElapsed();
                return waitUntil(done, RetryMs);
            });
        };
        if (how == Answer::Share) {
            if (!clickUntil(interactionSwitch, [&] { return accentAt(*m_desktop, place(interactionSwitch)); })) {
                *why = QStringLiteral("the switch stays off: ") + saveScreen(*m_desktop, QStringLiteral("switch"));
                return false;
            }
            if (!waitUntil([&] { return accentAt(*m_desktop, place(shareButton)); })) {
                *why = QStringLiteral("Share stays grey: ") + saveScreen(*m_desktop, QStringLiteral("share"));
                return false;
            }
        }
        if (!clickUntil(how == Answer::Share ? shareButton : cancelButton, [&] { return !dialogShown(); })) {
            *why = QStringLiteral("the dialog stays: ") + saveScreen(*m_desktop, QStringLiteral("stays"));
            return false;
        }
        return true;
    }
    bool dialogShown()
    {
        const QList<WaylandWindow> all = m_desktop->windows();
        return std::any_of(all.cbegin(), all.cend(), [](const WaylandWindow& w) { return w.title == DialogTitle; });
    }
    // Gives the window the focus, and waits until the shipped extension says so too.
    bool focus(const QString& id)
    {
        m_desktop->activate(id);
        return waitUntil([&] { return m_shell->foregroundWindow() == id.toULongLong(); });
    }

    std::unique_ptr<WaylandDesktop> m_desktop;
    std::unique_ptr<ShellTargets> m_shell;
    std::unique_ptr<TargetApp> m_twin;
    std::unique_ptr<TargetApp> m_target;
    QString m_targetId;
    QString m_twinId;
    QElapsedTimer m_clock;
    qint64 m_clickedNs = 0; // when the last click on the dialog ended, on m_clock
};

void GnomeKeysTest::initTestCase()
{
    if (qgetenv("QUIL_TEST_COMPOSITOR") != "gnome")
        QSKIP("needs GNOME Shell from scripts/with-wayland.sh gnome");
    // Keysyms leave the layout to the shell: the fr run must have it.
    QVERIFY(waitUntil([] { return shellLayout() == qEnvironmentVariable("QUIL_TEST_XKB_LAYOUT"); }));
    qInfo("layout %s", qPrintable(shellLayout()));
    m_desktop = std::make_unique<WaylandDesktop>();
    QVERIFY2(m_desktop->unusable().isEmpty(), qPrintable(m_desktop->unusable()));
    m_shell = std::make_unique<ShellTargets>();
    // The shell enables the extensions one after the other: the tests' one may come first.
    QVERIFY2(waitUntil([&] { return m_shell->available(); }), "the shell enabled no quil@org.example.quil");
    // The twin first: the target is the window that the user last had in front.
    m_twin = std::make_unique<TargetApp>(TargetApp::Gtk, Title);
    m_twinId = m_twin->waitReady(*m_desktop);
    QVERIFY2(!m_twinId.isEmpty(), "the twin GTK window is not ready");
    m_target = std::make_unique<TargetApp>(TargetApp::Gtk, Title);
    m_targetId = m_target->waitReady(*m_desktop);
    QVERIFY2(!m_targetId.isEmpty(), "the target GTK window is not ready");
    QVERIFY(m_targetId != m_twinId);
}

void GnomeKeysTest::cleanupTestCase()
{
    m_target.reset();
    m_twin.reset();
}

void GnomeKeysTest::grantedKeysReachOnlyTheFocusedTarget()
{
    QVERIFY(focus(m_targetId));
    const WindowHandle target = m_targetId.toULongLong();
    PortalKeys keys(*m_shell);
    QSignalSpy changes(&keys, &PortalKeys::accessChanged);
    qint64 grantedNs = 0;
    connect(&keys, &PortalKeys::accessChanged, this, [&](Access access) {
        if (access == Access::Granted)
            grantedNs = m_clock.nsecsElapsed();
    });
    m_clock.start();
    keys.requestAccess();
    QCOMPARE(keys.access(), Access::Asking);
    const QString dialog = waitForDialog();
    QVERIFY2(!dialog.isEmpty(),
             qPrintable(QStringLiteral("no dialog: ") + saveScreen(*m_desktop, QStringLiteral("nodialog"))));
    const qint64 shown = m_clock.nsecsElapsed();
    QString why;
    QVERIFY2(answer(dialog, Answer::Share, &why), qPrintable(why));
    const qint64 shared = m_clickedNs;
    QVERIFY2(
        waitUntil([&] { return keys.access() != Access::Asking; }),
        qPrintable(QStringLiteral("no answer from the portal: ") + saveScreen(*m_desktop, QStringLiteral("asking"))));
    QCOMPARE(keys.access(), Access::Granted);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(1).at(0).value<Access>(), Access::Granted);
    const qint64 granted = grantedNs;
    qInfo("requestAccess to Granted without the user's part: %.1f ms (%.1f ms until the dialog showed, %.1f ms "
          "after the click on Share)",
          double(shown + granted - shared) / 1e6, double(shown) / 1e6, double(granted - shared) / 1e6);

    // The dialog gone, the focus is back on the target, as the user left it.
    QVERIFY2(waitUntil([&] { return m_shell->foregroundWindow() == target; }),
             qPrintable(QStringLiteral("the focus is on %1, not back on the target").arg(m_shell->foregroundWindow())));
    QVERIFY(m_shell->hasFocus(target));

    const std::vector<KeyStroke> strokes{KeyStroke::end(), KeyStroke::text(U'2'), KeyStroke::text(U'5'),
                                         KeyStroke::text(U'8'), KeyStroke::text(U'0')};
    std::vector<qint64> times;
    for (const KeyStroke& stroke : strokes) {
        QElapsedTimer keyClock;
        keyClock.start();
        const SendResult result = keys.sendKey(target, stroke, DeliveryPath::Injected);
        times.push_back(keyClock.nsecsElapsed());
        QCOMPARE(result, SendResult::Sent);
    }
    qInfo("sendKey: median %.2f ms over %d keys", medianMs(times), int(times.size()));
    const QStringList expected{QStringLiteral("End"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("8"),
                               QStringLiteral("0")};
    // The digits are the test's own; a failure shows how many arrived, never which.
    QVERIFY2(waitUntil([&] { return m_target->received().size() >= expected.size(); }),
             qPrintable(QStringLiteral("%1 of %2 keys arrived").arg(m_target->received().size()).arg(expected.size())));
    QVERIFY2(
        !waitUntil([&] { return m_target->received().size() > expected.size(); }, QuietMs),
        qPrintable(QStringLiteral("%1 keys arrived, %2 sent").arg(m_target->received().size()).arg(expected.size())));
    QVERIFY2(m_target->received() == expected, "the target took other keys than those sent");
    QVERIFY2(m_twin->received().isEmpty(), "the twin window took keys");
}

void GnomeKeysTest::targetWithoutFocusGetsNothing()
{
    const WindowHandle target = m_targetId.toULongLong();
    const int before = m_target->received().size();
    QVERIFY(focus(m_targetId));
    PortalKeys keys(*m_shell);
    m_clock.start();
    keys.requestAccess();
    const QString dialog = waitForDialog();
    QVERIFY2(!dialog.isEmpty(),
             qPrintable(QStringLiteral("no dialog: ") + saveScreen(*m_desktop, QStringLiteral("nodialog2"))));
    QString why;
    QVERIFY2(answer(dialog, Answer::Share, &why), qPrintable(why));
    QVERIFY(waitUntil([&] { return keys.access() != Access::Asking; }));
    QCOMPARE(keys.access(), Access::Granted);

    // The user turned to the twin, of the same title.
    QVERIFY(focus(m_twinId));
    QVERIFY(!m_shell->hasFocus(target));
    QCOMPARE(keys.sendKey(target, KeyStroke::end(), DeliveryPath::Injected), SendResult::NotFocused);
    QCOMPARE(keys.sendKey(target, KeyStroke::text(U'7'), DeliveryPath::Injected), SendResult::NotFocused);
    QVERIFY2(!waitUntil([&] { return m_target->received().size() > before || !m_twin->received().isEmpty(); }, QuietMs),
             "a key arrived");
}

void GnomeKeysTest::refusedDialogGrantsNothing()
{
    const WindowHandle target = m_targetId.toULongLong();
    const int before = m_target->received().size();
    QVERIFY(focus(m_targetId));
    PortalKeys keys(*m_shell);
    QSignalSpy changes(&keys, &PortalKeys::accessChanged);
    m_clock.start();
    keys.requestAccess();
    const QString dialog = waitForDialog();
    QVERIFY2(!dialog.isEmpty(),
             qPrintable(QStringLiteral("no dialog: ") + saveScreen(*m_desktop, QStringLiteral("nodialog3"))));
    QString why;
    QVERIFY2(answer(dialog, Answer::Cancel, &why), qPrintable(why));
    QVERIFY(waitUntil([&] { return keys.access() != Access::Asking; }));
    QCOMPARE(keys.access(), Access::Refused);
    QCOMPARE(changes.size(), 2);
    QVERIFY(waitUntil([&] { return m_shell->hasFocus(target); }));
    QCOMPARE(keys.sendKey(target, KeyStroke::end(), DeliveryPath::Injected), SendResult::Failed);
    QCOMPARE(keys.sendKey(target, KeyStroke::text(U'7'), DeliveryPath::Injected), SendResult::Failed);
    QVERIFY2(!waitUntil([&] { return m_target->received().size() > before; }, QuietMs), "a key arrived");
}

QTEST_GUILESS_MAIN(GnomeKeysTest)

#include "tst_gnomekeys.moc"
