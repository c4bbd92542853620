#include "secrecykit.h"

#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

namespace secrecy {

namespace {

constexpr int ShiftL = 50; // Shift_L in the US layout: the canary key
const QString CanaryText = QStringLiteral("canary");

// The main-row digits of the US layout by keycode.
QChar digitOf(int keycode)
{
    if (keycode >= 10 && keycode <= 18)
        return QChar(u'1' + (keycode - 10));
    return keycode == 19 ? QChar(u'0') : QChar();
}

} // namespace

QList<Snooper::Kind> Snooper::all()
{
    return {Xi2Raw,     Xi1Device,      RecordDevice,    KeyPressCore,  KeyPressXi2,
            KeymapPoll, SelectionWatch, RecordDelivered, RecordRequests};
}

QString Snooper::name(Kind kind)
{
    switch (kind) {
    case Xi2Raw:
        return QStringLiteral("XI2 raw (xinput test-xi2)");
    case Xi1Device:
        return QStringLiteral("XI1 device (xinput test)");
    case RecordDevice:
        return QStringLiteral("XRecord device (cnee)");
    case KeyPressCore:
        return QStringLiteral("core KeyPress, all windows");
    case KeyPressXi2:
        return QStringLiteral("XI2 KeyPress, all windows");
    case KeymapPoll:
        return QStringLiteral("QueryKeymap poll");
    case SelectionWatch:
        return QStringLiteral("selection watcher");
    case RecordDelivered:
        return QStringLiteral("XRecord delivered events");
    case RecordRequests:
        return QStringLiteral("XRecord SendEvent requests");
    }
    return {};
}

Snooper::Snooper(Kind kind)
    : m_kind(kind)
{
    // Line-buffered, so that the log is complete whenever it is read.
    const QString stdbuf = QStringLiteral("stdbuf");
    const QString snoop = QStringLiteral(SNOOP_EXECUTABLE);
    QStringList args{QStringLiteral("-oL")};
    switch (kind) {
    case Xi2Raw:
        args << QStringLiteral("xinput") << QStringLiteral("test-xi2") << QStringLiteral("--root");
        break;
    case Xi1Device:
        args << QStringLiteral("xinput") << QStringLiteral("test") << QStringLiteral("Virtual core XTEST keyboard");
        break;
    case RecordDevice:
        args << QStringLiteral("cnee") << QStringLiteral("--record") << QStringLiteral("--keyboard")
             << QStringLiteral("--events-to-record") << QStringLiteral("-1") << QStringLiteral("-e")
             << QStringLiteral("/dev/null");
        break;
    case KeyPressCore:
        args << snoop << QStringLiteral("keypress");
        break;
    case KeyPressXi2:
        args << snoop << QStringLiteral("keypress-xi2");
        break;
    case KeymapPoll:
        args << snoop << QStringLiteral("keymap");
        break;
    case SelectionWatch:
        args << snoop << QStringLiteral("selection");
        break;
    case RecordDelivered:
        args << snoop << QStringLiteral("record-delivered");
        break;
    case RecordRequests:
        args << snoop << QStringLiteral("record-requests");
        break;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    if (args[1] == snoop)
        m_process.start(snoop, args.mid(2)); // flushes every line itself; stdbuf's preload would upset a sanitizer
    else
        m_process.start(stdbuf, args);
    m_process.waitForStarted(5000);
}

Snooper::~Snooper()
{
    stop();
}

void Snooper::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList Snooper::lines(bool sinceMark) const
{
    m_log += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_log.mid(sinceMark ? m_mark : 0)).split(u'\n', Qt::SkipEmptyParts);
}

void Snooper::mark()
{
    lines(false);
    m_mark = m_log.size();
}

bool Snooper::sawCanary() const
{
    const QStringList all = lines(false);
    if (m_kind == SelectionWatch)
        return all.contains(QStringLiteral("text PRIMARY ") + CanaryText);
    if (m_kind == RecordRequests)
        return !all.filter(QRegularExpression(QStringLiteral("^sent other"))).isEmpty();
    return pressedKeys(m_kind, all).contains(ShiftL);
}

QList<int> Snooper::keyCodes() const
{
    return pressedKeys(m_kind, lines(true));
}

QList<int> Snooper::pressedKeys(Kind kind, const QStringList& log)
{
    QList<int> codes;
    switch (kind) {
    case Xi2Raw: {
        // "EVENT type 13 (RawKeyPress)", a few lines, then "    detail: 10".
        bool inPress = false;
        for (const QString& line : log) {
            if (line.startsWith(QStringLiteral("EVENT type"))) {
                inPress = line.contains(QStringLiteral("KeyPress)"));
            } else if (inPress && line.trimmed().startsWith(QStringLiteral("detail:"))) {
                codes << line.trimmed().mid(7).trimmed().toInt();
                inPress = false;
            }
        }
        break;
    }
    case Xi1Device: {
        static const QRegularExpression press(QStringLiteral("^key press\\s+(\\d+)"));
        for (const QString& line : log) {
            if (auto m = press.match(line); m.hasMatch())
                codes << m.captured(1).toInt();
        }
        break;
    }
    case RecordDevice:
        // "7,2,0,0,0,50,0,4839586,5,Virtual core XTEST keyboard": event type 2 (KeyPress), keycode in the sixth field.
        for (const QString& line : log) {
            const QStringList f = line.split(u',');
            if (f.size() >= 8 && f[1] == QStringLiteral("2") && !line.startsWith(u'#'))
                codes << f[5].toInt();
        }
        break;
    case KeyPressCore:
    case KeyPressXi2:
    case KeymapPoll:
    case RecordDelivered:
    case RecordRequests: {
        static const QRegularExpression press(QStringLiteral("^(?:press|down|sent press) (\\d+)$"));
        for (const QString& line : log) {
            if (auto m = press.match(line); m.hasMatch())
                codes << m.captured(1).toInt();
        }
        break;
    }
    case SelectionWatch:
        break;
    }
    return codes;
}

QStringList Snooper::texts() const
{
    QStringList out;
    if (m_kind != SelectionWatch)
        return out;
    static const QRegularExpression text(QStringLiteral("^text \\S+ (.*)$"));
    for (const QString& line : lines(true)) {
        if (auto m = text.match(line); m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

bool Sighting::seenPin(const QString& pin) const
{
    QString left = digits;
    for (const QChar c : pin) {
        const qsizetype at = left.indexOf(c);
        if (at < 0)
            return pinInText;
        left.remove(at, 1);
    }
    return true;
}

Delivery deliverPin(testsupport::TargetApp::Kind kind, bool password, const QList<Snooper::Kind>& kinds, int digits)
{
    Delivery d;
    testsupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    testsupport::Desktop desktop;
    testsupport::QuilProcess quil;
    quil.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimScanWnd=500\n");
    quil.start();
    const testsupport::ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    if (!pad.id) {
        d.failure = QStringLiteral("quil did not come up");
        return d;
    }
    testsupport::TargetApp target(
        kind,
        QStringLiteral("PIN into %1%2")
            .arg(testsupport::TargetApp::kindName(kind), password ? QStringLiteral(" password") : QString()),
        password ? testsupport::TargetApp::Password : testsupport::TargetApp::Plain);
    if (!target.waitReady(desktop)) {
        d.failure = QStringLiteral("the target did not come up");
        return d;
    }
    d.path = platform::createDesktop()->keys()->deliveryPath(target.window());

    std::vector<std::unique_ptr<Snooper>> snoopers;
    for (Snooper::Kind k : kinds)
        snoopers.push_back(std::make_unique<Snooper>(k));
    // The canary, again until every snooper has caught it: each one is watching from here on.
    auto allSaw
        = [&] { return std::all_of(snoopers.begin(), snoopers.end(), [](const auto& s) { return s->sawCanary(); }); };
    for (int round = 0; round < 4 && !allSaw(); ++round) {
        desktop.activate(target.window());
        QGuiApplication::clipboard()->setText(CanaryText, QClipboard::Selection);
        testsupport::run(QStringLiteral("xdotool"),
                         {QStringLiteral("keydown"), QStringLiteral("Shift_L"), QStringLiteral("sleep"),
                          QStringLiteral("0.3"), QStringLiteral("keyup"), QStringLiteral("Shift_L")});
        testsupport::waitUntil(allSaw, 1000);
    }
    for (const auto& s : snoopers) {
        if (!s->running()) {
            d.failure = QStringLiteral("%1 ended early").arg(Snooper::name(s->kind()));
            return d;
        }
        s->mark();
    }

    // Aim: the target in front for longer than one poll.
    desktop.activate(target.window());
    if (!testsupport::waitUntil([&] { return desktop.activeWindow() == target.window(); }, testsupport::StateMs)) {
        d.failure = QStringLiteral("the target did not come to the front");
        return d;
    }
    // Twins and look-alike titles leave the strip no way to show which window was recorded: the
    // time of three polls is all there is to wait for.
    testsupport::waitUntil([] { return false; }, 1500);

    const testsupport::KeypadView view(pad.geometry, true);
    std::array<QString, 10> shown = view.readDigits();
    auto recognised = [&] {
        return std::all_of(shown.begin(), shown.end(),
                           [](const QString& s) { return s.size() == 1 && s[0].isDigit(); });
    };
    if (!recognised()) {
        // The target came up over the keypad. The keypad in front is no target: the aim stays.
        desktop.activate(pad.id);
        testsupport::waitUntil(
            [&] {
                shown = view.readDigits();
                return recognised();
            },
            testsupport::StateMs);
    }
    for (int k = 0; k < digits; ++k) {
        if (shown[k].size() != 1 || !shown[k][0].isDigit()) {
            d.failure = QStringLiteral("key %1 of the keypad was not recognised on the screen").arg(k);
            return d;
        }
        testsupport::clickAt(view.keyCentre(k));
        d.pin += shown[k];
        // A terminal gets the digit alone.
        if (target.kind() != testsupport::TargetApp::Xterm)
            d.expected << QStringLiteral("End");
        d.expected << shown[k];
        testsupport::waitUntil([&] { return target.received().size() >= d.expected.size(); }, testsupport::StateMs);
    }
    // No key more: a check that something does not come watches for a while.
    testsupport::waitUntil([] { return false; }, testsupport::QuietMs);
    d.received = target.received();

    for (const auto& s : snoopers) {
        Sighting seen;
        seen.blind = !s->sawCanary();
        for (int code : s->keyCodes()) {
            const QChar digit = digitOf(code);
            if (digit.isNull())
                ++seen.otherKeys;
            else
                seen.digits += digit;
        }
        for (const QString& text : s->texts()) {
            for (const QChar c : d.pin)
                seen.pinInText = seen.pinInText || text.contains(c);
        }
        d.sightings.insert(s->kind(), seen);
        s->stop();
    }
    return d;
}

} // namespace secrecy
