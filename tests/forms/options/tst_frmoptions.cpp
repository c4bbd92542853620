// The options dialog: its captions, its language list, the three interval rows with their nested
// Change chain, and what OK and Cancel do to the settings file and to the keypad's timers.
#include "formfixture.h"
#include "forms/controls/dialog.h"
#include "forms/controls/timer.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/frmpad.h"
#include "messagewatcher.h"
#include "store/appfolder.h"
#include "store/config.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <dirent.h>

#include <optional>

namespace {

const QByteArray EnglishFile = "[QuilOptions]\n"
                               "lblLanguage=Language\n"
                               "fraTimeResponse=Timing\n"
                               "fraGeneral=General\n"
                               "lblExec=Wait\n"
                               "lblScanWnd=Poll\n"
                               "lblSendKey=Keystroke\n"
                               "btnOk=OK\n"
                               "btnCancel=Cancel\n";

// What a folder listing returns, in its own order: the ordinary, visible files.
QStringList readdirFiles(const QString& folder)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (QFileInfo(folder + QLatin1Char('/') + name).isFile())
            names << name;
    }
    closedir(dir);
    return names;
}

// The language names (file names) that the list offers, in its order.
QStringList comboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemData(i).toString();
    return items;
}

} // namespace

class OptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionsComeFromLanguageFile_data();
    void captionsComeFromLanguageFile();
    void languageListHoldsOrdinaryFilesInListingOrder();
    void languageListOfEmptyOrMissingFolder_data();
    void languageListOfEmptyOrMissingFolder();
    void userLanguagesFollowInstalledOnes();

    void rowsStartFromKeypadTimers_data();
    void rowsStartFromKeypadTimers();
    void rowText_data();
    void rowText();
    void typingIntoRow_data();
    void typingIntoRow();
    void scrollBarMovesByOneAndFillsText_data();
    void scrollBarMovesByOneAndFillsText();

    void okWritesLanguageAppliesIntervalsThenShowsMessage_data();
    void okWritesLanguageAppliesIntervalsThenShowsMessage();
    void okWithNothingChangedStillWritesAndShows();
    void languagesShownByOwnNames();
    void pickedLanguageIsWrittenAsFileName_data();
    void pickedLanguageIsWrittenAsFileName();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void okAfterKeypadClosedAppliesToNothing();
    void okWithoutKeypadWritesLanguage();
    void languageThatCannotBeSavedIsSaid();
    void reopeningWhileOpenRunsOpeningAgain();
    void reopeningAfterCloseStartsFromLayout();

private:
    QByteArray readFile(const QString& relative) const;
    frmPad* openKeypad();
    frmOptions* openFromKeypad(frmPad* pad);
    QString storedLine(const QString& key) const;

    // Made afresh in init(): each test function has a folder, a desktop and forms of its own.
    std::optional<testsupport::FormFixture> m_fixture;
};

void OptionsTest::init()
{
    m_fixture.emplace();
    QVERIFY(m_fixture->isValid());
    m_fixture->writeFile(QStringLiteral("locale/en"), EnglishFile);
}

void OptionsTest::cleanup()
{
    m_fixture.reset();
}

QByteArray OptionsTest::readFile(const QString& relative) const
{
    QFile f(m_fixture->filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The text after "key=" on the settings file's line for `key`, or "<none>".
QString OptionsTest::storedLine(const QString& key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QByteArray& line : readFile(QStringLiteral("config.ini")).split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return QStringLiteral("<none>");
}

frmPad* OptionsTest::openKeypad()
{
    return qobject_cast<frmPad*>(m_fixture->registry.showForm(idFrmPad));
}

// The keypad's options menu item: showForm, then setVarClient with the keypad.
frmOptions* OptionsTest::openFromKeypad(frmPad* pad)
{
    pad->ui().mnuOption->trigger();
    return qobject_cast<frmOptions*>(m_fixture->registry.form(idFrmOptions));
}

void OptionsTest::captionsComeFromLanguageFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("lblLanguage");
    QTest::addColumn<QString>("btnOk");
    QTest::addColumn<QString>("fraTimeResponse");
    QTest::addColumn<QString>("combo");

    QTest::newRow("default en") << QByteArray() << "Language"
                                << "OK"
                                << "Timing"
                                << "en";
    QTest::newRow("language without file") << QByteArray("[QuilConfig]\nlanguage=xx\n") << "Valor!"
                                           << "Valor!"
                                           << "Valor!"
                                           << "xx";
    QTest::newRow("file lacking keys") << QByteArray("[QuilConfig]\nlanguage=partial\n") << "Idioma"
                                       << "Valor!"
                                       << "Valor!"
                                       << "partial";
}

void OptionsTest::captionsComeFromLanguageFile()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, lblLanguage);
    QFETCH(QString, btnOk);
    QFETCH(QString, fraTimeResponse);
    QFETCH(QString, combo);
    m_fixture->writeFile(QStringLiteral("locale/partial"), "[QuilOptions]\nlblLanguage=Idioma\nbtnOk=\n");
    if (!config.isEmpty())
        m_fixture->writeConfig(config);

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    QCOMPARE(c.window->windowTitle(), QStringLiteral("Opciones"));
    QCOMPARE(c.lblLanguage->text(), lblLanguage);
    QCOMPARE(c.btnOk->text(), btnOk);
    QCOMPARE(c.fraTimeResponse->title(), fraTimeResponse);
    QCOMPARE(options->language(), combo);
    // The label overlaps the language box's left end; the box stays on top there.
    const QPoint overlap = c.cmbLanguage->geometry().topLeft() + QPoint(4, 10);
    QVERIFY(c.lblLanguage->geometry().contains(overlap));
    QWidget* atOverlap = c.fraGeneral->childAt(overlap);
    QVERIFY2(
        atOverlap == c.cmbLanguage || c.cmbLanguage->isAncestorOf(atOverlap),
        qPrintable(atOverlap ? QString::fromLatin1(atOverlap->metaObject()->className()) : QStringLiteral("nothing")));
}

void OptionsTest::languageListHoldsOrdinaryFilesInListingOrder()
{
    for (const char* name : {"zz", "es", "fr.ini", "b", "a-language"})
        m_fixture->writeFile(QStringLiteral("locale/") + QLatin1String(name), "[QuilOptions]\n");
    m_fixture->writeFile(QStringLiteral("locale/.hidden"), "[QuilOptions]\n");
    QDir(m_fixture->folder()).mkpath(QStringLiteral("locale/folder"));
    m_fixture->writeConfig("[QuilConfig]\nlanguage=es\n");

    const QStringList expected = readdirFiles(m_fixture->filePath(QStringLiteral("locale")));
    QCOMPARE(expected.size(), 6);

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    QCOMPARE(comboItems(c.cmbLanguage), expected);
    QCOMPARE(options->language(), QStringLiteral("es"));
}

void OptionsTest::languageListOfEmptyOrMissingFolder_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("empty folder") << true;
    QTest::newRow("missing folder") << false;
}

void OptionsTest::languageListOfEmptyOrMissingFolder()
{
    QFETCH(bool, folderExists);
    QDir locale(m_fixture->filePath(QStringLiteral("locale")));
    QVERIFY(locale.removeRecursively());
    if (folderExists)
        QVERIFY(QDir(m_fixture->folder()).mkdir(QStringLiteral("locale")));
    m_fixture->writeConfig("[QuilConfig]\nlanguage=fr\n");

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    QVERIFY(c.window->isVisible());
    // Only the stored language, which OK keeps.
    QCOMPARE(comboItems(c.cmbLanguage), QStringList{QStringLiteral("fr")});
    QCOMPARE(options->language(), QStringLiteral("fr"));
    QCOMPARE(c.lblLanguage->text(), QStringLiteral("Valor!"));
}

// The user's own language files come after the installed ones; a name of both is offered once and
// its captions are the user's.
void OptionsTest::userLanguagesFollowInstalledOnes()
{
    m_fixture->writeFile(QStringLiteral("locale/es"), "[QuilOptions]\nbtnOk=Aceptar\n");
    m_fixture->writeFile(QStringLiteral("user/locale/mine"), "[QuilOptions]\nbtnOk=Mine\n");
    m_fixture->writeFile(QStringLiteral("user/locale/es"), "[QuilOptions]\nbtnOk=Vale\n");
    m_fixture->writeConfig("[QuilConfig]\nlanguage=es\n");
    store::setLocations({m_fixture->folder(), m_fixture->folder(), m_fixture->filePath(QStringLiteral("user")), false});

    const QStringList installed = readdirFiles(m_fixture->filePath(QStringLiteral("locale")));
    QStringList expected = installed;
    for (const QString& name : readdirFiles(m_fixture->filePath(QStringLiteral("user/locale")))) {
        if (!installed.contains(name))
            expected << name;
    }
    QCOMPARE(expected.size(), 3);

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    QCOMPARE(comboItems(c.cmbLanguage), expected);
    QCOMPARE(c.btnOk->text(), QStringLiteral("Vale"));
}

void OptionsTest::rowsStartFromKeypadTimers_data()
{
    QTest::addColumn<QByteArray>("intervals");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("defaults") << QByteArray() << QList<int>{250, 1000, 3000};
    QTest::newRow("in range") << QByteArray("timExec=17\ntimScanWnd=1999\ntimKbStrk=1000\n")
                              << QList<int>{17, 1999, 1000};
    QTest::newRow("below range clamps up")
        << QByteArray("timExec=0\ntimScanWnd=499\ntimKbStrk=5\n") << QList<int>{1, 500, 1000};
    QTest::newRow("above range clamps down")
        << QByteArray("timExec=501\ntimScanWnd=40000\ntimKbStrk=65535\n") << QList<int>{500, 2000, 4000};
}

void OptionsTest::rowsStartFromKeypadTimers()
{
    QFETCH(QByteArray, intervals);
    QFETCH(QList<int>, values);
    m_fixture->writeConfig("[QuilPad]\n" + intervals);

    frmPad* pad = openKeypad();
    const int keypadExec = pad->ui().timExec->interval();
    auto* options = openFromKeypad(pad);
    const frmOptions::Controls& c = options->ui();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c.rows[i].HS->value(), values[i]);
        QCOMPARE(c.rows[i].txt->text(), QString::number(values[i]));
    }
    // Opening shows the keypad's values; only OK hands them back.
    QCOMPARE(pad->ui().timExec->interval(), keypadExec);
}

void OptionsTest::rowText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");

    using R = frmOptions;
    QTest::newRow("letters exec") << int(R::RowExec) << "abc" << 250 << "250";
    QTest::newRow("letters scan") << int(R::RowScanWnd) << "abc" << 1000 << "1000";
    QTest::newRow("letters keystroke") << int(R::RowSendKey) << "abc" << 3000 << "3000";
    QTest::newRow("emptied") << int(R::RowExec) << "" << 250 << "250";
    QTest::newRow("blanks only") << int(R::RowScanWnd) << "   " << 1000 << "1000";
    QTest::newRow("same value kept as typed") << int(R::RowExec) << "0250" << 250 << "0250";
    QTest::newRow("leading zero new value") << int(R::RowExec) << "0300" << 300 << "300";
    QTest::newRow("blanks around") << int(R::RowExec) << " 300 " << 300 << "300";
    QTest::newRow("half to even down") << int(R::RowExec) << "2.5" << 2 << "2";
    QTest::newRow("half to even up") << int(R::RowExec) << "3.5" << 4 << "4";
    QTest::newRow("fraction near current") << int(R::RowExec) << "250.4" << 250 << "250.4";
    QTest::newRow("exec min") << int(R::RowExec) << "1" << 1 << "1";
    QTest::newRow("exec max") << int(R::RowExec) << "500" << 500 << "500";
    QTest::newRow("exec below") << int(R::RowExec) << "0" << 250 << "250";
    QTest::newRow("exec above") << int(R::RowExec) << "501" << 250 << "250";
    QTest::newRow("scan min") << int(R::RowScanWnd) << "500" << 500 << "500";
    QTest::newRow("scan max") << int(R::RowScanWnd) << "2000" << 2000 << "2000";
    QTest::newRow("scan below") << int(R::RowScanWnd) << "499" << 1000 << "1000";
    QTest::newRow("scan above") << int(R::RowScanWnd) << "2001" << 1000 << "1000";
    QTest::newRow("keystroke min") << int(R::RowSendKey) << "1000" << 1000 << "1000";
    QTest::newRow("keystroke max") << int(R::RowSendKey) << "4000" << 4000 << "4000";
    QTest::newRow("keystroke below") << int(R::RowSendKey) << "999" << 3000 << "3000";
    QTest::newRow("keystroke above") << int(R::RowSendKey) << "4001" << 3000 << "3000";
    QTest::newRow("beyond 16 bits exec") << int(R::RowExec) << "40000" << 250 << "250";
    QTest::newRow("beyond 16 bits scan") << int(R::RowScanWnd) << "40000" << 1000 << "1000";
    QTest::newRow("beyond 16 bits keystroke") << int(R::RowSendKey) << "40000" << 3000 << "3000";
    QTest::newRow("negative exec") << int(R::RowExec) << "-5" << 250 << "250";
    QTest::newRow("negative scan") << int(R::RowScanWnd) << "-5" << 1000 << "1000";
    QTest::newRow("negative keystroke") << int(R::RowSendKey) << "-5" << 3000 << "3000";
}

void OptionsTest::rowText()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, shown);
    // Start every row away from its reset value, so that a reset shows in the bar.
    m_fixture->writeConfig("[QuilPad]\ntimExec=250\ntimScanWnd=1000\ntimKbStrk=3000\n");

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Row& r = options->ui().rows[row];
    r.txt->setText(text);
    QCOMPARE(r.HS->value(), value);
    QCOMPARE(r.txt->text(), shown);
}

void OptionsTest::typingIntoRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");

    // Every keystroke is a Change: a text that is invalid part way resets at once.
    QTest::newRow("letters") << int(frmOptions::RowExec) << "x" << 250 << "250";
    QTest::newRow("one below scan minimum") << int(frmOptions::RowScanWnd) << "1" << 1000 << "1000";
    QTest::newRow("valid after every key") << int(frmOptions::RowExec) << "42" << 42 << "42";
    QTest::newRow("fraction typed") << int(frmOptions::RowExec) << "2.5" << 2 << "2.5";
}

void OptionsTest::typingIntoRow()
{
    QFETCH(int, row);
    QFETCH(QString, keys);
    QFETCH(int, value);
    QFETCH(QString, shown);
    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Row& r = options->ui().rows[row];
    r.txt->setFocus();
    r.txt->selectAll();
    QTest::keyClicks(r.txt, keys);
    QCOMPARE(r.HS->value(), value);
    QCOMPARE(r.txt->text(), shown);
}

void OptionsTest::scrollBarMovesByOneAndFillsText_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("value");
    QTest::newRow("arrow right") << int(QAbstractSlider::SliderSingleStepAdd) << 251;
    QTest::newRow("arrow left") << int(QAbstractSlider::SliderSingleStepSub) << 249;
    QTest::newRow("trough right") << int(QAbstractSlider::SliderPageStepAdd) << 251;
    QTest::newRow("trough left") << int(QAbstractSlider::SliderPageStepSub) << 249;
    QTest::newRow("home") << int(QAbstractSlider::SliderToMinimum) << 1;
}

void OptionsTest::scrollBarMovesByOneAndFillsText()
{
    QFETCH(int, action);
    QFETCH(int, value);
    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    c.HSexec->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(c.HSexec->value(), value);
    QCOMPARE(c.txtExec->text(), QString::number(value));
}

void OptionsTest::okWritesLanguageAppliesIntervalsThenShowsMessage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("enter in a text box") << "enter";
}

void OptionsTest::okWritesLanguageAppliesIntervalsThenShowsMessage()
{
    QFETCH(QString, how);
    m_fixture->writeFile(QStringLiteral("locale/es"), "[QuilOptions]\n");
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    const frmOptions::Controls& c = options->ui();
    c.cmbLanguage->setCurrentIndex(c.cmbLanguage->findText(QStringLiteral("es")));
    c.txtExec->setText(QStringLiteral("120"));
    c.HSScanWnd->setValue(1500);
    c.txtSendKey->setText(QStringLiteral("3999"));

    bool dialogLoadedDuringMessage = true;
    QString languageDuringMessage;
    int execDuringMessage = 0;
    MessageWatcher watcher([&](const SeenMessage&) {
        dialogLoadedDuringMessage = options->isLoaded();
        languageDuringMessage = storedLine(QStringLiteral("language"));
        execDuringMessage = pad->ui().timExec->interval();
    });
    if (how == QLatin1String("click")) {
        QTest::mouseClick(c.btnOk, Qt::LeftButton);
    } else {
        c.txtScanWnd->setFocus();
        QTest::keyClick(c.txtScanWnd, Qt::Key_Return);
    }

    QCOMPARE(watcher.seen.size(), 1);
    const SeenMessage& m = watcher.seen.first();
    QCOMPARE(m.text, QStringLiteral("Los cambios se harán efectivos al cerrar y volver abrir el programa."));
    QCOMPARE(m.title, QStringLiteral("Opciones"));
    QCOMPARE(m.icon, QMessageBox::Information);
    QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(!dialogLoadedDuringMessage, "the dialog was still open while the message showed");
    QCOMPARE(languageDuringMessage, QStringLiteral("es"));
    QCOMPARE(execDuringMessage, 120);

    QCOMPARE(pad->ui().timExec->interval(), 120);
    QCOMPARE(pad->ui().timScanWnd->interval(), 1500);
    QCOMPARE(pad->ui().timKbStrk->interval(), 3999);
    QVERIFY(!options->isLoaded());
}

void OptionsTest::okWithNothingChangedStillWritesAndShows()
{
    QCOMPARE(readFile(QStringLiteral("config.ini")), QByteArray("<missing>"));
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    MessageWatcher watcher;
    options->ui().btnOk->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(storedLine(QStringLiteral("language")), QStringLiteral("en"));
    QCOMPARE(pad->ui().timExec->interval(), 250);
    QCOMPARE(pad->ui().timScanWnd->interval(), 1000);
    QCOMPARE(pad->ui().timKbStrk->interval(), 3000);
}

// Each language by the name its file gives in its own words; a file without one by its file name.
// Nothing can be typed: the list holds languages that exist.
void OptionsTest::languagesShownByOwnNames()
{
    m_fixture->writeFile(QStringLiteral("locale/de"), "[QuilLanguage]\nName=Deutsch\n");
    m_fixture->writeFile(QStringLiteral("locale/ar"),
                         "[QuilLanguage]\nName=\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9\n");
    m_fixture->writeFile(QStringLiteral("locale/mine"), "[QuilOptions]\nbtnOk=Mine\n");
    const QHash<QString, QString> shown{{QStringLiteral("en"), QStringLiteral("en")},
                                        {QStringLiteral("de"), QStringLiteral("Deutsch")},
                                        {QStringLiteral("ar"), QStringLiteral("العربية")},
                                        {QStringLiteral("mine"), QStringLiteral("mine")}};

    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    QVERIFY(!c.cmbLanguage->isEditable());
    QCOMPARE(comboItems(c.cmbLanguage), readdirFiles(m_fixture->filePath(QStringLiteral("locale"))));
    for (int i = 0; i < c.cmbLanguage->count(); ++i)
        QCOMPARE(c.cmbLanguage->itemText(i), shown.value(c.cmbLanguage->itemData(i).toString()));
}

void OptionsTest::pickedLanguageIsWrittenAsFileName_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("picked"); // the shown name picked, or nothing
    QTest::addColumn<QString>("stored");
    QTest::newRow("picked by its own name") << QByteArray() << "Deutsch"
                                            << "de";
    QTest::newRow("picked without an own name") << QByteArray() << "mine"
                                                << "mine";
    QTest::newRow("stored name without a file kept") << QByteArray("[QuilConfig]\nlanguage=klingon\n") << ""
                                                     << "klingon";
    QTest::newRow("stored name differing in case kept") << QByteArray("[QuilConfig]\nlanguage=EN\n") << ""
                                                        << "EN";
    QTest::newRow("stored name without a file left for a file") << QByteArray("[QuilConfig]\nlanguage=klingon\n")
                                                                << "Deutsch"
                                                                << "de";
}

void OptionsTest::pickedLanguageIsWrittenAsFileName()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, picked);
    QFETCH(QString, stored);
    m_fixture->writeFile(QStringLiteral("locale/de"), "[QuilLanguage]\nName=Deutsch\n");
    m_fixture->writeFile(QStringLiteral("locale/mine"), "[QuilOptions]\n");
    if (!config.isEmpty())
        m_fixture->writeConfig(config);
    auto* options = openFromKeypad(openKeypad());
    const frmOptions::Controls& c = options->ui();
    if (!picked.isEmpty()) {
        const int index = c.cmbLanguage->findText(picked);
        QVERIFY2(index >= 0, qPrintable(picked));
        c.cmbLanguage->setCurrentIndex(index);
    }
    MessageWatcher watcher;
    c.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.window));
    c.cmbLanguage->setFocus();
    // Enter in the language box confirms the dialog, as it does everywhere else in it.
    QTest::keyClick(c.cmbLanguage, Qt::Key_Return);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(storedLine(QStringLiteral("language")), stored);
}

void OptionsTest::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("escape in a text box") << "escape-text";
    QTest::newRow("escape in the language box") << "escape-combo";
    QTest::newRow("close box") << "close";
}

void OptionsTest::cancelChangesNothing()
{
    QFETCH(QString, how);
    const QByteArray config = "[QuilConfig]\nlanguage=en\n";
    m_fixture->writeConfig(config);
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    const frmOptions::Controls& c = options->ui();
    options->selectLanguage(QStringLiteral("es"));
    c.txtExec->setText(QStringLiteral("9"));
    c.HSScanWnd->setValue(600);
    c.HSSendKey->setValue(1001);

    MessageWatcher watcher;
    if (how == QLatin1String("button"))
        QTest::mouseClick(c.btnCancel, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(c.window, Qt::Key_Escape);
    else if (how == QLatin1String("escape-text"))
        QTest::keyClick(c.txtScanWnd, Qt::Key_Escape);
    else if (how == QLatin1String("escape-combo"))
        QTest::keyClick(c.cmbLanguage, Qt::Key_Escape);
    else
        c.window->close();

    QVERIFY(!options->isLoaded());
    QCOMPARE(watcher.seen.size(), 0);
    QCOMPARE(readFile(QStringLiteral("config.ini")), config);
    QCOMPARE(pad->ui().timExec->interval(), 250);
    QCOMPARE(pad->ui().timScanWnd->interval(), 1000);
    QCOMPARE(pad->ui().timKbStrk->interval(), 3000);
}

void OptionsTest::okAfterKeypadClosedAppliesToNothing()
{
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    const frmOptions::Controls& c = options->ui();
    c.txtExec->setText(QStringLiteral("77"));
    options->selectLanguage(QStringLiteral("es"));
    pad->unload();
    QVERIFY(!pad->isLoaded());

    MessageWatcher watcher;
    c.btnOk->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(storedLine(QStringLiteral("language")), QStringLiteral("es"));
    // The closed keypad is not brought back, and what it saved as it closed stays.
    QVERIFY(!pad->isLoaded());
    QCOMPARE(storedLine(QStringLiteral("timExec")), QStringLiteral("250"));
}

void OptionsTest::okWithoutKeypadWritesLanguage()
{
    auto* options = qobject_cast<frmOptions*>(m_fixture->registry.showForm(idFrmOptions));
    QVERIFY(options);
    const frmOptions::Controls& c = options->ui();
    QCOMPARE(c.txtExec->text(), QString());
    options->selectLanguage(QStringLiteral("de"));
    MessageWatcher watcher;
    c.btnOk->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(storedLine(QStringLiteral("language")), QStringLiteral("de"));
}

void OptionsTest::languageThatCannotBeSavedIsSaid()
{
    // A name that the settings file cannot hold (a line break): the file keeps what it had, and
    // the refusal is said rather than dropped.
    m_fixture->writeConfig("[QuilConfig]\nlanguage=en\n");
    auto* options = qobject_cast<frmOptions*>(m_fixture->registry.showForm(idFrmOptions));
    QVERIFY(options);
    options->selectLanguage(QStringLiteral("two\nlines"));
    QTest::ignoreMessage(QtWarningMsg, "the language could not be saved in the settings file");
    MessageWatcher watcher;
    options->ui().btnOk->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(storedLine(QStringLiteral("language")), QStringLiteral("en"));
}

void OptionsTest::reopeningWhileOpenRunsOpeningAgain()
{
    m_fixture->writeConfig("[QuilConfig]\nlanguage=en\n[QuilPad]\ntimExec=100\n");
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    const frmOptions::Controls& c = options->ui();
    QWidget* first = c.window;
    c.txtExec->setText(QStringLiteral("300"));
    options->selectLanguage(QStringLiteral("other"));
    m_fixture->writeFile(QStringLiteral("locale/new"), "[QuilOptions]\nbtnOk=Nuevo\n");
    m_fixture->writeConfig("[QuilConfig]\nlanguage=new\n");

    openFromKeypad(pad);
    QCOMPARE(options->ui().window, first);
    QCOMPARE(c.HSexec->value(), 100);
    QCOMPARE(c.txtExec->text(), QStringLiteral("100"));
    QCOMPARE(options->language(), QStringLiteral("new"));
    QCOMPARE(c.btnOk->text(), QStringLiteral("Nuevo"));
    QVERIFY(comboItems(c.cmbLanguage).contains(QStringLiteral("new")));
}

void OptionsTest::reopeningAfterCloseStartsFromLayout()
{
    frmPad* pad = openKeypad();
    auto* options = openFromKeypad(pad);
    options->ui().txtExec->setText(QStringLiteral("300"));
    options->ui().btnCancel->click();
    QVERIFY(!options->isLoaded());

    // Without setVarClient the rows show the layout: bars at their values, empty text boxes.
    QCOMPARE(m_fixture->registry.showForm(idFrmOptions), options);
    const frmOptions::Controls& c = options->ui();
    QCOMPARE(c.HSexec->value(), 250);
    QCOMPARE(c.HSScanWnd->value(), 1000);
    QCOMPARE(c.HSSendKey->value(), 3000);
    QCOMPARE(c.txtExec->text(), QString());
    QCOMPARE(c.txtScanWnd->text(), QString());
    QCOMPARE(c.txtSendKey->text(), QString());
}

QTEST_MAIN(OptionsTest)
#include "tst_frmoptions.moc"
