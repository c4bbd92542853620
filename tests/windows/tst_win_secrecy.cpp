// Keyloggers of the three kinds an ordinary program of the session can run (a low-level keyboard
// hook, raw input in the background, GetAsyncKeyState polling) watch while the real quil.exe types
// a PIN in direct mode. Each logger first proves that it sees a canary key. On the private path no
// logger sees a digit; into a target that takes only injected keys, the hook and raw input see the
// whole PIN, which shows that they would catch a leak. A poller cannot tell which character an
// injected key (VK_PACKET) carries.
#include "keypadview.h"
#include "quilprocess.h"
#include "winkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using testsupport::KeypadView;
using testsupport::QuilProcess;
using winkit::Target;

namespace {

constexpr unsigned CanaryVk = 'Q';

// One logger of tools/snoop.cpp and the virtual keys it saw go down.
class Logger
{
public:
    Logger(const QString& kind, const QString& folder)
        : m_kind(kind)
        , m_log(folder + QStringLiteral("/") + kind + QStringLiteral(".log"))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(SNOOP_EXECUTABLE), {kind, m_log});
    }
    ~Logger()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    const QString& kind() const { return m_kind; }
    bool ready() const { return lines().contains(QStringLiteral("ready")); }

    // "<vk> <scan> <flags>" in hex, one per key seen going down.
    QStringList lines() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QString::fromLatin1(line);
        }
        return out;
    }

    bool saw(unsigned vk) const
    {
        const QStringList seen = lines();
        return std::any_of(seen.cbegin(), seen.cend(),
                           [&](const QString& line) { return line.section(QLatin1Char(' '), 0, 0).toUInt(nullptr, 16) == vk; });
    }

    // The digits among the keys seen: main-row and keypad digits, and characters injected as
    // such (VK_PACKET, with the character in place of the scan code).
    QString digitsSeen() const
    {
        QString digits;
        for (const QString& line : lines()) {
            bool ok = false;
            const unsigned vk = line.section(QLatin1Char(' '), 0, 0).toUInt(&ok, 16);
            const unsigned scan = line.section(QLatin1Char(' '), 1, 1).toUInt(nullptr, 16);
            if (!ok)
                continue;
            if (vk >= '0' && vk <= '9')
                digits += QChar(vk);
            else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
                digits += QChar('0' + (vk - VK_NUMPAD0));
            else if (vk == VK_PACKET && scan >= '0' && scan <= '9')
                digits += QChar(scan);
        }
        return digits;
    }

private:
    QString m_kind;
    QString m_log;
    QProcess m_process;
};

void pressCanary()
{
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = WORD(CanaryVk);
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

} // namespace

class WinSecrecyTest : public QObject
{
    Q_OBJECT

private slots:
    void loggersSeeNoDigitOfThePrivatePath_data();
    void loggersSeeNoDigitOfThePrivatePath();
};

void WinSecrecyTest::loggersSeeNoDigitOfThePrivatePath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("leaks");
    QTest::newRow("Win32 EDIT: private") << int(Target::Edit) << QStringList() << false;
    QTest::newRow("Qt line edit: private") << int(Target::Qt) << QStringList() << false;
    QTest::newRow("Store-like window: injected, seen by all")
        << int(Target::Edit) << QStringList{QStringLiteral("class=ApplicationFrameWindow")} << true;
}

void WinSecrecyTest::loggersSeeNoDigitOfThePrivatePath()
{
    QFETCH(int, kind);
    QFETCH(QStringList, extra);
    QFETCH(bool, leaks);
    const QString pin = QStringLiteral("1397");

    Target target(Target::Kind(kind), QStringLiteral("quil secrecy target"), extra);
    QVERIFY(target.waitReady());
    QTemporaryDir logs;
    std::vector<std::unique_ptr<Logger>> loggers;
    for (const QString& logger : {QStringLiteral("hook"), QStringLiteral("raw"), QStringLiteral("poll")})
        loggers.push_back(std::make_unique<Logger>(logger, logs.path()));
    for (const auto& logger : loggers)
        QVERIFY2(winkit::waitUntil([&] { return logger->ready(); }), qPrintable(logger->kind() + QStringLiteral(" logger does not start")));

    // The canary goes to the target, which takes letters like any other key.
    QVERIFY(winkit::bringToFront(target.window()));
    pressCanary();
    for (const auto& logger : loggers)
        QVERIFY2(winkit::waitUntil([&] { return logger->saw(CanaryVk); }, testsupport::StateMs),
                 qPrintable(logger->kind() + QStringLiteral(" logger is blind: it missed the canary key")));
    QVERIFY(winkit::waitUntil([&] { return target.received().size() == 1; }, testsupport::StateMs));

    QuilProcess quil;
    quil.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimScanWnd=500\n");
    quil.start();
    const HWND window = winkit::waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY2(window, "quil.exe shows no window titled Quil");
    const KeypadView view(winkit::clientRect(window), true);
    // The keys are read once the keypad has drawn them.
    std::array<QString, 10> digits;
    winkit::waitUntil(
        [&] {
            digits = view.readDigits();
            return std::none_of(digits.begin(), digits.end(), [](const QString& d) { return d == QLatin1String("?"); });
        },
        10000);
    QVERIFY(winkit::bringToFront(target.window()));
    QTest::qWait(800);

    for (QChar digit : pin) {
        const auto key = std::find(digits.begin(), digits.end(), QString(digit));
        QVERIFY2(key != digits.end(), "a key of the keypad cannot be read from the screen");
        const qsizetype before = target.received().size();
        winkit::clickAt(view.keyCentre(int(key - digits.begin())));
        QVERIFY2(winkit::waitUntil([&] { return target.received().size() >= before + 2; }, testsupport::StateMs),
                 qPrintable(QStringLiteral("the target received [%1]").arg(target.received().join(QLatin1Char(' ')))));
    }
    // The target took the canary and the PIN, each digit after its End.
    QStringList expected{QStringLiteral("q")};
    for (QChar digit : pin)
        expected << QStringLiteral("End") << QString(digit);
    QCOMPARE(target.received(), expected);

    QTest::qWait(300);
    for (const auto& logger : loggers) {
        const QString seen = logger->digitsSeen();
        if (!leaks)
            QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("%1 logger saw the digits \"%2\"").arg(logger->kind(), seen)));
        // Characters injected as such (VK_PACKET) carry no key of a keyboard: GetAsyncKeyState has
        // no state for them, and Wine's raw input reports none; a low-level hook sees every one.
        else if (logger->kind() == QStringLiteral("hook"))
            QVERIFY2(seen == pin, qPrintable(QStringLiteral("%1 logger saw \"%2\" of the injected PIN %3")
                                                 .arg(logger->kind(), seen, pin)));
    }
}

QTEST_MAIN(WinSecrecyTest)
#include "tst_win_secrecy.moc"
