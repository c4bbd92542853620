// GNOME Shell's window tracking through the shell extension, against a stand-in for the extension
// on a second connection to a private session bus.

#include "platform/gnome/shelltargets.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QSet>
#include <QTest>

using platform::WindowHandle;
using platform::gnome::ShellTargets;

namespace {

struct Window
{
    QString title;
    QString appId;
    bool callers = false;
};

// The extension as the shell runs it: the focused window only, activation and existence by id. It
// answers from a thread of its own, as the shell does from its process, while the test's calls block.
class FakeShell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.quil.Shell1")

public:
    explicit FakeShell(QDBusConnection bus) : m_bus(std::move(bus)) {}

    QMutex lock;
    QMap<QString, Window> windows;
    QString focused;
    QStringList activated;
    int questions = 0; // calls of any method

    void focus(const QString& id)
    {
        {
            QMutexLocker held(&lock);
            focused = id;
        }
        tellFocusChanged();
    }

    void tellFocusChanged()
    {
        m_bus.send(QDBusMessage::createSignal(QString::fromLatin1(platform::gnome::ShellPath),
                                              QString::fromLatin1(platform::gnome::ShellInterface),
                                              QStringLiteral("FocusChanged")));
    }

public slots:
    QString FocusedWindow(QString& title, QString& appId, bool& caller)
    {
        QMutexLocker held(&lock);
        ++questions;
        const Window w = windows.value(focused);
        title = w.title;
        appId = w.appId;
        caller = w.callers;
        return windows.contains(focused) ? focused : QString();
    }

    bool Activate(const QString& id)
    {
        {
            QMutexLocker held(&lock);
            if (!windows.contains(id))
                return false;
            activated << id;
            focused = id;
        }
        tellFocusChanged();
        return true;
    }

    bool Exists(const QString& id)
    {
        QMutexLocker held(&lock);
        ++questions;
        return windows.contains(id);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class ShellTargetsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void foregroundFollowsTheShell_data();
    void foregroundFollowsTheShell();
    void titleOfATargetInTheBackground();
    void ownWindowsAreTheCallers();
    void activatesThatWindowOnly();
    void terminalsByApplication_data();
    void terminalsByApplication();
    void focusCheckBeforeKeys();
    void focusChangesAreAnnounced();
    void withoutTheExtension();
    void squatterIsNotBelieved();

private:
    bool serve();
    void withdraw();

    QDBusConnection m_shellBus{QString()};
    QThread m_shellThread;
    FakeShell* m_shell = nullptr;
};

// The shell's process holds its own name and the extension's.
bool ShellTargetsTest::serve()
{
    m_shellBus.registerObject(QString::fromLatin1(platform::gnome::ShellPath), m_shell,
                              QDBusConnection::ExportAllSlots);
    return m_shellBus.registerService(QString::fromLatin1(platform::gnome::GnomeShellService))
        && m_shellBus.registerService(QString::fromLatin1(platform::gnome::ShellService));
}

void ShellTargetsTest::withdraw()
{
    m_shellBus.unregisterService(QString::fromLatin1(platform::gnome::ShellService));
    m_shellBus.unregisterService(QString::fromLatin1(platform::gnome::GnomeShellService));
    m_shellBus.unregisterObject(QString::fromLatin1(platform::gnome::ShellPath));
}

void ShellTargetsTest::init()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under dbus-run-session");
    m_shellBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell"));
    QVERIFY(m_shellBus.isConnected());
    m_shell = new FakeShell(m_shellBus);
    m_shellThread.start();
    m_shell->moveToThread(&m_shellThread);
    m_shell->windows.insert(QStringLiteral("101"), {QStringLiteral("Login"), QStringLiteral("org.gnome.Epiphany.desktop"), false});
    m_shell->windows.insert(QStringLiteral("102"), {QStringLiteral("Login"), QStringLiteral("org.gnome.Epiphany.desktop"), false});
    m_shell->windows.insert(QStringLiteral("7"), {QStringLiteral("1042"), QStringLiteral(""), true});
    QVERIFY(serve());
}

void ShellTargetsTest::cleanup()
{
    withdraw();
    m_shellThread.quit();
    m_shellThread.wait();
    delete m_shell;
    m_shell = nullptr;
    QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
}

void ShellTargetsTest::foregroundFollowsTheShell_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<WindowHandle>("handle");
    QTest::addColumn<QString>("title");
    QTest::newRow("a window") << "101" << WindowHandle(101) << "Login";
    QTest::newRow("another of the same title, by its own id") << "102" << WindowHandle(102) << "Login";
    QTest::newRow("none") << "" << WindowHandle(0) << "";
}

void ShellTargetsTest::foregroundFollowsTheShell()
{
    QFETCH(QString, focused);
    QFETCH(WindowHandle, handle);
    QFETCH(QString, title);
    ShellTargets targets;
    QVERIFY(targets.available());
    m_shell->focused = focused;
    QCOMPARE(targets.foregroundWindow(), handle);
    QCOMPARE(targets.windowText(handle, platform::TitleCapacity), title);
    // A poll asks the shell once: the front window's title came with the answer.
    QCOMPARE(m_shell->questions, 1);
    QCOMPARE(targets.windowText(handle, 3), title.left(3));
}

void ShellTargetsTest::titleOfATargetInTheBackground()
{
    // The keypad in front asks for the title of the window it recorded: the one seen last, until
    // the window goes.
    ShellTargets targets;
    m_shell->focused = QStringLiteral("101");
    QCOMPARE(targets.foregroundWindow(), WindowHandle(101));
    m_shell->focused = QStringLiteral("7");
    QCOMPARE(targets.foregroundWindow(), WindowHandle(7));
    QCOMPARE(targets.windowText(101, platform::TitleCapacity), QStringLiteral("Login"));
    m_shell->windows.remove(QStringLiteral("101"));
    QCOMPARE(targets.windowText(101, platform::TitleCapacity), QString());
    QVERIFY(!targets.exists(101));
}

void ShellTargetsTest::ownWindowsAreTheCallers()
{
    ShellTargets targets;
    m_shell->focused = QStringLiteral("7");
    QCOMPARE(targets.foregroundWindow(), WindowHandle(7));
    QVERIFY(targets.isOwnWindow(7));
    m_shell->focused = QStringLiteral("101");
    QVERIFY(!targets.isOwnWindow(101));
    QVERIFY(!targets.isOwnWindow(0));
}

void ShellTargetsTest::activatesThatWindowOnly()
{
    ShellTargets targets;
    QVERIFY(targets.activate(102));
    QCOMPARE(m_shell->activated, QStringList{QStringLiteral("102")});
    QVERIFY(!targets.activate(555));
    QVERIFY(!targets.activate(0));
    QCOMPARE(m_shell->activated, QStringList{QStringLiteral("102")});
}

void ShellTargetsTest::terminalsByApplication_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("GNOME Terminal") << "org.gnome.Terminal.desktop" << true;
    QTest::newRow("GNOME Console") << "org.gnome.Console.desktop" << true;
    QTest::newRow("foot") << "foot.desktop" << true;
    QTest::newRow("a browser") << "org.gnome.Epiphany.desktop" << false;
    QTest::newRow("no application") << "" << false;
}

void ShellTargetsTest::terminalsByApplication()
{
    QFETCH(QString, appId);
    QFETCH(bool, terminal);
    m_shell->windows[QStringLiteral("101")].appId = appId;
    ShellTargets targets;
    m_shell->focused = QStringLiteral("101");
    QCOMPARE(targets.foregroundWindow(), WindowHandle(101));
    m_shell->focused = QStringLiteral("7");
    QCOMPARE(targets.isTerminal(101), terminal);
    m_shell->windows.remove(QStringLiteral("101"));
    QVERIFY(!targets.isTerminal(101));
}

void ShellTargetsTest::focusCheckBeforeKeys()
{
    ShellTargets targets;
    m_shell->focused = QStringLiteral("101");
    QVERIFY(targets.hasFocus(101));
    QVERIFY(!targets.hasFocus(102));
    QVERIFY(!targets.hasFocus(0));
    QVERIFY(targets.exists(102));
    m_shell->focused = QString();
    QVERIFY(!targets.hasFocus(101));
}

void ShellTargetsTest::focusChangesAreAnnounced()
{
    ShellTargets targets;
    int told = 0;
    targets.setForegroundListener([&] { ++told; });
    m_shell->focus(QStringLiteral("102"));
    QTRY_VERIFY(told >= 1);
    QCOMPARE(targets.foregroundWindow(), WindowHandle(102));
    // The extension leaving the bus is news as well: the keypad finds no window in front.
    const int before = told;
    withdraw();
    QTRY_VERIFY(told > before);
    QVERIFY(!targets.available());
    QCOMPARE(targets.foregroundWindow(), WindowHandle(0));
    QVERIFY(serve());
    QTRY_VERIFY(targets.available());
    QCOMPARE(targets.foregroundWindow(), WindowHandle(102));
}

void ShellTargetsTest::withoutTheExtension()
{
    withdraw();
    ShellTargets targets;
    QVERIFY(!targets.available());
    QCOMPARE(targets.foregroundWindow(), WindowHandle(0));
    QVERIFY(!targets.activate(101));
    QVERIFY(!targets.exists(101));
    QVERIFY(!targets.hasFocus(101));
    QCOMPARE(m_shell->activated, QStringList());
}

void ShellTargetsTest::squatterIsNotBelieved()
{
    // Another client takes the extension's name before the shell does and claims that its window
    // has the focus: keys asked to check the target's focus would then go wherever the real focus is.
    withdraw();
    QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatter"));
    QVERIFY(squatter.registerObject(QString::fromLatin1(platform::gnome::ShellPath), m_shell,
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(squatter.registerService(QString::fromLatin1(platform::gnome::ShellService)));
    QVERIFY(m_shellBus.registerService(QString::fromLatin1(platform::gnome::GnomeShellService)));
    m_shell->focused = QStringLiteral("101");
    {
        ShellTargets targets;
        QVERIFY(!targets.available());
        QCOMPARE(targets.foregroundWindow(), WindowHandle(0));
        QVERIFY(!targets.hasFocus(101));
        QVERIFY(!targets.activate(101));
        QCOMPARE(m_shell->activated, QStringList());
        // Once the shell holds its extension's name, it is believed.
        squatter.unregisterService(QString::fromLatin1(platform::gnome::ShellService));
        QVERIFY(m_shellBus.registerObject(QString::fromLatin1(platform::gnome::ShellPath), m_shell,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(m_shellBus.registerService(QString::fromLatin1(platform::gnome::ShellService)));
        QTRY_VERIFY(targets.available());
        QVERIFY(targets.hasFocus(101));
    }
    squatter.unregisterObject(QString::fromLatin1(platform::gnome::ShellPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
}

QTEST_GUILESS_MAIN(ShellTargetsTest)
#include "tst_shelltargets.moc"

