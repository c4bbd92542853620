// The GNOME Shell extension that Quil ships (data/gnome-shell), in the headless shell of
// scripts/with-wayland.sh gnome: the focused window by an id of its own among windows of one title,
// whether it is the caller's, FocusChanged when the focus or the focused title changes, Activate of
// exactly the window asked for, false for a gone or unknown id, nothing on the bus beyond that, and
// nothing left behind when the shell disables it. The test's own window and those of a Qt and a GTK
// child all bear one title.
#include "platform/gnome/shelltargets.h"
#include "wait.h"
#include "waylanddesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QXmlStreamReader>

#include <memory>

using testsupport::QuietMs;
using testsupport::waitUntil;
using testsupport::WaylandDesktop;
using testsupport::WaylandWindow;

namespace {

const QString Service = QString::fromLatin1(platform::gnome::ShellService);
const QString Path = QString::fromLatin1(platform::gnome::ShellPath);
const QString Interface = QString::fromLatin1(platform::gnome::ShellInterface);
const QString Uuid = QStringLiteral("quil@org.example.quil");
// Rare enough to be found in the shell's log, had anything written it there.
const QString Title = QStringLiteral("Twin 4217");
const QString Renamed = QStringLiteral("Twin 4217 renamed");
// The test's own windows take this as their Wayland app id; no desktop file has it.
const QString OwnAppId = QStringLiteral("org.example.quil.tst_gnomeshell");

struct Focused
{
    bool answered = false;
    QString id;
    QString title;
    QString appId;
    bool caller = false;
};

QString describe(const Focused& f)
{
    if (!f.answered)
        return QStringLiteral("no answer");
    return QStringLiteral("id \"%1\", title \"%2\", app id \"%3\", caller %4")
        .arg(f.id, f.title, f.appId, f.caller ? QStringLiteral("true") : QStringLiteral("false"));
}

QDBusMessage callQuil(const QString& method, const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

Focused focusedWindow()
{
    const QDBusMessage reply = callQuil(QStringLiteral("FocusedWindow"));
    const QList<QVariant> a = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("sssb"))
        return {};
    return {true, a.at(0).toString(), a.at(1).toString(), a.at(2).toString(), a.at(3).toBool()};
}

// The same question from another process.
Focused focusedWindowAskedByGdbus()
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), Service,
                 QStringLiteral("--object-path"), Path, QStringLiteral("--method"),
                 Interface + QStringLiteral(".FocusedWindow")});
    if (!gdbus.waitForFinished(10000) || gdbus.exitCode() != 0)
        return {};
    // The titles here hold no quote: gdbus writes ('id', 'title', 'app id', true).
    static const QRegularExpression tuple(QStringLiteral("^\\('([^']*)', '([^']*)', '([^']*)', (true|false)\\)$"));
    const QRegularExpressionMatch m = tuple.match(QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed());
    if (!m.hasMatch())
        return {};
    return {true, m.captured(1), m.captured(2), m.captured(3), m.captured(4) == QLatin1String("true")};
}

QString nameOwner(const QString& name)
{
    const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(name);
    return owner.isValid() ? owner.value() : QString();
}

QString introspect(const QString& service)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, Path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusReply<QString> xml = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    return xml.isValid() ? xml.value() : QString();
}

struct Introspection
{
    QStringList interfaces;
    QStringList members; // of Interface: "method Name(in s id, out b found)", "signal Name()"
    int children = 0;
};

Introspection parse(const QString& xml)
{
    Introspection out;
    QXmlStreamReader reader(xml);
    QString interface;
    QString member;
    QStringList args;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const QStringView tag = reader.name();
        const bool memberTag
            = tag == QLatin1String("method") || tag == QLatin1String("signal") || tag == QLatin1String("property");
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attrs = reader.attributes();
            if (tag == QLatin1String("node") && depth > 1) {
                ++out.children;
            } else if (tag == QLatin1String("interface")) {
                interface = attrs.value(QLatin1String("name")).toString();
                out.interfaces << interface;
            } else if (interface == Interface && memberTag) {
                member = tag.toString() + u' ' + attrs.value(QLatin1String("name")).toString();
                args.clear();
            } else if (interface == Interface && tag == QLatin1String("arg")) {
                const QString direction = attrs.value(QLatin1String("direction")).toString();
                args << (direction.isEmpty() ? QString() : direction + u' ')
                        + attrs.value(QLatin1String("type")).toString() + u' '
                        + attrs.value(QLatin1String("name")).toString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (tag == QLatin1String("interface")) {
                interface.clear();
            } else if (interface == Interface && memberTag) {
                out.members << member + u'(' + args.join(QStringLiteral(", ")) + u')';
            }
        }
    }
    out.interfaces.sort();
    out.members.sort();
    return out;
}

// What GNOME Shell's Eval returned, as its JSON; empty when it failed.
QString shellEval(const QString& code)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    message << code;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2
        || !reply.arguments().at(0).toBool())
        return {};
    return reply.arguments().at(1).toString();
}

bool shellExtensions(const QString& method)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell.Extensions"), method);
    message << Uuid;
    const QDBusReply<bool> done = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    return done.isValid() && done.value();
}

// A window of another process with the tests' title: the Qt or the GTK target program.
class Child
{
public:
    enum Kind { Qt, Gtk };

    explicit Child(Kind kind)
    {
        const QStringList args{Title, m_dir.filePath(QStringLiteral("received"))};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (kind == Qt)
            m_process.start(QStringLiteral(QT_TARGET_EXECUTABLE), args);
        else
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            QStringList{QStringLiteral(QUIL_TARGETS_DIR "/gtktarget.py")} + args);
        m_process.waitForStarted(10000);
    }
    ~Child() { close(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    qint64 pid() const { return m_process.processId(); }
    void close()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The leak checker's switch, when the sanitizers' runtime is linked in.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

enum Change { FocusMoves, FocusedTitleChanges, UnfocusedTitleChanges, FocusedWindowCloses };
enum GoneId { ClosedWindow, NeverGiven, EmptyId, TitleAsId };

} // namespace

class GnomeShellTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void servedByTheShellItself();
    void interfaceOffersOnlyWhatQuilNeeds();
    void sameTitleWindowsHaveTheirOwnIds();
    void focusedWindowFollowsFocus_data();
    void focusedWindowFollowsFocus();
    void focusChanged_data();
    void focusChanged();
    void activateFocusesExactlyThatWindow_data();
    void activateFocusesExactlyThatWindow();
    void goneOrUnknownIdAnswersFalse_data();
    void goneOrUnknownIdAnswersFalse();
    void disableLeavesNothingBehind();
    void appIdIsTheDesktopFilesId();
    void shellLogHoldsNoTitleAndNoError();

public slots: // not test functions
    void onFocusChanged() { ++m_focusSignals; }
    void onAnyFocusChanged() { ++m_anySignals; }

private:
    QString id(const QString& name) const { return m_ids.value(name); }

    // Gives the window the focus through the tests' extension, and waits until the shell's and
    // ours agree on it; the signals of that change are spent.
    bool focus(const QString& windowId)
    {
        m_desktop->activate(windowId);
        const bool done
            = waitUntil([&] { return m_desktop->focusedWindow() == windowId && focusedWindow().id == windowId; });
        // FocusChanged went out before the answer above: it is delivered by now.
        QCoreApplication::processEvents();
        m_focusSignals = 0;
        return done;
    }

    bool ownTitleReads(const QString& title)
    {
        return waitUntil([&] { return m_desktop->window(id(QStringLiteral("own"))).title == title; });
    }

    // The shell focuses a new window once it is drawn: that focus comes first, or it would be
    // taken from the window that the test focuses next. Empty when it does not come.
    QString waitForNewWindow(qint64 pid)
    {
        const QString windowId = m_desktop->waitForWindow(pid, Title).id;
        if (windowId.isEmpty() || !waitUntil([&] { return m_desktop->focusedWindow() == windowId; }))
            return {};
        return windowId;
    }
    QString waitForChild(const Child& child) { return waitForNewWindow(child.pid()); }

    std::unique_ptr<WaylandDesktop> m_desktop;
    QWidget m_own;
    std::unique_ptr<Child> m_qt;
    std::unique_ptr<Child> m_gtk;
    QHash<QString, QString> m_ids; // "own", "Qt", "GTK"
    int m_focusSignals = 0;
    int m_anySignals = 0;
    QString m_desktopFile;
};

void GnomeShellTest::initTestCase()
{
    if (qgetenv("QUIL_TEST_COMPOSITOR") != "gnome")
        QSKIP("needs GNOME Shell from scripts/with-wayland.sh gnome");
    m_desktop = std::make_unique<WaylandDesktop>();
    QVERIFY2(m_desktop->unusable().isEmpty(), qPrintable(m_desktop->unusable()));
    // The shell enables the extensions one after the other: the tests' one may come first.
    QVERIFY2(waitUntil([] { return !nameOwner(Service).isEmpty(); }), "the shell enabled no quil@org.example.quil");
    QVERIFY(QDBusConnection::sessionBus().connect(Service, Path, Interface, QStringLiteral("FocusChanged"), this,
                                                  SLOT(onFocusChanged())));

    m_own.setWindowTitle(Title);
    m_own.resize(320, 120);
    m_own.show();
    m_ids.insert(QStringLiteral("own"), waitForNewWindow(QCoreApplication::applicationPid()));
    m_qt = std::make_unique<Child>(Child::Qt);
    m_ids.insert(QStringLiteral("Qt"), waitForChild(*m_qt));
    m_gtk = std::make_unique<Child>(Child::Gtk);
    m_ids.insert(QStringLiteral("GTK"), waitForChild(*m_gtk));
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(QStringLiteral("no window of the %1 client").arg(it.key())));
}

void GnomeShellTest::cleanupTestCase()
{
    m_qt.reset();
    m_gtk.reset();
    if (!m_desktopFile.isEmpty())
        QFile::remove(m_desktopFile);
}

// Any client may take a well-known name first; the shell's own connection serves this one.
void GnomeShellTest::servedByTheShellItself()
{
    const QString shell = nameOwner(QStringLiteral("org.gnome.Shell"));
    QVERIFY(!shell.isEmpty());
    QCOMPARE(nameOwner(Service), shell);
}

void GnomeShellTest::interfaceOffersOnlyWhatQuilNeeds()
{
    const QString xml = introspect(Service);
    QVERIFY2(!xml.isEmpty(), "no introspection");
    const Introspection found = parse(xml);
    const QStringList interfaces{
        QStringLiteral("org.example.quil.Shell1"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("org.freedesktop.DBus.Properties")};
    QCOMPARE(found.interfaces, interfaces);
    const QStringList expected{
        QStringLiteral("method Activate(in s id, out b activated)"),
        QStringLiteral("method Exists(in s id, out b exists)"),
        QStringLiteral("method FocusedWindow(out s id, out s title, out s appId, out b caller)"),
        QStringLiteral("signal FocusChanged()"),
    };
    QCOMPARE(found.members, expected);
    QCOMPARE(found.children, 0);
    // No properties either, whatever the introspection says.
    QDBusMessage all = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    all << Interface;
    const QDBusReply<QVariantMap> properties = QDBusConnection::sessionBus().call(all, QDBus::Block, 10000);
    QVERIFY2(properties.isValid(), qPrintable(properties.error().message()));
    QCOMPARE(properties.value().keys(), QStringList());
}

void GnomeShellTest::sameTitleWindowsHaveTheirOwnIds()
{
    const QList<QString> ids = m_ids.values();
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 3);
    for (const QString& windowId : ids) {
        QCOMPARE(m_desktop->window(windowId).title, Title);
        const QDBusReply<bool> exists = callQuil(QStringLiteral("Exists"), {windowId});
        QVERIFY2(exists.isValid(), qPrintable(exists.error().message()));
        QVERIFY2(exists.value(), qPrintable(windowId));
    }
}

void GnomeShellTest::focusedWindowFollowsFocus_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("askedByAnotherProcess");
    QTest::addColumn<bool>("caller");
    QTest::addColumn<QString>("appId");
    QTest::newRow("own window, asked by the test") << "own" << false << true << OwnAppId;
    QTest::newRow("own window, asked by another process") << "own" << true << false << OwnAppId;
    // Qt names its app id after the executable, GTK after the program's name (the script's).
    QTest::newRow("Qt child's window") << "Qt" << false << false << "qttarget";
    QTest::newRow("GTK child's window") << "GTK" << false << false << "gtktarget.py";
    QTest::newRow("GTK child's window, asked by another process") << "GTK" << true << false << "gtktarget.py";
}

void GnomeShellTest::focusedWindowFollowsFocus()
{
    QFETCH(QString, window);
    QFETCH(bool, askedByAnotherProcess);
    QFETCH(bool, caller);
    QFETCH(QString, appId);
    QVERIFY(focus(id(window)));
    const Focused f = askedByAnotherProcess ? focusedWindowAskedByGdbus() : focusedWindow();
    QVERIFY2(f.answered, "FocusedWindow gave no answer");
    QCOMPARE(f.id, id(window));
    QCOMPARE(f.title, Title);
    QCOMPARE(f.appId, appId);
    QCOMPARE(f.caller, caller);
}

void GnomeShellTest::focusChanged_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("the focus moves to another window") << int(FocusMoves) << true;
    QTest::newRow("the focused window's title changes") << int(FocusedTitleChanges) << true;
    // The extension followed this window's title while it had the focus, and no longer.
    QTest::newRow("the title of the window that had the focus changes") << int(UnfocusedTitleChanges) << false;
    QTest::newRow("the focused window closes") << int(FocusedWindowCloses) << true;
}

void GnomeShellTest::focusChanged()
{
    QFETCH(int, change);
    QFETCH(bool, signalled);
    const QString own = id(QStringLiteral("own"));
    std::unique_ptr<Child> closing;
    QString closingId;
    QVERIFY(focus(own));
    switch (Change(change)) {
    case FocusMoves:
        m_desktop->activate(id(QStringLiteral("Qt")));
        break;
    case FocusedTitleChanges:
        m_own.setWindowTitle(Renamed);
        break;
    case UnfocusedTitleChanges:
        QVERIFY(focus(id(QStringLiteral("GTK"))));
        m_own.setWindowTitle(Renamed);
        QVERIFY(ownTitleReads(Renamed));
        break;
    case FocusedWindowCloses:
        closing = std::make_unique<Child>(Child::Qt);
        closingId = waitForChild(*closing);
        QVERIFY(!closingId.isEmpty());
        QVERIFY(focus(closingId));
        closing->close();
        break;
    }
    if (signalled)
        QVERIFY2(waitUntil([&] { return m_focusSignals > 0; }), "no FocusChanged");
    else
        QVERIFY2(!waitUntil([&] { return m_focusSignals > 0; }, QuietMs), "FocusChanged without a change of focus");

    const Focused now = focusedWindow();
    QVERIFY2(now.answered, "FocusedWindow gave no answer after the change");
    if (change == FocusedTitleChanges)
        QCOMPARE(now.title, Renamed);
    if (change == FocusedWindowCloses) {
        QVERIFY2(waitUntil([&] { return m_desktop->window(closingId).id.isEmpty(); }), "the window stays");
        QVERIFY2(focusedWindow().id != closingId, qPrintable(describe(focusedWindow())));
    }
    if (change == FocusedTitleChanges || change == UnfocusedTitleChanges) {
        m_own.setWindowTitle(Title);
        QVERIFY(ownTitleReads(Title));
    }
}

void GnomeShellTest::activateFocusesExactlyThatWindow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("own to Qt") << "own"
                               << "Qt";
    QTest::newRow("Qt to GTK") << "Qt"
                               << "GTK";
    QTest::newRow("GTK to own") << "GTK"
                                << "own";
    QTest::newRow("Qt to itself") << "Qt"
                                  << "Qt";
}

void GnomeShellTest::activateFocusesExactlyThatWindow()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(focus(id(from)));
    const QDBusReply<bool> activated = callQuil(QStringLiteral("Activate"), {id(to)});
    QVERIFY2(activated.isValid(), qPrintable(activated.error().message()));
    QVERIFY(activated.value());
    QVERIFY2(waitUntil([&] { return m_desktop->focusedWindow() == id(to); }),
             qPrintable(QStringLiteral("the focus is on %1").arg(m_desktop->focusedWindow())));
    QStringList focused;
    for (const WaylandWindow& w : m_desktop->windows()) {
        if (w.focused)
            focused << w.id;
    }
    QCOMPARE(focused, QStringList{id(to)});
    QCOMPARE(focusedWindow().id, id(to));
}

void GnomeShellTest::goneOrUnknownIdAnswersFalse_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("kind");
    for (const QString& method : {QStringLiteral("Activate"), QStringLiteral("Exists")}) {
        QTest::addRow("%s, a closed window", qPrintable(method)) << method << int(ClosedWindow);
        QTest::addRow("%s, an id never given", qPrintable(method)) << method << int(NeverGiven);
        QTest::addRow("%s, an empty id", qPrintable(method)) << method << int(EmptyId);
        // Windows are never found by their title, which is the same for all here.
        QTest::addRow("%s, the windows' title", qPrintable(method)) << method << int(TitleAsId);
    }
}

void GnomeShellTest::goneOrUnknownIdAnswersFalse()
{
    QFETCH(QString, method);
    QFETCH(int, kind);
    QString windowId;
    switch (GoneId(kind)) {
    case ClosedWindow: {
        Child gone(Child::Gtk);
        windowId = waitForChild(gone);
        QVERIFY(!windowId.isEmpty());
        const QDBusReply<bool> exists = callQuil(QStringLiteral("Exists"), {windowId});
        QVERIFY2(exists.isValid() && exists.value(), "Exists denies a window that is there");
        gone.close();
        QVERIFY2(waitUntil([&] { return m_desktop->window(windowId).id.isEmpty(); }), "the window stays");
        break;
    }
    case NeverGiven:
        windowId = QStringLiteral("0");
        break;
    case EmptyId:
        break;
    case TitleAsId:
        windowId = Title;
        break;
    }
    const QString own = id(QStringLiteral("own"));
    QVERIFY(focus(own));
    const QDBusReply<bool> answer = callQuil(method, {windowId});
    QVERIFY2(answer.isValid(), qPrintable(answer.error().message()));
    QCOMPARE(answer.value(), false);
    QCOMPARE(m_desktop->focusedWindow(), own);
}

// The shell disables an extension on the lock screen, or when the user turns it off: no name, no
// object and no signal remain, and enabled again it serves as before.
void GnomeShellTest::disableLeavesNothingBehind()
{
    const QString shell = nameOwner(QStringLiteral("org.gnome.Shell"));
    QVERIFY(QDBusConnection::sessionBus().connect(shell, QString(), Interface, QStringLiteral("FocusChanged"), this,
                                                  SLOT(onAnyFocusChanged())));
    // Enabled again also when a check below fails: the functions after this one need it.
    struct Reenable
    {
        ~Reenable()
        {
            if (nameOwner(Service).isEmpty())
                shellExtensions(QStringLiteral("EnableExtension"));
        }
    } reenable;
    QVERIFY(shellExtensions(QStringLiteral("DisableExtension")));
    QVERIFY2(waitUntil([] { return nameOwner(Service).isEmpty(); }), "the name stays taken");
    QCoreApplication::processEvents();
    m_anySignals = 0;
    QVERIFY2(!introspect(shell).contains(Interface), "the object stays on the shell's connection");
    for (const QString& window : {QStringLiteral("own"), QStringLiteral("Qt")}) {
        m_desktop->activate(id(window));
        QVERIFY(waitUntil([&] { return m_desktop->focusedWindow() == id(window); }));
    }
    QCoreApplication::processEvents();
    QVERIFY2(!waitUntil([&] { return m_anySignals > 0; }, QuietMs), "FocusChanged while disabled");

    QVERIFY(shellExtensions(QStringLiteral("EnableExtension")));
    QVERIFY2(waitUntil([&] { return nameOwner(Service) == shell; }), "the name is not taken again");
    QVERIFY(focus(id(QStringLiteral("Qt"))));
    m_desktop->activate(id(QStringLiteral("GTK")));
    QVERIFY2(waitUntil([&] { return m_focusSignals > 0; }), "no FocusChanged after enabling again");
    QCOMPARE(focusedWindow().id, id(QStringLiteral("GTK")));
    QDBusConnection::sessionBus().disconnect(shell, QString(), Interface, QStringLiteral("FocusChanged"), this,
                                             SLOT(onAnyFocusChanged()));
}

// A window whose app id names a desktop file is told by the file's id. Last but the log's check:
// from here on the shell knows the Qt target's desktop file.
void GnomeShellTest::appIdIsTheDesktopFilesId()
{
    // The shell's data home, beside the client's runtime folder (scripts/with-wayland.sh).
    const QString applications
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/../home/.local/share/applications");
    QVERIFY(QDir().mkpath(applications));
    m_desktopFile = applications + QStringLiteral("/qttarget.desktop");
    QFile file(m_desktopFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Quil test target\nExec=" QT_TARGET_EXECUTABLE "\n");
    file.close();
    QVERIFY2(waitUntil([] {
                 return shellEval(QStringLiteral(
                            "imports.gi.Shell.AppSystem.get_default().lookup_app('qttarget.desktop') !== null"))
                     == QLatin1String("true");
             }),
             "the shell does not find the desktop file");
    Child child(Child::Qt);
    const QString windowId = waitForChild(child);
    QVERIFY(!windowId.isEmpty());
    QVERIFY(focus(windowId));
    QCOMPARE(focusedWindow().appId, QStringLiteral("qttarget.desktop"));
}

// The extension logs no title, and none of its handlers failed (one left connected after disable()
// would have thrown there).
void GnomeShellTest::shellLogHoldsNoTitleAndNoError()
{
    QFile log(qEnvironmentVariable("QUIL_TEST_COMPOSITOR_LOG"));
    QVERIFY2(log.open(QIODevice::ReadOnly), "no log of the shell");
    int lines = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        ++lines;
        QVERIFY2(!line.contains(Title.toUtf8()), line.constData());
        QVERIFY2(!line.contains("JS ERROR") && !line.contains(Uuid.toUtf8()), line.constData());
    }
    QVERIFY2(lines > 1, "the shell's log is empty");
}

int main(int argc, char* argv[])
{
    // The test's own window must be a client of the shell, for the answer about its own window; the
    // environment's offscreen platform serves a run without the shell, which skips. Qt draws no
    // title bar of its own: its decoration plugin leaks.
    if (qgetenv("QUIL_TEST_COMPOSITOR") == "gnome") {
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    }
    // Qt 6.4's Wayland platform never destroys the proxies of the globals that it binds as it
    // connects: not the test's leaks.
    if (__lsan_disable)
        __lsan_disable();
    QApplication app(argc, argv);
    if (__lsan_enable)
        __lsan_enable();
    QGuiApplication::setDesktopFileName(OwnAppId);
    GnomeShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gnomeshell.moc"
