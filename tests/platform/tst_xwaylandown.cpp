// Our own windows under Xwayland on sway (Qt on xcb in a Wayland session): the compositor names an
// X window by its X class and gives no pid, so the Wayland backend must know a window of this
// process by the X server's word, whatever its class, and never take another client's window with
// our class for ours.
#include "platform/wayland/waylandwindowsystem.h"
#include "wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using platform::WindowHandle;
using platform::wayland::WaylandWindowSystem;

namespace {

// WM_CLASS of an X window, read and written over a connection of the test's own.
class XClass
{
public:
    XClass() { m_conn = xcb_connect(nullptr, nullptr); }
    ~XClass() { xcb_disconnect(m_conn); }
    QByteArray get(quint32 window)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }
    void set(quint32 window, const QByteArray& value)
    {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(value.size()), value.constData());
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }
    // The first top-level X window titled `title` (WM_NAME, as Qt sets it); 0 for none.
    quint32 find(const QString& title)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, root), nullptr);
        quint32 found = 0;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                xcb_get_property_reply_t* r = xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                    nullptr);
                if (r && QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                    xcb_get_property_value_length(r))
                        == title.toUtf8())
                    found = children[i];
                std::free(r);
            }
        }
        std::free(tree);
        return found;
    }

private:
    xcb_connection_t* m_conn;
};

} // namespace

class XwaylandOwnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownByProcessNotByClass_data();
    void ownByProcessNotByClass();

private:
    WindowHandle waitActive(const QString& title);

    std::unique_ptr<WaylandWindowSystem> m_ws;
    XClass m_xclass;
};

void XwaylandOwnTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUIL_TEST_COMPOSITOR") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs sway with Xwayland from scripts/with-wayland.sh --xwayland");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_ws = std::make_unique<WaylandWindowSystem>();
    QVERIFY2(m_ws->connected(), "no connection to the compositor");
    QVERIFY2(m_ws->typesIntoTargets(), "the compositor offers no window list to this client");
}

void XwaylandOwnTest::cleanupTestCase()
{
    m_ws.reset();
}

WindowHandle XwaylandOwnTest::waitActive(const QString& title)
{
    WindowHandle found = 0;
    testsupport::waitUntil(
        [&] {
            m_ws->roundTrip();
            found = 0;
            for (auto it = m_ws->toplevels().cbegin(); it != m_ws->toplevels().cend(); ++it) {
                if (it->title == title && it->active)
                    found = it.key();
            }
            return found != 0;
        },
        15000);
    return found;
}

void XwaylandOwnTest::ownByProcessNotByClass_data()
{
    QTest::addColumn<QString>("who"); // "own" (a window of this process), "x11" or "wayland" (another client)
    QTest::addColumn<QByteArray>("wmClass"); // empty: as the toolkit set it; "own": this process's class
    QTest::addColumn<bool>("own");
    QTest::newRow("ours, the toolkit's class") << "own" << QByteArray() << true;
    QTest::newRow("ours, another program's class") << "own" << QByteArray("gedit\0Gedit\0", 12) << true;
    QTest::newRow("another X client") << "x11" << QByteArray() << false;
    QTest::newRow("another X client with our class") << "x11" << QByteArray("own") << false;
    QTest::newRow("a Wayland client") << "wayland" << QByteArray() << false;
}

void XwaylandOwnTest::ownByProcessNotByClass()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, wmClass);
    QFETCH(bool, own);
    const QString title = QStringLiteral("Xwayland %1").arg(QTest::currentDataTag());

    // One window of ours stays open all along, as the keypad does.
    QRasterWindow ours;
    ours.setTitle(QStringLiteral("Xwayland ours"));
    ours.resize(200, 100);
    ours.show();
    QVERIFY(waitActive(ours.title()));
    const QByteArray ourClass = m_xclass.get(quint32(ours.winId()));
    QVERIFY(!ourClass.isEmpty());

    QTemporaryDir dir;
    QProcess other;
    std::unique_ptr<QRasterWindow> window;
    quint32 xWindow = 0;
    if (who == QLatin1String("own")) {
        window = std::make_unique<QRasterWindow>();
        window->setTitle(title);
        window->resize(200, 100);
        window->create();
        xWindow = quint32(window->winId());
        if (!wmClass.isEmpty())
            m_xclass.set(xWindow, wmClass);
        window->show();
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const bool x11 = who == QLatin1String("x11");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), x11 ? QStringLiteral("xcb") : QStringLiteral("wayland"));
        if (x11 && !wmClass.isEmpty()) {
            // Our class from its first map on (Qt takes the instance from RESOURCE_NAME, the class
            // from the application name); set from outside, it would race the map.
            const QStringList instanceAndClass = QString::fromLatin1(ourClass).split(QChar(0));
            env.insert(QStringLiteral("RESOURCE_NAME"), instanceAndClass.value(0));
            env.insert(QStringLiteral("QTTARGET_X_CLASS"), instanceAndClass.value(1));
        }
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, dir.filePath(QStringLiteral("log"))});
        QVERIFY(other.waitForStarted(10000));
        if (x11 && !wmClass.isEmpty()) {
            QVERIFY(testsupport::waitUntil([&] { return (xWindow = m_xclass.find(title)) != 0; }, 15000));
            QCOMPARE(m_xclass.get(xWindow), ourClass);
        }
    }
    const WindowHandle handle = waitActive(title);
    QVERIFY2(handle, "the window did not become active");
    if (!wmClass.isEmpty()) {
        // The compositor follows the class as the window's app id.
        const QString appId = QString::fromLatin1(wmClass == "own" ? ourClass : wmClass).section(QChar(0), 1, 1);
        QVERIFY(testsupport::waitUntil(
            [&] {
                m_ws->roundTrip();
                return m_ws->toplevels().value(handle).appId == appId;
            },
            testsupport::StateMs));
    }
    QCOMPARE(m_ws->isOwnWindow(handle), own);
    other.kill();
    other.waitForFinished(5000);
}

QTEST_MAIN(XwaylandOwnTest)
#include "tst_xwaylandown.moc"
