// The real quil.exe on the Windows desktop: clicked keys reach a Win32 EDIT target and a Qt target
// in click order, each after its End key; buffer mode's copy reaches another program with the
// marks that keep it out of clipboard history and monitors; a second start only shows a message.
#include "forms/controls/twips.h"
#include "forms/pad/frmpad.h"
#include "keypadview.h"
#include "quilprocess.h"
#include "winkit.h"

#include <QProcess>
#include <QTest>

#include <array>
#include <map>

using testsupport::KeypadView;
using testsupport::QuilProcess;
using winkit::Target;

namespace {

// A running quil with quick polls, and where each digit's key is on the screen.
struct RunningQuil
{
    explicit RunningQuil(bool direct)
        : direct(direct)
    {
        quil.writeConfig(QByteArray("[QuilPad]\nSetOverActiveWnd=") + (direct ? "-1" : "0") + "\ntimScanWnd=500\n");
        quil.start();
        window = winkit::waitForWindow(quil.pid(), QStringLiteral("Quil"));
    }

    // The key index of every digit, read from the screen once the keypad has drawn its keys;
    // false when a key was not recognised within 10 s.
    bool readKeys()
    {
        return winkit::waitUntil([&] { return readKeysNow(); }, 10000);
    }

    bool readKeysNow()
    {
        const KeypadView view(winkit::clientRect(window), direct);
        const std::array<QString, 10> digits = view.readDigits();
        keyOf.fill(-1);
        for (int k = 0; k < 10; ++k) {
            bool ok = false;
            const int d = digits[size_t(k)].toInt(&ok);
            if (!ok || keyOf[size_t(d)] != -1)
                return false;
            keyOf[size_t(d)] = k;
        }
        return true;
    }

    void clickDigit(QChar digit)
    {
        const KeypadView view(winkit::clientRect(window), direct);
        winkit::clickAt(view.keyCentre(keyOf[size_t(digit.digitValue())]));
    }

    bool direct;
    QuilProcess quil;
    HWND window = nullptr;
    std::array<int, 10> keyOf{};
};

// The centre of the entry panel's copy picture on the screen.
QPoint copyPictureCentre(HWND window)
{
    const QRect client = winkit::clientRect(window);
    // The menu bar takes what the client area has above the form's 3585 twips.
    const int menuHeight = client.height() - forms::px(3585);
    return client.topLeft() + QPoint(0, menuHeight) + frmPad::Layout::picCopy.pixels().center();
}

} // namespace

class WinE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void directModeTypesInClickOrder_data();
    void directModeTypesInClickOrder();
    void clicksFromTheXServerTypeEveryDigit();
    void bufferCopyCarriesTheMarks();
    void busyClipboardIsReported();
    void secondStartShowsMessageOnly();
};

void WinE2ETest::directModeTypesInClickOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("pin");
    QTest::newRow("Win32 EDIT") << int(Target::Edit) << false << QStringLiteral("2580");
    QTest::newRow("Win32 EDIT, password field") << int(Target::Edit) << true << QStringLiteral("0917");
    QTest::newRow("Qt line edit") << int(Target::Qt) << false << QStringLiteral("4136");
}

// Runs once per X keyboard layout (wine-run.sh --layout), which Wine maps to a Windows one.
void WinE2ETest::directModeTypesInClickOrder()
{
    QFETCH(int, kind);
    QFETCH(bool, password);
    QFETCH(QString, pin);
    const QByteArray layout
        = qEnvironmentVariableIsSet("QUIL_TEST_XKB_LAYOUT") ? qgetenv("QUIL_TEST_XKB_LAYOUT") : "us";
    // What Wine made of the X layout: on AZERTY the digits need Shift.
    const std::map<QByteArray, bool> digitsShifted{{"us", false}, {"fr", true}};
    QVERIFY2(digitsShifted.count(layout), "QUIL_TEST_XKB_LAYOUT names no layout of this test");
    QCOMPARE((HIBYTE(VkKeyScanW(L'1')) & 1) != 0, digitsShifted.at(layout));
    Target target(Target::Kind(kind), QStringLiteral("quil e2e target"),
                  password ? QStringList{QStringLiteral("password")} : QStringList{});
    QVERIFY(target.waitReady());
    RunningQuil quil(true);
    QVERIFY2(quil.window, "quil.exe shows no window titled Quil");
    QVERIFY2(quil.readKeys(), "the keypad's digits cannot be read from the screen");

    QVERIFY(winkit::bringToFront(target.window()));
    // One poll at least, so that the target is the one tracked.
    QTest::qWait(800);

    QStringList expected;
    for (QChar digit : pin) {
        quil.clickDigit(digit);
        expected << QStringLiteral("End") << QString(digit);
        QVERIFY2(winkit::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs),
                 qPrintable(QStringLiteral("after the click on %1 the target received [%2], expected [%3]")
                                .arg(QString(digit), target.received().join(QLatin1Char(' ')),
                                     expected.join(QLatin1Char(' ')))));
    }
    QTest::qWait(300);
    QCOMPARE(target.received(), expected);
    if (kind == Target::Edit) {
        // The EDIT target puts its caret at the start after every character: the digits stand in
        // click order only when every End came before its digit.
        QCOMPARE(target.text(), QStringLiteral("x") + pin);
    }
}

void WinE2ETest::clicksFromTheXServerTypeEveryDigit()
{
    // A Linux user clicks a Windows program under Wine from the X server: into the target, then a
    // digit. That click moves the X focus to the keypad, and the target's process, reading it after
    // the keypad had brought the target forward, handed the foreground to the desktop window: the
    // digit was reported as not typed. SendInput, as the other tests click, moves no X focus.
    // A target that takes a moment over losing the activation, as Notepad does: the moment in
    // which its process reads the X focus change too late.
    Target target(Target::Edit, QStringLiteral("quil e2e x target"), {QStringLiteral("repaints")});
    QVERIFY(target.waitReady());
    RunningQuil quil(true);
    QVERIFY2(quil.window, "quil.exe shows no window titled Quil");
    QVERIFY2(quil.readKeys(), "the keypad's digits cannot be read from the screen");
    auto xClick = [](QPoint at) {
        winkit::runHost(QStringLiteral("/usr/bin/xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1")});
    };
    // Into the target where the keypad, on top with its frame, does not cover it.
    auto intoTarget = [&] {
        const QRect place = winkit::clientRect(target.window());
        const QRect keypad = winkit::clientRect(quil.window).adjusted(-16, -48, 16, 16);
        for (int y = place.top() + 4; y <= place.bottom() - 4; y += 4) {
            for (int x = place.left() + 4; x <= place.right() - 4; x += 4) {
                if (!keypad.contains(QPoint(x, y)))
                    return QPoint(x, y);
            }
        }
        return place.center();
    };
    const QString pin = QStringLiteral("369147");
    QStringList expected;
    for (QChar digit : pin) {
        xClick(intoTarget());
        QVERIFY(winkit::waitUntil([&] { return GetForegroundWindow() == target.window(); }));
        QTest::qWait(800); // one poll at least
        const KeypadView view(winkit::clientRect(quil.window), true);
        xClick(view.keyCentre(quil.keyOf[size_t(digit.digitValue())]));
        expected << QStringLiteral("End") << QString(digit);
        QVERIFY2(winkit::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs),
                 qPrintable(QStringLiteral("after the click on %1 the target received [%2], expected [%3]")
                                .arg(QString(digit), target.received().join(QLatin1Char(' ')),
                                     expected.join(QLatin1Char(' ')))));
    }
    QCOMPARE(target.text(), QStringLiteral("x") + pin);
}

void WinE2ETest::bufferCopyCarriesTheMarks()
{
    RunningQuil quil(false);
    QVERIFY2(quil.window, "quil.exe shows no window titled Quil");
    QVERIFY2(quil.readKeys(), "the keypad's digits cannot be read from the screen");
    const QString pin = QStringLiteral("3141");
    for (QChar digit : pin) {
        quil.clickDigit(digit);
        QTest::qWait(150);
    }
    winkit::clickAt(copyPictureCentre(quil.window));
    QTest::qWait(500);

    // Another program of the session reads the clipboard.
    QProcess reader;
    reader.start(QStringLiteral(CLIPREADER_EXECUTABLE));
    QVERIFY(reader.waitForFinished(15000));
    QCOMPARE(reader.exitCode(), 0);
    // Wine hands a console program's output over with CRLF line ends.
    const QStringList lines
        = QString::fromUtf8(reader.readAllStandardOutput()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("text ") + pin),
             qPrintable(QStringLiteral("the clipboard holds [%1]").arg(lines.join(QLatin1String(" | ")))));
    const QStringList marks{
        QStringLiteral("format CanIncludeInClipboardHistory 4 0"),
        QStringLiteral("format CanUploadToCloudClipboard 4 0"),
    };
    for (const QString& mark : marks)
        QVERIFY2(lines.contains(mark),
                 qPrintable(QStringLiteral("no \"%1\" among [%2]").arg(mark, lines.join(QLatin1String(" | ")))));
    const bool excluded = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("format ExcludeClipboardContentFromMonitorProcessing "));
    });
    QVERIFY2(excluded,
             qPrintable(QStringLiteral("no monitor exclusion among [%1]").arg(lines.join(QLatin1String(" | ")))));
}

// Another program holds the clipboard open (clipboard monitors do, for a moment): the copy cannot
// be made, and the user must not paste whatever was there before unawares.
void WinE2ETest::busyClipboardIsReported()
{
    RunningQuil quil(false);
    QVERIFY2(quil.window, "quil.exe shows no window titled Quil");
    QVERIFY2(quil.readKeys(), "the keypad's digits cannot be read from the screen");
    quil.clickDigit(QLatin1Char('8'));
    const KeypadView view(winkit::clientRect(quil.window), false);
    QVERIFY(view.stripPixelsOf(KeypadView::noticeColour()) < 200);
    QVERIFY(OpenClipboard(nullptr));
    winkit::clickAt(copyPictureCentre(quil.window));
    const bool reported
        = winkit::waitUntil([&] { return view.stripPixelsOf(KeypadView::noticeColour()) > 200; }, 15000);
    CloseClipboard();
    QVERIFY2(reported, "the strip does not tell that nothing was copied");
}

void WinE2ETest::secondStartShowsMessageOnly()
{
    RunningQuil first(false);
    QVERIFY2(first.window, "quil.exe shows no window titled Quil");

    QProcess second;
    second.setProgram(first.quil.program());
    second.start();
    QVERIFY(second.waitForStarted(10000));
    // The message box carries the title "Quil" as well; it is the second process's only window.
    const HWND box = winkit::waitForWindow(second.processId(), QStringLiteral("Quil"));
    QVERIFY2(box, "the second start shows no message");
    QVERIFY(first.quil.process().state() == QProcess::Running);
    PostMessageW(box, WM_CLOSE, 0, 0);
    QVERIFY2(second.waitForFinished(10000), "the second process goes on after its message was closed");
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(IsWindow(first.window));
}

QTEST_MAIN(WinE2ETest)
#include "tst_win_e2e.moc"
