// Reading another client's window title over the backend's own connection: every encoding a
// client may use, the cut to the keypad's capacity, and windows that are gone.
#include "platform/x11/x11windowsystem.h"

#include "x11testkit.h"

#include <QTest>

using platform::x11::X11WindowSystem;

namespace {
struct Property
{
    const char* type = nullptr; // null: the property is not set
    QByteArray bytes;
};
} // namespace

Q_DECLARE_METATYPE(Property)

class X11WindowTextTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTitle_data();
    void readsTitle();
    void vanishedWindowGivesEmptyTitle();
    void noWindowGivesEmptyTitle_data();
    void noWindowGivesEmptyTitle();

private:
    x11testkit::Windows m_windows;
    X11WindowSystem m_host;
};

void X11WindowTextTest::readsTitle_data()
{
    QTest::addColumn<Property>("netWmName");
    QTest::addColumn<Property>("wmName");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("title");

    const QString a300(300, QLatin1Char('a'));
    const QString eacute300(300, QChar(0xe9));
    const QString cjk300(300, QChar(0x65e5));
    const QString emoji = QStringLiteral("\U0001F600");
    const QString acrossCut = QString(253, QLatin1Char('a')) + emoji + QStringLiteral("tail");
    // Compound text with every character in a UTF-8 segment of its own: eight bytes per character.
    QByteArray switching;
    for (int i = 0; i < 300; ++i)
        switching += "\x1b%G\xc3\xa9\x1b%@";

    QTest::newRow("utf-8 name") << Property{"UTF8_STRING", "Caf\xc3\xa9"} << Property{} << 254
                                << QStringLiteral("Caf\u00e9");
    QTest::newRow("_NET_WM_NAME before WM_NAME")
        << Property{"UTF8_STRING", "New"} << Property{"STRING", "Old"} << 254 << QStringLiteral("New");
    QTest::newRow("WM_NAME in Latin-1") << Property{} << Property{"STRING", "Caf\xe9"} << 254
                                        << QStringLiteral("Caf\u00e9");
    QTest::newRow("WM_NAME in UTF-8") << Property{} << Property{"UTF8_STRING", "\xe2\x82\xac 5"} << 254
                                      << QStringLiteral("\u20ac 5");
    QTest::newRow("WM_NAME in compound text")
        << Property{} << Property{"COMPOUND_TEXT", "x\x1b-F\xe1\xe2"} << 254 << QStringLiteral("x\u03b1\u03b2");
    QTest::newRow("_NET_WM_NAME of a wrong type is ignored")
        << Property{"STRING", "Wrong"} << Property{"STRING", "Right"} << 254 << QStringLiteral("Right");
    QTest::newRow("no title") << Property{} << Property{} << 254 << QString();
    QTest::newRow("cut to maxChars") << Property{"UTF8_STRING", "Caf\xc3\xa9 au lait"} << Property{} << 4
                                     << QStringLiteral("Caf\u00e9");
    QTest::newRow("300 letters cut at 254")
        << Property{"UTF8_STRING", a300.toUtf8()} << Property{} << 254 << a300.left(254);
    QTest::newRow("300 two-byte letters cut at 254")
        << Property{"UTF8_STRING", eacute300.toUtf8()} << Property{} << 254 << eacute300.left(254);
    QTest::newRow("300 three-byte letters cut at 254")
        << Property{"UTF8_STRING", cjk300.toUtf8()} << Property{} << 254 << cjk300.left(254);
    QTest::newRow("four-byte character across the cut is dropped whole")
        << Property{"UTF8_STRING", acrossCut.toUtf8()} << Property{} << 254 << QString(253, QLatin1Char('a'));
    QTest::newRow("300 Latin-1 letters cut at 254")
        << Property{} << Property{"STRING", eacute300.toLatin1()} << 254 << eacute300.left(254);
    QTest::newRow("long compound text read beyond its escapes")
        << Property{} << Property{"COMPOUND_TEXT", switching} << 254 << eacute300.left(254);
}

void X11WindowTextTest::readsTitle()
{
    QFETCH(Property, netWmName);
    QFETCH(Property, wmName);
    QFETCH(int, maxChars);
    QFETCH(QString, title);

    const uint32_t window = m_windows.create();
    if (netWmName.type)
        m_windows.setText(window, "_NET_WM_NAME", netWmName.type, netWmName.bytes);
    if (wmName.type)
        m_windows.setText(window, "WM_NAME", wmName.type, wmName.bytes);
    QCOMPARE(m_host.windowText(window, maxChars), title);
    m_windows.destroy(window);
}

void X11WindowTextTest::vanishedWindowGivesEmptyTitle()
{
    const uint32_t gone = m_windows.create();
    m_windows.setTitle(gone, QStringLiteral("Soon gone"));
    QCOMPARE(m_host.windowText(gone, 254), QStringLiteral("Soon gone"));
    m_windows.destroy(gone);
    QCOMPARE(m_host.windowText(gone, 254), QString());
    // The connection has taken the BadWindow and goes on working.
    const uint32_t next = m_windows.create();
    m_windows.setTitle(next, QStringLiteral("Still here"));
    QCOMPARE(m_host.windowText(next, 254), QStringLiteral("Still here"));
    QCOMPARE(m_host.windowText(gone, 254), QString());
}

void X11WindowTextTest::noWindowGivesEmptyTitle_data()
{
    QTest::addColumn<uint>("window");
    QTest::newRow("handle 0") << 0u;
    QTest::newRow("an id nobody has") << 0x7ffffffu;
}

void X11WindowTextTest::noWindowGivesEmptyTitle()
{
    QFETCH(uint, window);
    QCOMPARE(m_host.windowText(window, 254), QString());
}

QTEST_GUILESS_MAIN(X11WindowTextTest)
#include "tst_x11windowtext.moc"
