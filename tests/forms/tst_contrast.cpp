// Colours under the desktop's palette: every text that the forms draw reads on its background
// (4.5:1 or more) under a light, a dark and two high-contrast palettes, and the keypad takes its
// colours from the palette's roles.
#include "padfixture.h"
#include "wait.h"

#include "forms/controls/clicklabel.h"
#include "forms/controls/colours.h"
#include "forms/controls/timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using testsupport::PadFixture;

namespace {

constexpr platform::WindowHandle Editor = 101;

QPalette lightPalette()
{
    static const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// The palette that Fusion takes when the desktop asks for a dark appearance.
QPalette darkPalette()
{
    const QColor text(240, 240, 240);
    const QColor window(50, 50, 50);
    QPalette p(text, window, QColor(75, 75, 75), QColor(33, 33, 33), QColor(38, 38, 38), text, Qt::white,
               QColor(36, 36, 36), window);
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, QColor(48, 140, 198));
    return p;
}

// White on black with a cyan selection and yellow links, as high-contrast desktop themes have it.
QPalette highContrastBlack()
{
    QPalette p(Qt::white, Qt::black, Qt::white, Qt::white, QColor(128, 128, 128), Qt::white, Qt::white, Qt::black,
               Qt::black);
    p.setColor(QPalette::Highlight, QColor(26, 235, 255));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(255, 255, 0));
    return p;
}

// Black on white with a purple selection and dark blue links.
QPalette highContrastWhite()
{
    QPalette p(Qt::black, Qt::white, Qt::black, Qt::black, QColor(128, 128, 128), Qt::black, Qt::black, Qt::white,
               Qt::white);
    p.setColor(QPalette::Highlight, QColor(55, 0, 110));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 159));
    return p;
}

// A text that a form draws, with its colour and the colour behind it.
struct Drawn
{
    QString what;
    QColor text;
    QColor background;
};

// What lies behind a widget: the nearest widget that fills its background, or the window.
QColor backgroundOf(const QWidget* w, QPalette::ColorGroup group)
{
    for (; !w->isWindow(); w = w->parentWidget()) {
        if (w->autoFillBackground())
            break;
    }
    return w->palette().color(group, w->backgroundRole());
}

QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(24));
}

// The texts of a window and their colours, as Fusion draws each kind of control.
QList<Drawn> drawnTexts(QWidget* window, QPalette::ColorGroup group)
{
    QList<Drawn> out;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) && w != window)
            continue;
        const QPalette& p = w->palette();
        auto add = [&](const QString& text, QPalette::ColorRole fg, const QColor& bg) {
            if (!text.trimmed().isEmpty())
                out.append({describe(w, text), p.color(group, fg), bg});
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            add(label->text(), label->foregroundRole(), backgroundOf(label, group));
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            add(box->text(), QPalette::WindowText, backgroundOf(box, group));
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            add(frame->title(), QPalette::WindowText, backgroundOf(frame, group));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            add(button->text(), QPalette::ButtonText, p.color(group, QPalette::Button));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // An empty field still shows what is typed into it.
            add(edit->text().isEmpty() ? QStringLiteral("(typed text)") : edit->displayText(), QPalette::Text,
                p.color(group, QPalette::Base));
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            add(combo->currentText(), QPalette::ButtonText, p.color(group, QPalette::Button));
        } else if (auto* menuBar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* action : menuBar->actions())
                add(action->text(), QPalette::ButtonText, p.color(group, QPalette::Window));
        }
    }
    return out;
}

struct NamedPalette
{
    const char* name;
    QPalette (*make)();
};

const NamedPalette Palettes[] = {
    {"light", lightPalette},
    {"dark", darkPalette},
    {"high contrast black", highContrastBlack},
    {"high contrast white", highContrastWhite},
};

enum class Scene { Keypad, InjectedTarget, Notice, PaletteChangedWhileOpen, Options, About, Help };

// The windows of a scene, shown.
QList<QWidget*> showScene(PadFixture& fixture, Scene scene, const QPalette& palette)
{
    fixture.fake->addWindow(Editor, QStringLiteral("Editor - notes.txt"));
    if (scene == Scene::InjectedTarget)
        fixture.fake->setDeliveryPath(Editor, platform::DeliveryPath::Injected);
    if (scene == Scene::InjectedTarget || scene == Scene::Notice)
        fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
    if (scene == Scene::PaletteChangedWhileOpen)
        QApplication::setPalette(lightPalette());
    frmPad* pad = fixture.start();
    pad->window()->show();
    if (scene != Scene::Notice) {
        fixture.fake->setForeground(Editor);
        emit pad->ui().timScanWnd->tick();
    }
    if (scene == Scene::Notice) {
        forms::ClickLabel* key = pad->ui().btnBtn[1];
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
    }
    if (scene == Scene::PaletteChangedWhileOpen) {
        QApplication::setPalette(palette);
        // Windows take a new palette from the event loop.
        testsupport::waitUntil(
            [&] { return pad->window()->palette().color(QPalette::Window) == palette.color(QPalette::Window); });
    }
    switch (scene) {
    case Scene::Options:
        return {fixture.registry.showForm(idFrmOptions)->window()};
    case Scene::About:
        return {fixture.registry.showForm(idFrmAbout)->window()};
    case Scene::Help:
        return {fixture.registry.showForm(idFrmRead)->window()};
    default:
        return {pad->window()};
    }
}

} // namespace

Q_DECLARE_METATYPE(Scene)

class ContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void contrastRatios_data();
    void contrastRatios();
    void readableOnKeepsHue_data();
    void readableOnKeepsHue();

    void everyTextReads_data();
    void everyTextReads();
    void keypadTakesPaletteRoles_data();
    void keypadTakesPaletteRoles();
};

void ContrastTest::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void ContrastTest::cleanup()
{
    QApplication::setPalette(lightPalette());
}

void ContrastTest::contrastRatios_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("blue on white") << QColor(0, 0, 255) << QColor(Qt::white) << 8.59;
    QTest::newRow("grey 118 on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    QTest::newRow("Fusion's selection under white") << QColor(Qt::white) << QColor(48, 140, 198) << 3.69;
}

void ContrastTest::contrastRatios()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    const double measured = forms::contrastRatio(a, b);
    QVERIFY2(std::abs(measured - ratio) < 0.01, qPrintable(QStringLiteral("%1, expected %2").arg(measured).arg(ratio)));
}

void ContrastTest::readableOnKeepsHue_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("readable stays") << QColor(0, 0, 255) << QColor(Qt::white) << true;
    QTest::newRow("dark link on dark grey gets lighter") << QColor(48, 140, 198) << QColor(50, 50, 50) << false;
    QTest::newRow("light text on mid blue gets darker") << QColor(240, 240, 240) << QColor(48, 140, 198) << false;
    QTest::newRow("white on white turns dark") << QColor(Qt::white) << QColor(Qt::white) << false;
    QTest::newRow("mid grey background") << QColor(119, 119, 119) << QColor(118, 118, 118) << false;
}

void ContrastTest::readableOnKeepsHue()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, unchanged);
    const QColor made = forms::readableOn(text, background);
    const double ratio = forms::contrastRatio(made, background);
    QVERIFY2(ratio >= forms::ReadableContrast,
             qPrintable(QStringLiteral("%1 on %2: %3:1").arg(made.name(), background.name()).arg(ratio, 0, 'f', 2)));
    QCOMPARE(made == text, unchanged);
    if (text.hslSaturation() > 0 && made.hslSaturation() > 0)
        QVERIFY2(std::abs(made.hslHue() - text.hslHue()) <= 2,
                 qPrintable(QStringLiteral("hue %1, was %2").arg(made.hslHue()).arg(text.hslHue())));
}

void ContrastTest::everyTextReads_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QStringList>("mustInclude"); // texts that the scene is about
    const QList<std::tuple<const char*, Scene, QStringList>> scenes{
        {"keypad",
         Scene::Keypad,
         {QStringLiteral("Help"), QStringLiteral("Editor - notes.txt"), QStringLiteral("Shuffle"),
          QStringLiteral("Hide the digits")}},
        {"injected target",
         Scene::InjectedTarget,
         {QStringLiteral("QLabel \"!\""), QStringLiteral("Type into target")}},
        {"not typed notice", Scene::Notice, {QStringLiteral("Not typed: no target yet")}},
        {"palette changed while open",
         Scene::PaletteChangedWhileOpen,
         {QStringLiteral("Help"), QStringLiteral("Editor - notes.txt")}},
        {"options", Scene::Options, {QStringLiteral("Language"), QStringLiteral("OK")}},
        {"about", Scene::About, {QStringLiteral("Close")}},
        {"help viewer", Scene::Help, {QStringLiteral(">>")}},
    };
    for (const NamedPalette& palette : Palettes) {
        for (const auto& [name, scene, texts] : scenes)
            QTest::addRow("%s: %s", palette.name, name) << palette.make() << scene << texts;
    }
}

void ContrastTest::everyTextReads()
{
    QFETCH(QPalette, palette);
    QFETCH(Scene, scene);
    QFETCH(QStringList, mustInclude);
    QApplication::setPalette(palette);
    PadFixture fixture;
    const QList<QWidget*> windows = showScene(fixture, scene, palette);

    QStringList seen;
    QStringList unreadable;
    for (QWidget* window : windows) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (const Drawn& d : drawnTexts(window, group)) {
                seen << d.what;
                const double ratio = forms::contrastRatio(d.text, d.background);
                if (ratio < forms::ReadableContrast)
                    unreadable << QStringLiteral("%1: %2 on %3, %4:1")
                                      .arg(d.what, d.text.name(), d.background.name())
                                      .arg(ratio, 0, 'f', 2);
            }
        }
    }
    for (const QString& text : mustInclude)
        QVERIFY2(!seen.filter(text).isEmpty(),
                 qPrintable(QStringLiteral("\"%1\" not among: %2").arg(text, seen.join(u'|'))));
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

void ContrastTest::keypadTakesPaletteRoles_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const NamedPalette& palette : Palettes)
        QTest::newRow(palette.name) << palette.make();
}

void ContrastTest::keypadTakesPaletteRoles()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    PadFixture fixture;
    fixture.fake->addWindow(Editor, QStringLiteral("Editor"));
    fixture.fake->setDeliveryPath(Editor, platform::DeliveryPath::Injected);
    frmPad* pad = fixture.start();
    pad->window()->show();
    fixture.fake->setForeground(Editor);
    emit pad->ui().timScanWnd->tick();
    const frmPad::Controls& c = pad->ui();
    auto colour = [](const QWidget* w, QPalette::ColorRole role) { return w->palette().color(QPalette::Active, role); };
    auto own = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };

    // Panels, keys and strip are the palette's own colours.
    QCOMPARE(colour(c.picMask, c.picMask->backgroundRole()), own(QPalette::Window));
    QCOMPARE(colour(c.picWnd, c.picWnd->backgroundRole()), own(QPalette::Window));
    QCOMPARE(colour(c.picPad, c.picPad->backgroundRole()), own(QPalette::Button));
    for (forms::ClickLabel* key : c.btnBtn) {
        QCOMPARE(colour(key, key->backgroundRole()), own(QPalette::Base));
        QCOMPARE(colour(key, key->foregroundRole()), own(QPalette::Text));
    }
    QCOMPARE(colour(c.lblActiveWindow, c.lblActiveWindow->backgroundRole()), own(QPalette::Highlight));

    // The link is the palette's link colour, made readable with its hue kept where it is not.
    const QColor link = colour(c.lblRead, c.lblRead->foregroundRole());
    if (forms::contrastRatio(own(QPalette::Link), own(QPalette::Window)) >= forms::ReadableContrast)
        QCOMPARE(link, own(QPalette::Link));
    else
        QCOMPARE(link.hslHue(), own(QPalette::Link).hslHue());

    // The warnings keep their hue and take their text from the palette.
    QVERIFY(c.picInjected->isVisible());
    const QColor mark = colour(c.picInjected, c.picInjected->backgroundRole());
    QVERIFY2(mark.hslHue() >= 20 && mark.hslHue() <= 40 && mark.hslSaturation() > 200, qPrintable(mark.name()));
    const QColor markText = colour(c.picInjected, c.picInjected->foregroundRole());
    QVERIFY2(markText == own(QPalette::WindowText) || markText == own(QPalette::Window), qPrintable(markText.name()));
    // A warning stands out from the keypad panel around it as a control's outline must (3:1).
    QVERIFY2(forms::contrastRatio(mark, own(QPalette::Button)) >= 3.0, qPrintable(mark.name()));
    // What is painted is what the roles say: a pixel inside the mark's frame, beside its "!".
    const QImage painted = pad->window()->grab().toImage();
    auto pixel = [&](const QWidget* w, QPoint at) { return painted.pixelColor(w->mapTo(pad->window(), at)); };
    QCOMPARE(pixel(c.picInjected, QPoint(2, 2)), mark);
    QCOMPARE(pixel(c.lblActiveWindow, QPoint(2, 2)), own(QPalette::Highlight));
    QCOMPARE(pixel(c.picWnd, QPoint(2, 2)), own(QPalette::Window));

    // A digit for a window that is gone: the strip tells it on red.
    c.chkSetOver->setChecked(true);
    fixture.fake->removeWindow(Editor);
    QTest::mouseClick(c.btnBtn[3], Qt::LeftButton, {}, c.btnBtn[3]->rect().center());
    QVERIFY(pad->showsNotice());
    const QColor notice = colour(c.lblActiveWindow, c.lblActiveWindow->backgroundRole());
    QVERIFY2((notice.hslHue() >= 340 || notice.hslHue() <= 10) && notice.hslSaturation() > 200,
             qPrintable(notice.name()));
    QVERIFY2(forms::contrastRatio(notice, own(QPalette::Button)) >= 3.0, qPrintable(notice.name()));
    const QColor noticeText = colour(c.lblActiveWindow, c.lblActiveWindow->foregroundRole());
    QVERIFY2(noticeText == own(QPalette::WindowText) || noticeText == own(QPalette::Window),
             qPrintable(noticeText.name()));
}

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
