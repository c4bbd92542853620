// The foreground window and activation on a desktop without a window manager: an X server of the
// test's own, where the test plays the parts a window manager would play.
#include "platform/x11/x11windowsystem.h"

#include "x11testkit.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using platform::x11::X11WindowSystem;

class X11NoWmTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void foregroundIsFocusedTopLevel_data();
    void foregroundIsFocusedTopLevel();
    void foregroundFollowsPointerRoot();
    void staleWindowManagerPropertiesAreIgnored();
    void activateRaisesAndFocusesTheWindow();
    void activateRefusesGoneWindow();

private:
    xcb_connection_t* conn() const { return m_windows->connection(); }
    uint32_t child(uint32_t parent);
    void focus(uint32_t window);
    void setWmState(uint32_t window);
    QList<uint32_t> rootChildren();

    QProcess m_server;
    QByteArray m_display;
    std::unique_ptr<x11testkit::Windows> m_windows;
};

void X11NoWmTest::initTestCase()
{
    // Xvfb picks a free display and writes its number on standard output.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
    QVERIFY(m_server.waitForStarted());
    QVERIFY2(m_server.waitForReadyRead(10000), "Xvfb did not start");
    m_display = ":" + m_server.readLine().trimmed();
    qputenv("DISPLAY", m_display);
}

void X11NoWmTest::cleanupTestCase()
{
    m_server.terminate();
    m_server.waitForFinished();
}

void X11NoWmTest::init()
{
    m_windows = std::make_unique<x11testkit::Windows>();
    QVERIFY(!xcb_connection_has_error(conn()));
}

void X11NoWmTest::cleanup()
{
    m_windows.reset();
}

uint32_t X11NoWmTest::child(uint32_t parent)
{
    const uint32_t window = xcb_generate_id(conn());
    xcb_create_window(conn(), XCB_COPY_FROM_PARENT, window, parent, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn(), window);
    m_windows->sync();
    return window;
}

void X11NoWmTest::focus(uint32_t window)
{
    xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    m_windows->sync();
}

void X11NoWmTest::setWmState(uint32_t window)
{
    const uint32_t normal[] = {1, 0};
    const xcb_atom_t wmState = m_windows->atom("WM_STATE");
    xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, normal);
    m_windows->sync();
}

QList<uint32_t> X11NoWmTest::rootChildren()
{
    QList<uint32_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), m_windows->root()), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            out << children[i];
        std::free(tree);
    }
    return out;
}

void X11NoWmTest::foregroundIsFocusedTopLevel_data()
{
    QTest::addColumn<bool>("framed");
    QTest::newRow("top level without WM_STATE") << false;
    QTest::newRow("client with WM_STATE inside a frame") << true;
}

void X11NoWmTest::foregroundIsFocusedTopLevel()
{
    QFETCH(bool, framed);
    // top level > client > widget; the focus is on the widget.
    const uint32_t topLevel = m_windows->create();
    m_windows->map(topLevel);
    const uint32_t client = child(topLevel);
    const uint32_t widget = child(client);
    if (framed)
        setWmState(client);
    m_windows->setTitle(framed ? client : topLevel, QStringLiteral("Focused"));
    focus(widget);

    X11WindowSystem host;
    const uint32_t expected = framed ? client : topLevel;
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), expected);
    QCOMPARE(host.windowText(host.foregroundWindow(), 254), QStringLiteral("Focused"));

    focus(XCB_NONE);
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), 0u);
    focus(m_windows->root());
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), 0u);
}

void X11NoWmTest::foregroundFollowsPointerRoot()
{
    const uint32_t topLevel = m_windows->create(); // at 100,100, 320x120
    m_windows->map(topLevel);
    xcb_warp_pointer(conn(), XCB_NONE, m_windows->root(), 0, 0, 0, 0, 150, 150);
    focus(XCB_INPUT_FOCUS_POINTER_ROOT);

    X11WindowSystem host;
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), topLevel);
    xcb_warp_pointer(conn(), XCB_NONE, m_windows->root(), 0, 0, 0, 0, 5, 5);
    m_windows->sync();
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), 0u);
}

void X11NoWmTest::staleWindowManagerPropertiesAreIgnored()
{
    // A window manager that died leaves its properties on the root, naming windows that are gone.
    const uint32_t focused = m_windows->create();
    m_windows->map(focused);
    const uint32_t deadCheck = m_windows->create();
    const uint32_t formerActive = m_windows->create();
    m_windows->setTitle(formerActive, QStringLiteral("Former"));
    xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, m_windows->root(), m_windows->atom("_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &deadCheck);
    xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, m_windows->root(), m_windows->atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &formerActive);
    m_windows->destroy(deadCheck);
    focus(focused);

    X11WindowSystem host;
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), focused);
    xcb_delete_property(conn(), m_windows->root(), m_windows->atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(conn(), m_windows->root(), m_windows->atom("_NET_ACTIVE_WINDOW"));
    m_windows->sync();
}

void X11NoWmTest::activateRaisesAndFocusesTheWindow()
{
    const uint32_t chosen = m_windows->show(QStringLiteral("Twin"));
    const uint32_t twin = m_windows->show(QStringLiteral("Twin"));
    const uint32_t other = m_windows->show(QStringLiteral("Other"));
    X11WindowSystem host;
    focus(chosen);
    const platform::WindowHandle handle = host.foregroundWindow();
    QCOMPARE(X11WindowSystem::windowOf(handle), chosen);
    focus(other);

    // The window itself, below its twin of the same title.
    QVERIFY(host.activate(handle));
    m_windows->sync();
    QCOMPARE(m_windows->inputFocus(), chosen);
    QCOMPARE(rootChildren().last(), chosen);
    QVERIFY(rootChildren().indexOf(twin) < rootChildren().indexOf(chosen));
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), chosen);
}

void X11NoWmTest::activateRefusesGoneWindow()
{
    const uint32_t target = m_windows->show(QStringLiteral("Target"));
    const uint32_t other = m_windows->show(QStringLiteral("Other"));
    X11WindowSystem host;
    focus(target);
    const platform::WindowHandle handle = host.foregroundWindow();
    focus(other);
    m_windows->destroy(target);

    QVERIFY(!host.activate(handle));
    QVERIFY(!host.activate(0));
    QCOMPARE(m_windows->inputFocus(), other);
}

QTEST_GUILESS_MAIN(X11NoWmTest)
#include "tst_x11nowm.moc"
