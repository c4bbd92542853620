// The about box: its caption from the language file, its fixed texts, Close, and the remark that
// a double click on the frame (and not on a label in it) shows.
#include "formfixture.h"
#include "forms/about/frmabout.h"
#include "forms/controls/clicklabel.h"
#include "forms/controls/dialog.h"
#include "forms/controls/frame.h"
#include "messagewatcher.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <optional>

class AboutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionFromLanguageFile_data();
    void captionFromLanguageFile();
    void fixedTexts();
    void doubleClick_data();
    void doubleClick();
    void closing_data();
    void closing();
    void askingAgainWhileOpenReappliesCaption();
    void leftOutOfTaskList();

private:
    frmAbout* open();

    // Made afresh in init(): each test function has a folder, a desktop and forms of its own.
    std::optional<testsupport::FormFixture> m_fixture;
};

void AboutTest::init()
{
    m_fixture.emplace();
    QVERIFY(m_fixture->isValid());
    QVERIFY(QDir(m_fixture->folder()).mkdir(QStringLiteral("locale")));
}

void AboutTest::cleanup()
{
    m_fixture.reset();
}

frmAbout* AboutTest::open()
{
    return qobject_cast<frmAbout*>(m_fixture->registry.showForm(idFrmAbout));
}

void AboutTest::captionFromLanguageFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("languageFile"); // written as locale/xx
    QTest::addColumn<QString>("caption");
    QTest::newRow("key present") << QByteArray("[QuilConfig]\nlanguage=xx\n") << QByteArray("[QuilAbout]\nMe=Acerca\n")
                                 << "Acerca";
    QTest::newRow("key missing") << QByteArray("[QuilConfig]\nlanguage=xx\n") << QByteArray("[QuilOptions]\nMe=No\n")
                                 << "Valor!";
    QTest::newRow("key empty") << QByteArray("[QuilConfig]\nlanguage=xx\n") << QByteArray("[QuilAbout]\nMe=\n")
                               << "Valor!";
    QTest::newRow("file missing") << QByteArray("[QuilConfig]\nlanguage=yy\n") << QByteArray("[QuilAbout]\nMe=X\n")
                                  << "Valor!";
    QTest::newRow("no settings: en missing") << QByteArray() << QByteArray("[QuilAbout]\nMe=X\n") << "Valor!";
}

void AboutTest::captionFromLanguageFile()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, languageFile);
    QFETCH(QString, caption);
    m_fixture->writeFile(QStringLiteral("locale/xx"), languageFile);
    if (!config.isEmpty())
        m_fixture->writeConfig(config);
    frmAbout* about = open();
    QVERIFY(about->ui().window->isVisible());
    QCOMPARE(about->ui().window->windowTitle(), caption);
}

void AboutTest::fixedTexts()
{
    m_fixture->writeFile(QStringLiteral("locale/en"), "[QuilAbout]\nMe=About\n");
    const frmAbout::Controls& c = open()->ui();
    QCOMPARE(c.Frame1->title(), QStringLiteral("Quil Versión 1.0"));
    QCOMPARE(c.Label2->text(),
             QStringLiteral("Quil is a anti-keylogger program, but this not is definitive solution "
                            "for privacy violation."));
    QCOMPARE(c.Label1->text(), QStringLiteral(" "));
    QCOMPARE(c.Label6->text(), QStringLiteral("Quil es un programa anti-keylogger."));
    QCOMPARE(c.Label5->text(), QString());
    QVERIFY(c.Label3->text().contains(QStringLiteral("Quil developers")));
    QCOMPARE(c.Label4->text(), QStringLiteral("https://quil.example.org"));
    QCOMPARE(c.btnCerrar->text(), QStringLiteral("Close"));
    QCOMPARE(c.window->size(), QSize(312, 296));
    QCOMPARE(c.Frame1->geometry(), QRect(10, 15, 291, 236));
    // The button's right edge lines up with the frame's.
    QCOMPARE(c.btnCerrar->geometry().right(), c.Frame1->geometry().right());
}

void AboutTest::doubleClick_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("at"); // in the target's coordinates
    QTest::addColumn<bool>("remark");
    QTest::newRow("free area right of the labels") << "frame" << QPoint(284, 100) << true;
    QTest::newRow("free area below the labels") << "frame" << QPoint(150, 230) << true;
    QTest::newRow("left border") << "frame" << QPoint(0, 120) << true;
    QTest::newRow("rule drawn on the frame") << "Line1" << QPoint(100, 0) << true;
    QTest::newRow("Label2") << "Label2" << QPoint(40, 10) << false;
    QTest::newRow("Label1, one blank") << "Label1" << QPoint(40, 10) << false;
    QTest::newRow("Label5, empty") << "Label5" << QPoint(40, 10) << false;
    QTest::newRow("Label4, the address") << "Label4" << QPoint(20, 8) << false;
}

void AboutTest::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(bool, remark);
    const frmAbout::Controls& c = open()->ui();
    const QMap<QString, QWidget*> targets{{QStringLiteral("frame"), c.Frame1},  {QStringLiteral("Line1"), c.Line1},
                                          {QStringLiteral("Label1"), c.Label1}, {QStringLiteral("Label2"), c.Label2},
                                          {QStringLiteral("Label4"), c.Label4}, {QStringLiteral("Label5"), c.Label5}};
    QWidget* widget = targets.value(target);
    QVERIFY(widget);
    // A point on the frame lies on no control inside it.
    if (widget == c.Frame1)
        QCOMPARE(c.Frame1->childAt(at), nullptr);

    bool aboutOpenBehind = false;
    MessageWatcher watcher([&](const SeenMessage&) { aboutOpenBehind = c.window->isVisible(); });
    // Through the window, so that the window finds the control under the pointer as it would.
    QTest::mouseDClick(c.window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(c.window, at));
    if (!remark) {
        QCOMPARE(watcher.seen.size(), 0);
        return;
    }
    QCOMPARE(watcher.seen.size(), 1);
    const SeenMessage& m = watcher.seen.first();
    QCOMPARE(m.text, frmAbout::remark());
    QVERIFY(!m.text.contains(QLatin1Char('\n')));
    QCOMPARE(m.icon, QMessageBox::NoIcon);
    QCOMPARE(m.title, QString());
    QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(aboutOpenBehind);
    QVERIFY(c.window->isVisible());
}

void AboutTest::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("close box") << "box";
    QTest::newRow("Escape does nothing") << "escape";
}

void AboutTest::closing()
{
    QFETCH(QString, how);
    frmAbout* about = open();
    const frmAbout::Controls& c = about->ui();
    if (how == QLatin1String("button"))
        QTest::mouseClick(c.btnCerrar, Qt::LeftButton);
    else if (how == QLatin1String("box"))
        c.window->close();
    else
        QTest::keyClick(c.window, Qt::Key_Escape);
    const bool stays = how == QLatin1String("escape");
    QCOMPARE(about->isLoaded(), stays);
    if (stays)
        QVERIFY(c.window->isVisible());
}

void AboutTest::askingAgainWhileOpenReappliesCaption()
{
    m_fixture->writeFile(QStringLiteral("locale/en"), "[QuilAbout]\nMe=About\n");
    m_fixture->writeFile(QStringLiteral("locale/es"), "[QuilAbout]\nMe=Acerca de\n");
    frmAbout* about = open();
    QWidget* first = about->ui().window;
    QCOMPARE(first->windowTitle(), QStringLiteral("About"));
    m_fixture->writeConfig("[QuilConfig]\nlanguage=es\n");
    QCOMPARE(open(), about);
    QCOMPARE(about->ui().window, first);
    QCOMPARE(first->windowTitle(), QStringLiteral("Acerca de"));
}

void AboutTest::leftOutOfTaskList()
{
    frmAbout* about = open();
    QVERIFY(m_fixture->fake->skipsTaskList(about->ui().window->winId()));
}

QTEST_MAIN(AboutTest)
#include "tst_frmabout.moc"
