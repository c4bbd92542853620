// The keypad window: settings at start and close, the shuffle, the buffer and the clipboard.
#include "padfixture.h"

#include "forms/controls/clicklabel.h"
#include "forms/controls/timer.h"
#include "forms/controls/twips.h"
#include "forms/pad/maskedit.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <cmath>

using testsupport::PadFixture;
using testsupport::verifyNotice;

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
    void closeWritesKeysInOrder();
    void closeWritesCurrentIntervals();
    void zeroIntervalLeavesTimerSilent();
    void clipboardClearSetting_data();
    void clipboardClearSetting();
    void alwaysOnTopKeepsGeometry();
    void loadSetsHeightAndCaption();
    void captionsComeFromLanguageFile();
    void missingLanguageFileGivesFallback();
    void languageFromDesktop_data();
    void languageFromDesktop();
    void accessibleNamesAndRoles_data();
    void accessibleNamesAndRoles();
    void keysPressThroughAccessibleAction();

    void everyDealIsPermutation();
    void everyDigitLandsOnEveryKey();
    void dealDrawsUntilUnusedDigit();

    void clickedDigitsAppendAtEnd();
    void reshuffleKeepsBuffer();
    void bufferHasNoLengthLimit();
    void maskingShowsAndHides();
    void clearEmptiesAndFocuses();
    void copyPutsDigitsWithSecretMark();
    void copyOfEmptyBufferEmptiesClipboard();
    void refusedCopyIsReported_data();
    void refusedCopyIsReported();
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
    // A switch that stays off raises no Click: the window system is not asked at all.
    QCOMPARE(fixture.fake->calls().filter(QStringLiteral("topmost")).size(), onTop ? 1 : 0);
    // The keys' labels stay out of screen captures, in either mode.
    QVERIFY(fixture.fake->excludedFromCapture(id));
    QCOMPARE(c.chkSetOver->isChecked(), direct);
    QCOMPARE(c.picMask->isVisible(), !direct);
    QVERIFY(c.chkMaskPass->isChecked());
    QVERIFY(c.txtMask->isMasked());
    QCOMPARE(QList<int>({c.timExec->interval(), c.timKbStrk->interval(), c.timScanWnd->interval()}), intervals);
    QVERIFY(c.timScanWnd->enabled());
    QVERIFY(!c.timExec->enabled());
    QVERIFY(!c.timKbStrk->enabled());

    pad->window()->close();
    const QStringList written = sectionLines(fixture.readConfig(), QStringLiteral("QuilPad"));
    QVERIFY2(written.contains(QStringLiteral("AlwaysOnTop=") + writtenOnTop), qPrintable(written.join(u'|')));
    QVERIFY(
        written.contains(QStringLiteral("SetOverActiveWnd=") + (direct ? QStringLiteral("-1") : QStringLiteral("0"))));
    QVERIFY(written.contains(QStringLiteral("timExec=%1").arg(intervals[0])));
    QVERIFY(written.contains(QStringLiteral("timKbStrk=%1").arg(intervals[1])));
    QVERIFY(written.contains(QStringLiteral("timScanWnd=%1").arg(intervals[2])));
}

void PadTest::closeWritesKeysInOrder()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    pad->window()->close();
    const QByteArray file = fixture.readConfig();
    QCOMPARE(sectionLines(file, QStringLiteral("QuilPad")),
             QStringList({QStringLiteral("AlwaysOnTop=-1"), QStringLiteral("SetOverActiveWnd=0"),
                          QStringLiteral("timExec=250"), QStringLiteral("timScanWnd=1000"),
                          QStringLiteral("timKbStrk=3000"), QStringLiteral("ClipboardClear=30")}));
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
                          QStringLiteral("timKbStrk=4000"), QStringLiteral("ClipboardClear=30")}));
    QCOMPARE(sectionLines(file, QStringLiteral("QuilConfig")), QStringList{QStringLiteral("language=es")});
}

void PadTest::zeroIntervalLeavesTimerSilent()
{
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\ntimScanWnd=0\n");
    frmPad* pad = fixture.start();
    QCOMPARE(pad->ui().timScanWnd->interval(), 0);
    QVERIFY(!pad->ui().timScanWnd->isRunning());
    fixture.fake->clearCalls();
    // A timer of 0 ms would have fired many times by now: the time is what is tested.
    QTest::qWait(100);
    QVERIFY(fixture.fake->calls().filter(QStringLiteral("foreground")).isEmpty());
}

void PadTest::clipboardClearSetting_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("seconds");
    QTest::newRow("no file: 30") << QByteArray() << 30;
    QTest::newRow("5") << QByteArray("[QuilPad]\nClipboardClear=5\n") << 5;
    QTest::newRow("0 turns it off") << QByteArray("[QuilPad]\nClipboardClear=0\n") << 0;
    QTest::newRow("fraction half to even") << QByteArray("[QuilPad]\nClipboardClear=2.5\n") << 2;
    QTest::newRow("not a number: 30") << QByteArray("[QuilPad]\nClipboardClear=soon\n") << 30;
    QTest::newRow("negative: 30") << QByteArray("[QuilPad]\nClipboardClear=-1\n") << 30;
    QTest::newRow("too large: 30") << QByteArray("[QuilPad]\nClipboardClear=65536\n") << 30;
    QTest::newRow("in another section: 30") << QByteArray("[QuilConfig]\nClipboardClear=5\n") << 30;
}

void PadTest::clipboardClearSetting()
{
    QFETCH(QByteArray, config);
    QFETCH(int, seconds);
    PadFixture fixture;
    if (!config.isNull())
        fixture.writeConfig(config);
    frmPad* pad = fixture.start();
    QCOMPARE(pad->clipboard().clearAfter(), seconds);
    pad->window()->close();
    const QStringList written = sectionLines(fixture.readConfig(), QStringLiteral("QuilPad"));
    QVERIFY2(written.contains(QStringLiteral("ClipboardClear=%1").arg(seconds)), qPrintable(written.join(u'|')));
}

void PadTest::alwaysOnTopKeepsGeometry()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const QRect before = pad->window()->geometry();
    const WId id = pad->window()->winId();
    pad->ui().chkOnTop->setChecked(false);
    QVERIFY(!fixture.fake->isTopmost(id));
    pad->ui().chkOnTop->setChecked(true);
    QVERIFY(fixture.fake->isTopmost(id));
    QCOMPARE(pad->window()->geometry(), before);
    QCOMPARE(pad->window()->winId(), id);
    // The last choice is the one kept.
    pad->ui().chkOnTop->setChecked(false);
    pad->window()->close();
    QVERIFY(sectionLines(fixture.readConfig(), QStringLiteral("QuilPad")).contains(QStringLiteral("AlwaysOnTop=0")));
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
    for (const QString& text :
         {c.lblRead->text(), c.btnReset->text(), c.chkSetOver->text(), c.chkOnTop->text(), c.chkMaskPass->text(),
          c.picClear->toolTip(), c.picCopy->toolTip(), c.mnuEdit->title(), c.mnuCopy->text(), c.mnuOption->text(),
          c.mnuHelp->title(), c.mnuHelpTopics->text(), c.mnuAbout->text()})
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

void PadTest::accessibleNamesAndRoles_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names"); // txtMask, picCopy, picClear, btnReset
    QTest::newRow("en") << QStringLiteral("en")
                        << QStringList{QStringLiteral("Entered digits"), QStringLiteral("Copy"),
                                       QStringLiteral("Clear"), QStringLiteral("Shuffle the keys")};
    QTest::newRow("es") << QStringLiteral("es")
                        << QStringList{QString::fromUtf8("Dígitos introducidos"), QStringLiteral("Copiar"),
                                       QStringLiteral("Borrar"), QStringLiteral("Barajar las teclas")};
    QTest::newRow("no language file") << QStringLiteral("xx") << QStringList(4, QStringLiteral("Valor!"));
}

void PadTest::accessibleNamesAndRoles()
{
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    PadFixture fixture;
    fixture.writeConfig("[QuilConfig]\nlanguage=" + language.toUtf8() + "\n");
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    auto iface = [](QObject* o) { return QAccessible::queryAccessibleInterface(o); };
    const QString press = QAccessibleActionInterface::pressAction();

    QCOMPARE(iface(c.txtMask)->text(QAccessible::Name), names[0]);
    QCOMPARE(iface(c.txtMask)->role(), QAccessible::EditableText);
    const QList<std::pair<QWidget*, QAccessible::Role>> pressable{{c.picCopy, QAccessible::Button},
                                                                  {c.picClear, QAccessible::Button},
                                                                  {c.btnReset, QAccessible::Button},
                                                                  {c.lblRead, QAccessible::Link}};
    for (int i = 0; i < pressable.size(); ++i) {
        QAccessibleInterface* control = iface(pressable[i].first);
        if (i < 3)
            QCOMPARE(control->text(QAccessible::Name), names[i + 1]);
        QCOMPARE(control->role(), pressable[i].second);
        QVERIFY2(control->actionInterface() && control->actionInterface()->actionNames().contains(press),
                 qPrintable(control->text(QAccessible::Name)));
    }
    QCOMPARE(iface(c.lblRead)->text(QAccessible::Name), c.lblRead->text());
    // A digit key is named by the digit that it shows, and nothing else.
    for (forms::ClickLabel* key : c.btnBtn) {
        QAccessibleInterface* k = iface(key);
        QCOMPARE(k->role(), QAccessible::Button);
        QCOMPARE(k->text(QAccessible::Name), key->text());
        QCOMPARE(k->text(QAccessible::Description), QString());
    }
    // The title strip is text to read, not a control.
    QCOMPARE(iface(c.lblActiveWindow)->role(), QAccessible::StaticText);
    QVERIFY(!iface(c.lblActiveWindow)->actionInterface()->actionNames().contains(press));
    QCOMPARE(iface(pad->window())->role(), QAccessible::Window);
    QCOMPARE(iface(pad->window())->text(QAccessible::Name), QStringLiteral("Quil"));
}

void PadTest::keysPressThroughAccessibleAction()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    const QString press = QAccessibleActionInterface::pressAction();
    auto pressKey = [&](QWidget* w) { QAccessible::queryAccessibleInterface(w)->actionInterface()->doAction(press); };

    QString expected;
    for (int digit : {4, 0, 4, 9}) {
        pressKey(c.btnBtn[keyShowing(pad, QString::number(digit))]);
        expected += QString::number(digit);
    }
    QCOMPARE(c.txtMask->text(), expected);
    // The field tells only stars while masked, whatever reads it.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(c.txtMask);
    QCOMPARE(field->text(QAccessible::Value), QStringLiteral("****"));
    QCOMPARE(field->textInterface()->text(0, 4), QString());

    QApplication::clipboard()->setText(QStringLiteral("left over"));
    pressKey(c.picCopy);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    const QString before = c.btnBtn[0]->text() + c.btnBtn[5]->text();
    int changed = 0;
    for (int deal = 0; deal < 5 && !changed; ++deal) {
        pressKey(c.btnReset);
        changed = (c.btnBtn[0]->text() + c.btnBtn[5]->text()) != before;
    }
    QVERIFY2(changed, "Shuffle pressed five times left keys 0 and 5 as they were");
    pressKey(c.picClear);
    QCOMPARE(c.txtMask->text(), QString());
}

void PadTest::everyDealIsPermutation()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    for (int deal = 0; deal < 500; ++deal) {
        pad->resetButtonLabels();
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
        pad->resetButtonLabels();
        for (int k = 0; k < 10; ++k)
            ++counts[k][pad->ui().btnBtn[k]->text().toInt()];
    }
    for (int k = 0; k < 10; ++k) {
        for (int d = 0; d < 10; ++d)
            QVERIFY2(
                counts[k][d] > 850 && counts[k][d] < 1150,
                qPrintable(
                    QStringLiteral("key %1 showed %2 in %3 of %4 deals").arg(k).arg(d).arg(counts[k][d]).arg(deals)));
    }
}

void PadTest::dealDrawsUntilUnusedDigit()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    // Key 0 takes 3; key 1 draws 3 again (used), then r just below 1, which is 9 in double
    // precision (in single precision r * 10 rounds to 10); the rest in draw order.
    fixture.random->script
        = {0.3f, 0.35f, std::nextafter(1.0f, 0.0f), 0.0f, 0.1f, 0.2f, 0.45f, 0.5f, 0.6f, 0.75f, 0.85f};
    const int before = fixture.random->draws;
    pad->resetButtonLabels();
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

void PadTest::bufferHasNoLengthLimit()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    // Past a line edit's default limit of 32,767 characters.
    const QString long40k(40000, u'8');
    c.txtMask->setText(long40k);
    QCOMPARE(c.txtMask->text().size(), 40000);
    clickKey(c.btnBtn[keyShowing(pad, QStringLiteral("3"))]);
    c.txtMask->setFocus();
    c.txtMask->end(false);
    QTest::keyClicks(c.txtMask, QStringLiteral("12"));
    const QString expected = long40k + QStringLiteral("312");
    QVERIFY2(c.txtMask->text() == expected,
             qPrintable(QStringLiteral("the buffer holds %1 characters ending in \"%2\", expected %3 ending in \"312\"")
                            .arg(c.txtMask->text().size())
                            .arg(c.txtMask->text().right(3))
                            .arg(expected.size())));
    clickKey(c.picCopy);
    QVERIFY2(QApplication::clipboard()->text() == expected,
             qPrintable(QStringLiteral("%1 characters copied, expected %2")
                            .arg(QApplication::clipboard()->text().size())
                            .arg(expected.size())));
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

void PadTest::copyPutsDigitsWithSecretMark()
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
    // The very data on the clipboard carries the desktop's secret marks.
    QCOMPARE(data->data(platform::fake::FakeWindowSystem::secretMarkFormat()), QByteArray("secret"));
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

// Another program holds the clipboard: the user must not paste an older copy unawares.
enum CopyWay { CopyPicture, EditCopy, CtrlC };

void PadTest::refusedCopyIsReported_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("copy picture") << int(CopyPicture);
    QTest::newRow("Edit > Copy") << int(EditCopy);
    QTest::newRow("Ctrl+C in the field") << int(CtrlC);
}

void PadTest::refusedCopyIsReported()
{
    QFETCH(int, way);
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    QApplication::clipboard()->setText(QStringLiteral("left over"));
    c.txtMask->setText(QStringLiteral("2580"));
    QVERIFY(!pad->showsNotice());
    fixture.fake->setClipboardRefuses(true);
    if (way == CopyPicture) {
        clickKey(c.picCopy);
    } else if (way == EditCopy) {
        c.mnuCopy->trigger();
    } else {
        QApplication::setActiveWindow(pad->window());
        c.txtMask->setFocus();
        c.txtMask->selectAll();
        QTest::keyClick(c.txtMask, Qt::Key_C, Qt::ControlModifier);
    }
    verifyNotice(pad, "msgNotCopied");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("left over"));
    QVERIFY(!pad->clipboard().holdsCopy());

    // The next copy that the clipboard takes is not reported.
    fixture.fake->setClipboardRefuses(false);
    c.mnuCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2580"));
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
