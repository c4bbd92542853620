#include "targetapp.h"

#include <QFile>
#include <QRegularExpression>

namespace testsupport {

namespace {
// Debian's interpreter: the GTK bindings are Debian packages, installed for it alone.
const QString Python = QStringLiteral("/usr/bin/python3");
} // namespace

TargetApp::TargetApp(Kind kind, const QString& title, Mode mode)
    : m_kind(kind)
    , m_mode(mode)
    , m_title(title)
    , m_log(m_dir.filePath(QStringLiteral("received")))
    , m_ready(m_dir.filePath(QStringLiteral("ready")))
{
    QStringList args{title, m_log};
    if (mode == Password)
        args << QStringLiteral("password");
    else if (mode == CountingTitle)
        args << QStringLiteral("count");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    switch (kind) {
    case Qt:
        m_process.start(QStringLiteral(QT_TARGET_EXECUTABLE), args);
        break;
    case Gtk:
        m_process.start(Python, QStringList{QStringLiteral(QUIL_TARGETS_DIR "/gtktarget.py")} + args);
        break;
    case Tk:
        m_process.start(Python, QStringList{QStringLiteral(QUIL_TARGETS_DIR "/tktarget.py")} + args);
        break;
    case Xterm:
    case Foot: {
        // As sudo or ssh ask: every byte is the password, escape sequences too; four of them end
        // it, as Return would. Else `cat` in raw mode writes every byte that the terminal sends it.
        // The ready file says the command runs.
        const QStringList command = mode == Password
            ? QStringList{QStringLiteral("bash"), QStringLiteral("-c"),
                          QStringLiteral(": > '%1'; IFS= read -r -s -n 4 -p 'Password: ' secret; "
                                         "printf %s \"$secret\" | sha256sum > '%2'")
                              .arg(m_ready, m_log)}
            : QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("stty raw -echo; : > '%1'; exec cat > '%2'").arg(m_ready, m_log)};
        if (kind == Foot)
            m_process.start(QStringLiteral("foot"),
                            QStringList{QStringLiteral("--log-level=error"), QStringLiteral("--title=") + title}
                                + command);
        else
            m_process.start(QStringLiteral("xterm"),
                            QStringList{QStringLiteral("-T"), title, QStringLiteral("-e")} + command);
        break;
    }
    }
    m_process.waitForStarted(10000);
}

TargetApp::~TargetApp()
{
    close();
}

QString TargetApp::kindName(Kind kind)
{
    switch (kind) {
    case Qt:
        return QStringLiteral("Qt");
    case Gtk:
        return QStringLiteral("GTK");
    case Tk:
        return QStringLiteral("Tk");
    case Xterm:
        return QStringLiteral("xterm");
    case Foot:
        return QStringLiteral("foot");
    }
    return {};
}

quint32 TargetApp::waitReady(Desktop& desktop, int timeoutMs)
{
    // Its own window, not another of the same title: by its process where the toolkit names it.
    const qint64 pid = m_process.processId();
    m_window = desktop.waitForWindow(
        [&](const ClientWindow& w) { return w.title == m_title && (w.pid == 0 || w.pid == pid); }, timeoutMs);
    if (!m_window.id)
        return 0;
    if (terminal() && !waitUntil([&] { return QFile::exists(m_ready); }, timeoutMs))
        return 0;
    // The window manager activates a new window; its toolkit focuses the field right after. Mutter's
    // focus-stealing prevention leaves it behind the focused keypad: the user then clicks into it.
    auto active = [&] { return desktop.activeWindow() == m_window.id; };
    if (!waitUntil(active, 1500)) {
        desktop.activate(m_window.id);
        if (!waitUntil(active, timeoutMs))
            return 0;
    }
    // The field's focus shows nowhere outside the toolkit: time for it, on a busy machine too.
    waitUntil([] { return false; }, 1000);
    return m_window.id;
}

QString TargetApp::waitReady(WaylandDesktop& desktop, int timeoutMs)
{
    // KWin tells twins apart by a number after the title: "Twin <2>".
    const qint64 pid = m_process.processId();
    m_waylandWindow = desktop.waitForWindow(
        [&](const WaylandWindow& w) { return w.pid == pid && w.title.startsWith(m_title); }, timeoutMs);
    if (m_waylandWindow.id.isEmpty())
        return {};
    if (terminal() && !waitUntil([&] { return QFile::exists(m_ready); }, timeoutMs))
        return {};
    // The compositor focuses a new window; its toolkit focuses the field right after.
    if (!waitUntil([&] { return desktop.focusedWindow() == m_waylandWindow.id; }, timeoutMs))
        return {};
    // The field's focus shows nowhere outside the toolkit: time for it, on a busy machine too.
    waitUntil([] { return false; }, 1000);
    return m_waylandWindow.id;
}

void TargetApp::close()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList TargetApp::typed() const
{
    QStringList keys;
    for (const QString& key : received()) {
        if (key != QLatin1String("End") || keys.isEmpty() || keys.last() != key)
            keys << key;
    }
    return keys;
}

QString TargetApp::secretHash() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().left(64));
}

QStringList TargetApp::received() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = file.readAll();
    QStringList keys;
    if (!terminal()) {
        for (const QByteArray& line : raw.split('\n')) {
            if (!line.isEmpty())
                keys << QString::fromUtf8(line.left(line.lastIndexOf(' ')));
        }
        return keys;
    }
    // A terminal hands cat the End key as an escape sequence: CSI F, or SS3 F in application mode.
    static const QRegularExpression token(QStringLiteral("\\x1b(?:\\[|O)F|."),
                                          QRegularExpression::DotMatchesEverythingOption);
    auto it = token.globalMatch(QString::fromLatin1(raw));
    while (it.hasNext()) {
        const QString t = it.next().captured();
        keys << (t.startsWith(QLatin1Char('\x1b')) ? QStringLiteral("End") : t);
    }
    return keys;
}

} // namespace testsupport
