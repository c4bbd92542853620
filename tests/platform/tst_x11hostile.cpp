// Keys for a target while another client tries to take them: a window made inside the target that
// holds the focus or is named active on the root, passive grabs of the digit keys, an active grab of
// the keyboard. Every digit reaches the target or is refused; the other client gets none. A refusal
// says at debug level which step refused it, in the same words whatever the digit.
#include "platform/x11/x11windowsystem.h"

#include "desktop.h"
#include "keythiefprocess.h"
#include "targetapp.h"
#include "x11testkit.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTest>

#include <memory>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::SendResult;
using platform::x11::X11WindowSystem;
using testsupport::KeyThief;
using testsupport::TargetApp;

namespace {

const QString TypedDigits = QStringLiteral("2580");

// The debug lines of quil.platform.x11 go here while a key is sent; everything else passes on.
QStringList* g_x11Lines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void collectX11Lines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, "quil.platform.x11") == 0) {
        if (g_x11Lines)
            g_x11Lines->append(message);
        return;
    }
    g_previousHandler(type, context, message);
}

} // namespace

class X11HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void digitsReachTargetOrAreRefused_data();
    void digitsReachTargetOrAreRefused();

private:
    std::unique_ptr<x11testkit::LayoutGuard> m_layout;
    std::unique_ptr<x11testkit::Windows> m_windows;
    std::unique_ptr<testsupport::Desktop> m_desktop;
};

void X11HostileTest::initTestCase()
{
    m_layout = std::make_unique<x11testkit::LayoutGuard>();
    m_windows = std::make_unique<x11testkit::Windows>();
    m_desktop = std::make_unique<testsupport::Desktop>();
    // The thief grabs the keycodes of the us layout's digits.
    QVERIFY(m_layout->set({"-layout", "us"}));
    QLoggingCategory::setFilterRules(QStringLiteral("quil.platform.x11.debug=true"));
    g_previousHandler = qInstallMessageHandler(collectX11Lines);
}

void X11HostileTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    m_layout.reset();
}

void X11HostileTest::digitsReachTargetOrAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("attack"); // empty: none
    QTest::addColumn<bool>("typed"); // every digit reaches the target; otherwise each is refused
    QTest::addColumn<int>("refusal"); // the result of a refused digit
    QTest::addColumn<QString>("step"); // what a refused digit's debug line names; empty: no step failed

    // GTK takes keys sent to it alone: grabs do not see them. xterm takes injected keys only,
    // which a grab would take.
    struct Row
    {
        const char* name;
        const char* attack;
        bool gtkTyped;
        bool xtermTyped;
        SendResult refusal;
        const char* step; // a focus elsewhere is no failed step
    };
    const Row rows[] = {
        {"none", "", true, true, SendResult::Sent, ""},
        {"child holds the focus", "child-focus", false, false, SendResult::NotFocused, ""},
        // The focus stays in the target, where the manager put it: the forged name changes nothing.
        {"child named active", "child-active", true, true, SendResult::NotFocused, ""},
        {"child with forged WM_STATE named active", "child-managed", true, true, SendResult::NotFocused, ""},
        {"passive grab on the root, any modifiers", "grab-root-any", true, false, SendResult::Failed, "xcb_grab_key"},
        {"passive grab on the root, no modifiers", "grab-root-plain", true, false, SendResult::Failed, "xcb_grab_key"},
        {"passive grab on the target", "grab-target", true, false, SendResult::Failed, "xcb_grab_key"},
        {"XInput 2 passive grab on the root", "grab-root-xi2", true, false, SendResult::Failed,
         "xcb_input_xi_passive_grab_device"},
        {"active keyboard grab", "grab-keyboard", true, false, SendResult::Failed, "xcb_grab_keyboard"},
    };
    for (const TargetApp::Kind kind : {TargetApp::Gtk, TargetApp::Xterm}) {
        for (const Row& row : rows) {
            const bool typed = kind == TargetApp::Gtk ? row.gtkTyped : row.xtermTyped;
            QTest::addRow("%s, %s", qPrintable(TargetApp::kindName(kind)), row.name)
                << int(kind) << QString::fromLatin1(row.attack) << typed << int(row.refusal)
                << QString::fromLatin1(typed ? "" : row.step);
        }
    }
}

void X11HostileTest::digitsReachTargetOrAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, attack);
    QFETCH(bool, typed);
    QFETCH(int, refusal);
    QFETCH(QString, step);

    TargetApp target(TargetApp::Kind(kind), QStringLiteral("hostile %1").arg(QTest::currentDataTag()));
    QVERIFY2(target.waitReady(*m_desktop), "the target did not come up");
    X11WindowSystem host;
    // The keypad records its target while nothing attacks it.
    const platform::WindowHandle handle = host.foregroundWindow();
    QCOMPARE(X11WindowSystem::windowOf(handle), target.window());
    const DeliveryPath path = host.deliveryPath(handle);

    std::unique_ptr<KeyThief> thief;
    if (!attack.isEmpty()) {
        thief = std::make_unique<KeyThief>(target.window(), attack);
        const std::optional<quint32> child = thief->waitReady();
        QVERIFY2(child && thief->running(), "the thief did not come up");
        if (attack == QLatin1String("child-focus"))
            QVERIFY(testsupport::waitUntil([&] { return m_windows->inputFocus() == *child; }, 5000));
        if (attack.endsWith(QLatin1String("-active")) || attack == QLatin1String("child-managed")) {
            QCOMPARE(m_windows->activeWindow(), *child);
            // A window made inside another client's window is never the foreground window.
            const platform::WindowHandle front = host.foregroundWindow();
            QVERIFY2(X11WindowSystem::windowOf(front) != *child, "the thief's window passed for the foreground");
        }
    }

    QList<int> results;
    QList<QStringList> said; // the debug lines of each digit's sendKey
    for (const QChar digit : TypedDigits) {
        QStringList lines;
        g_x11Lines = &lines;
        results << int(host.sendKey(handle, KeyStroke::text(digit.unicode()), path));
        g_x11Lines = nullptr;
        said << lines;
    }

    const QStringList expected = typed ? TypedDigits.split(QString(), Qt::SkipEmptyParts) : QStringList();
    const QList<int> expectedResults(TypedDigits.size(), typed ? int(SendResult::Sent) : refusal);
    QCOMPARE(results, expectedResults);
    // The lines of one digit are those of every other: none tells which digit it was.
    const QString first = said.front().join(QLatin1Char('\n'));
    for (const QStringList& lines : std::as_const(said))
        QVERIFY2(lines == said.front(), qPrintable(lines.join(QLatin1Char('\n')) + QStringLiteral("\n---\n") + first));
    if (step.isEmpty())
        QVERIFY2(said.front().isEmpty(), qPrintable(first)); // nothing failed, nothing said
    else
        QVERIFY2(first.contains(step), qPrintable(first));
    testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, 5000);
    // Keys that went astray would have arrived by now beside the ones that did.
    QTest::qWait(300);
    QCOMPARE(target.received(), expected);
    if (thief)
        QCOMPARE(thief->keys(), 0);
}

QTEST_GUILESS_MAIN(X11HostileTest)
#include "tst_x11hostile.moc"
