// The keypad window: settings at start and close, the shuffle, the buffer and the clipboard.
#include "padfixture.h"

#include "forms/controls/clicklabel.h"
#include "forms/controls/timer.h"
#include "forms/controls/twips.h"
#include "forms/pad/maskedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <cmath>

using testsupport::PadFixture;

namespace {

// The key=value lines of one section, in file order.
QStringList sectionLines(const QByteArray& file, const QString& section)
{
    QStringList out;
    bool inside = false;
    for (const QByteArray& raw : file.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inside = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0)
            out << line.left(eq).trimmed() + QLatin1Char('=') + line.mid(eq + 1).trimmed();
    }
    return out;
}

int keyShowing(frmPad* pad, const QString& digit)
{
    for (int i = 0; i < 10; ++i) {
        if (pad->ui().btnBtn[i]->text() == digit)
            return i;
    }
    return -1;
}

void clickKey(forms::ClickLabel* key)
{
    QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
}

} // namespace

class PadTest : public QObject
{
    Q_OBJECT

private slots:
    void startsFromStoredSettings_data();
    void startsFromStoredSettings();
    void closeWritesFiveKeysInOrder();
    void closeWritesCurrentIntervals();
    void zeroIntervalLeavesTimerSilent();
    void alwaysOnTopKeepsGeometry();
    void loadSetsHeightAndCaption();
    void captionsComeFromLanguageFile();
    void missingLanguageFileGivesFallback();
    void languageFromDesktop_data();
    void languageFromDesktop();

    void everyDealIsPermutation();
    void everyDigitLandsOnEveryKey();
    void dealDrawsUntilUnusedDigit();

    void clickedDigitsAppendAtEnd();
    void reshuffleKeepsBuffer();
    void maskingShowsAndHides();
    void clearEmptiesAndFocuses();
    void copyPutsDigitsWithSecretHint();
    void copyOfEmptyBufferEmptiesClipboard();
    void ctrlCCopiesFromMaskedField();
};

void PadTest::startsFromStoredSettings_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QList<int>>("intervals"); // timExec, timKbStrk, timScanWnd
    QTest::addColumn<QString>("writtenOnTop");

    const QList<int> defaults{250, 3000, 1000};
    QTest::newRow("no file") << QByteArray() << true << false << defaults << QStringLiteral("-1");
    QTest::newRow("on top 1 is off") << QByteArray("[QuilPad]\nAlwaysOnTop=1\n") << false << false << defaults
                                     << QStringLiteral("0");
    QTest::newRow("on top -01 is on") << QByteArray("[QuilPad]\nAlwaysOnTop=-01\n") << true << false << defaults
                                      << QStringLiteral("-1");
    QTest::newRow("on top 0") << QByteArray("[QuilPad]\nAlwaysOnTop=0\n") << false << false << defaults
                              << QStringLiteral("0");
    QTest::newRow("on top not a number") << QByteArray("[QuilPad]\nAlwaysOnTop=yes\n") << true << false << defaults
                                         << QStringLiteral("-1");
    QTest::newRow("on top empty") << QByteArray("[QuilPad]\nAlwaysOnTop=\n") << true << false << defaults
                                  << QStringLiteral("-1");
    QTest::newRow("direct -1") << QByteArray("[QuilPad]\nSetOverActiveWnd=-1\n") << true << true << defaults
                               << QStringLiteral("-1");
    QTest::newRow("direct 1 is off") << QByteArray("[QuilPad]\nSetOverActiveWnd=1\n") << true << false << defaults
                                     << QStringLiteral("-1");
    QTest::newRow("fractions half to even")
        << QByteArray("[QuilPad]\ntimExec=250.5\ntimKbStrk=251.5\ntimScanWnd= 1500 \n") << true << false
        << QList<int>{250, 252, 1500} << QStringLiteral("-1");
    QTest::newRow("bad intervals give defaults")
        << QByteArray("[QuilPad]\ntimExec=abc\ntimKbStrk=70000\ntimScanWnd=-5\n") << true << false << defaults
        << QStringLiteral("-1");
    QTest::newRow("outside dialog range kept") << QByteArray("[QuilPad]\ntimExec=9000\ntimScanWnd=65535\n") << true
                                               << false << QList<int>{9000, 3000, 65535} << QStringLiteral("-1");
}

void PadTest::startsFromStoredSettings()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, onTop);
    QFETCH(bool, direct);
    QFETCH(QList<int>, intervals);
    QFETCH(QString, writtenOnTop);

    PadFixture fixture;
    if (!config.isNull())
        fixture.writeConfig(config);
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    const WId id = pad->window()->winId();

    QCOMPARE(c.chkOnTop->isChecked(), onTop);
    QCOMPARE(fixture.fake->isTopmost(id), onTop);
    QCOMPARE(pad->state().varOnTop, qint16(onTop ? -1 : 0));
    // A switch that stays off raises no Click: the window system is not asked at all.
    QCOMPARE(fixture.fake->calls().filter(QStringLiteral("topmost")).size(), onTop ? 1 : 0);
    QCOMPARE(c.chkSetOver->isChecked(), direct);
    QCOMPARE(pad->state().varOver, qint16(direct ? -1 : 0));
    QCOMPARE(c.picMask->isVisible(), !direct);
    QVERIFY(c.chkMaskPass->isChecked());
    QVERIFY(c.txtMask->isMasked());
    QCOMPARE(QList<int>({c.timExec->Interval(), c.timKbStrk->Interval(), c.timScanWnd->Interval()}), intervals);
    QVERIFY(c.timScanWnd->Enabled());
    QVERIFY(!c.timExec->Enabled());
    QVERIFY(!c.timKbStrk->Enabled());

    pad->window()->close();
    const QStringList written = sectionLines(fixture.readConfig(), QStringLiteral("QuilPad"));
    QVERIFY2(written.contains(QStringLiteral("AlwaysOnTop=") + writtenOnTop), qPrintable(written.join(u'|')));
    QVERIFY(written.contains(QStringLiteral("SetOverActiveWnd=") + (direct ? QStringLiteral("-1") : QStringLiteral("0"))));
    QVERIFY(written.contains(QStringLiteral("timExec=%1").arg(intervals[0])));
    QVERIFY(written.contains(QStringLiteral("timKbStrk=%1").arg(intervals[1])));
    QVERIFY(written.contains(QStringLiteral("timScanWnd=%1").arg(intervals[2])));
}

void PadTest::closeWritesFiveKeysInOrder()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    pad->window()->close();
    const QByteArray file = fixture.readConfig();
    QCOMPARE(sectionLines(file, QStringLiteral("QuilPad")),
             QStringList({QStringLiteral("AlwaysOnTop=-1"), QStringLiteral("SetOverActiveWnd=0"),
                          QStringLiteral("timExec=250"), QStringLiteral("timScanWnd=1000"),
                          QStringLiteral("timKbStrk=3000")}));
    QVERIFY2(!file.contains("QuilConfig"), file.constData());
}

void PadTest::closeWritesCurrentIntervals()
{
    PadFixture fixture;
    fixture.writeConfig("[QuilConfig]\nlanguage=es\n[QuilPad]\nAlwaysOnTop=-1\n");
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    c.timExec->setInterval(17);
    c.timScanWnd->setInterval(1999);
    c.timKbStrk->setInterval(4000);
    c.chkOnTop->setChecked(false);
    c.chkSetOver->setChecked(true);
    pad->window()->close();
    const QByteArray file = fixture.readConfig();
    QCOMPARE(sectionLines(file, QStringLiteral("QuilPad")),
             QStringList({QStringLiteral("AlwaysOnTop=0"), QStringLiteral("SetOverActiveWnd=-1"),
                          QStringLiteral("timExec=17"), QStringLiteral("timScanWnd=1999"),
                          QStringLiteral("timKbStrk=4000")}));
    QCOMPARE(sectionLines(file, QStringLiteral("QuilConfig")), QStringList{QStringLiteral("language=es")});
}

void PadTest::zeroIntervalLeavesTimerSilent()
{
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\ntimScanWnd=0\n");
    frmPad* pad = fixture.start();
    QCOMPARE(pad->ui().timScanWnd->Interval(), 0);
    QVERIFY(!pad->ui().timScanWnd->isRunning());
    fixture.fake->clearCalls();
    QTest::qWait(100);
    QVERIFY(fixture.fake->calls().filter(QStringLiteral("foreground")).isEmpty());
}

void PadTest::alwaysOnTopKeepsGeometry()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const QRect before = pad->window()->geometry();
    const WId id = pad->window()->winId();
    pad->ui().chkOnTop->setChecked(false);
    QVERIFY(!fixture.fake->isTopmost(id));
    QCOMPARE(pad->state().varOnTop, qint16(0));
    pad->ui().chkOnTop->setChecked(true);
    QVERIFY(fixture.fake->isTopmost(id));
    QCOMPARE(pad->state().varOnTop, qint16(-1));
    QCOMPARE(pad->window()->geometry(), before);
    QCOMPARE(pad->window()->winId(), id);
}

void PadTest::loadSetsHeightAndCaption()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    QCOMPARE(pad->window()->windowTitle(), QStringLiteral("Quil"));
    QCOMPARE(c.client->size(), QSize(248, 239));
    QCOMPARE(pad->window()->height(), c.menuBar->sizeHint().height() + 239);
    QCOMPARE(pad->window()->minimumSize(), pad->window()->maximumSize());
}

void PadTest::captionsComeFromLanguageFile()
{
    PadFixture fixture;
    fixture.writeConfig("[QuilConfig]\nlanguage=es\n");
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    QCOMPARE(c.mnuCopy->text(), QStringLiteral("&Copiar"));
    QCOMPARE(c.mnuHelpTopics->text(), QStringLiteral("¿Cómo se usa?"));
    QCOMPARE(pad->window()->windowTitle(), QStringLiteral("Quil"));
    // The help link keeps its right edge and grows to the left.
    QCOMPARE(c.lblRead->geometry().right(), forms::px(3570 + 45) - 1);
}

void PadTest::missingLanguageFileGivesFallback()
{
    PadFixture fixture(false);
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    const QString fallback = QStringLiteral("Valor!");
    for (const QString& text : {c.lblRead->text(), c.btnReset->text(), c.chkSetOver->text(), c.chkOnTop->text(),
                                c.chkMaskPass->text(), c.picClear->toolTip(), c.picCopy->toolTip(),
                                c.mnuEdit->title(), c.mnuCopy->text(), c.mnuOption->text(), c.mnuHelp->title(),
                                c.mnuHelpTopics->text(), c.mnuAbout->text()})
        QCOMPARE(text, fallback);
    QVERIFY(c.A0->isSeparator());
}

void PadTest::languageFromDesktop_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("copyCaption");

    QTest::newRow("no setting: the desktop's language") << QByteArray() << QByteArray("es_ES.UTF-8") << "&Copiar";
    QTest::newRow("empty setting: the desktop's language")
        << QByteArray("[QuilConfig]\nlanguage=\n") << QByteArray("es_ES.UTF-8") << "&Copiar";
    QTest::newRow("the setting wins") << QByteArray("[QuilConfig]\nlanguage=en\n") << QByteArray("es_ES.UTF-8")
                                      << "&Copy";
    QTest::newRow("no file for the desktop's language: English")
        << QByteArray() << QByteArray("fr_FR.UTF-8") << "&Copy";
}

void PadTest::languageFromDesktop()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, lang);
    QFETCH(QString, copyCaption);
    const QByteArray before = qgetenv("LANG");
    qputenv("LANG", lang);
    PadFixture fixture;
    if (!config.isEmpty())
        fixture.writeConfig(config);
    frmPad* pad = fixture.start();
    const QString caption = pad->ui().mnuCopy->text();
    qputenv("LANG", before);
    QCOMPARE(caption, copyCaption);
    // Nothing is written at start: the chosen language stays the desktop's.
    QCOMPARE(fixture.readConfig(), config);
}

void PadTest::everyDealIsPermutation()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    for (int deal = 0; deal < 500; ++deal) {
        pad->ResetButtonLabels();
        QString shown;
        for (auto* key : pad->ui().btnBtn)
            shown += key->text();
        QString sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, QStringLiteral("0123456789"));
    }
}

void PadTest::everyDigitLandsOnEveryKey()
{
    // 10 000 deals: each key shows each digit about 1000 times (standard deviation 30). A shuffle
    // that favours places, such as one that fills the last key with the leftover, falls far outside.
    PadFixture fixture;
    frmPad* pad = fixture.start();
    int counts[10][10] = {};
    const int deals = 10000;
    for (int deal = 0; deal < deals; ++deal) {
        pad->ResetButtonLabels();
        for (int k = 0; k < 10; ++k)
            ++counts[k][pad->ui().btnBtn[k]->text().toInt()];
    }
    for (int k = 0; k < 10; ++k) {
        for (int d = 0; d < 10; ++d)
            QVERIFY2(counts[k][d] > 850 && counts[k][d] < 1150,
                     qPrintable(QStringLiteral("key %1 showed %2 in %3 of %4 deals").arg(k).arg(d).arg(counts[k][d]).arg(deals)));
    }
}

void PadTest::dealDrawsUntilUnusedDigit()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    // Key 0 takes 3; key 1 draws 3 again (used), then r just below 1, which is 9 in double
    // precision (in single precision r * 10 rounds to 10); the rest in draw order.
    fixture.random->script = {0.3f,  0.35f, std::nextafter(1.0f, 0.0f), 0.0f, 0.1f, 0.2f,
                              0.45f, 0.5f,  0.6f,  0.75f, 0.85f};
    const int before = fixture.random->draws;
    pad->ResetButtonLabels();
    QString shown;
    for (auto* key : pad->ui().btnBtn)
        shown += key->text();
    QCOMPARE(shown, QStringLiteral("3901245678"));
    QCOMPARE(fixture.random->draws - before, 11);
}

void PadTest::clickedDigitsAppendAtEnd()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    const QList<QString> digits{QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("4")};
    for (const QString& d : digits) {
        c.txtMask->setCursorPosition(0);
        clickKey(c.btnBtn[keyShowing(pad, d)]);
    }
    QCOMPARE(c.txtMask->text(), QStringLiteral("404"));
    // Typed text is part of the buffer; a click still lands at the end.
    c.txtMask->setFocus();
    c.txtMask->setCursorPosition(0);
    QTest::keyClicks(c.txtMask, QStringLiteral("1"));
    clickKey(c.btnBtn[keyShowing(pad, QStringLiteral("7"))]);
    QCOMPARE(c.txtMask->text(), QStringLiteral("14047"));
}

void PadTest::reshuffleKeepsBuffer()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    clickKey(c.btnBtn[keyShowing(pad, QStringLiteral("5"))]);
    clickKey(c.btnReset);
    QCOMPARE(c.txtMask->text(), QStringLiteral("5"));
    QVERIFY(c.txtMask->isMasked());
    clickKey(c.btnBtn[keyShowing(pad, QStringLiteral("2"))]);
    QCOMPARE(c.txtMask->text(), QStringLiteral("52"));
}

void PadTest::maskingShowsAndHides()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    c.txtMask->setText(QStringLiteral("1234"));
    QCOMPARE(c.txtMask->displayText(), QStringLiteral("****"));
    c.chkMaskPass->click();
    QVERIFY(!c.txtMask->isMasked());
    QCOMPARE(c.txtMask->displayText(), QStringLiteral("1234"));
    c.chkMaskPass->click();
    QCOMPARE(c.txtMask->displayText(), QStringLiteral("****"));
    QCOMPARE(c.txtMask->text(), QStringLiteral("1234"));
}

void PadTest::clearEmptiesAndFocuses()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    c.txtMask->setText(QStringLiteral("987"));
    c.chkOnTop->setFocus();
    QCOMPARE(pad->window()->focusWidget(), static_cast<QWidget*>(c.chkOnTop));
    clickKey(c.picClear);
    QCOMPARE(c.txtMask->text(), QString());
    QCOMPARE(pad->window()->focusWidget(), static_cast<QWidget*>(c.txtMask));
}

void PadTest::copyPutsDigitsWithSecretHint()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    c.txtMask->setText(QStringLiteral("0451"));
    c.txtMask->setSelection(1, 2);
    QVERIFY(c.txtMask->isMasked());
    clickKey(c.picCopy);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("0451"));
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    QCOMPARE(c.txtMask->text(), QStringLiteral("0451"));
}

void PadTest::copyOfEmptyBufferEmptiesClipboard()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    QApplication::clipboard()->setText(QStringLiteral("left over"));
    pad->ui().mnuCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void PadTest::ctrlCCopiesFromMaskedField()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    QApplication::clipboard()->setText(QStringLiteral("left over"));
    QApplication::setActiveWindow(pad->window());
    c.txtMask->setFocus();
    c.txtMask->setText(QStringLiteral("31"));
    c.txtMask->selectAll();
    QTest::keyClick(c.txtMask, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("31"));
}

QTEST_MAIN(PadTest)
#include "tst_pad.moc"
