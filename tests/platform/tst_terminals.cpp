// Which windows get digits without the End key: the one table of terminals, read through the
// decision functions that the backends call.
#include "platform/terminals.h"
#include "platform/x11/delivery.h"

#include <QTest>

class TerminalsTest : public QObject
{
    Q_OBJECT

private slots:
    void namesOfTerminals_data();
    void namesOfTerminals();
    void x11ClassOfTerminals_data();
    void x11ClassOfTerminals();
};

void TerminalsTest::namesOfTerminals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("terminal");
    // Wayland app ids and Win32 window classes, as the compositor or the system reports them.
    QTest::newRow("foot") << QStringLiteral("foot") << true;
    QTest::newRow("GNOME Terminal app id") << QStringLiteral("org.gnome.Terminal") << true;
    QTest::newRow("Konsole app id") << QStringLiteral("org.kde.konsole") << true;
    QTest::newRow("Alacritty") << QStringLiteral("Alacritty") << true;
    QTest::newRow("kitty") << QStringLiteral("kitty") << true;
    QTest::newRow("WezTerm app id") << QStringLiteral("org.wezfurlong.wezterm") << true;
    QTest::newRow("Windows console") << QStringLiteral("ConsoleWindowClass") << true;
    QTest::newRow("Windows Terminal") << QStringLiteral("CASCADIA_HOSTING_WINDOW_CLASS") << true;
    QTest::newRow("mintty") << QStringLiteral("mintty") << true;
    QTest::newRow("letter case does not count") << QStringLiteral("ALACRITTY") << true;
    QTest::newRow("gedit") << QStringLiteral("org.gnome.gedit") << false;
    QTest::newRow("Firefox") << QStringLiteral("firefox") << false;
    QTest::newRow("Notepad") << QStringLiteral("Notepad") << false;
    QTest::newRow("a name that begins like one") << QStringLiteral("footnotes") << false;
    QTest::newRow("st inside a longer name") << QStringLiteral("steam") << false;
    QTest::newRow("empty") << QString() << false;
}

void TerminalsTest::namesOfTerminals()
{
    QFETCH(QString, name);
    QFETCH(bool, terminal);
    QCOMPARE(platform::isTerminalName({name}), terminal);
}

void TerminalsTest::x11ClassOfTerminals_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("xterm") << QByteArray("xterm\0XTerm\0", 12) << true;
    QTest::newRow("xterm renamed by -name") << QByteArray("pin\0XTerm\0", 10) << true;
    QTest::newRow("xterm renamed by -class") << QByteArray("xterm\0Secure\0", 13) << true;
    QTest::newRow("urxvt") << QByteArray("urxvt\0URxvt\0", 12) << true;
    QTest::newRow("gnome-terminal") << QByteArray("gnome-terminal-server\0Gnome-terminal\0", 37) << true;
    QTest::newRow("konsole") << QByteArray("konsole\0konsole\0", 16) << true;
    QTest::newRow("xfce4-terminal") << QByteArray("xfce4-terminal\0Xfce4-terminal\0", 30) << true;
    QTest::newRow("st") << QByteArray("st\0st-256color\0", 15) << true;
    QTest::newRow("tilix") << QByteArray("tilix\0Tilix\0", 12) << true;
    QTest::newRow("mate-terminal") << QByteArray("mate-terminal\0Mate-terminal\0", 28) << true;
    QTest::newRow("lxterminal") << QByteArray("lxterminal\0Lxterminal\0", 22) << true;
    QTest::newRow("qterminal") << QByteArray("qterminal\0qterminal\0", 20) << true;
    QTest::newRow("instance without its zero byte") << QByteArray("xterm") << true;
    QTest::newRow("Qt") << QByteArray("qttarget\0qttarget\0", 18) << false;
    QTest::newRow("GTK") << QByteArray("gtktarget.py\0Gtktarget.py\0", 26) << false;
    QTest::newRow("Firefox") << QByteArray("Navigator\0firefox-esr\0", 22) << false;
    QTest::newRow("name that begins like xterm") << QByteArray("xterminal\0Xterminal\0", 20) << false;
    QTest::newRow("no class") << QByteArray() << false;
}

void TerminalsTest::x11ClassOfTerminals()
{
    QFETCH(QByteArray, wmClass);
    QFETCH(bool, terminal);
    QCOMPARE(platform::x11::isTerminalClass(wmClass), terminal);
}

QTEST_MAIN(TerminalsTest)
#include "tst_terminals.moc"
