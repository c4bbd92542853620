// Right-to-left languages mirror the forms: every control of the keypad, the options dialog and
// the about box sits where the left-to-right layout puts it, mirrored in its container, and the
// controls, menus and text take the right-to-left direction; other languages keep the layout.
#include "padfixture.h"

#include "forms/about/frmabout.h"
#include "forms/controls/clicklabel.h"
#include "forms/options/frmoptions.h"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTest>

using testsupport::PadFixture;

namespace {

struct Placed
{
    QString name; // class and position among its container's children
    QRect geometry;
    Qt::LayoutDirection direction;
};

// Every control below `window`, in the order the form made them; pop-ups are windows of their own.
QList<QWidget*> controls(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isWindow())
            found << w;
    }
    return found;
}

QList<Placed> placements(QWidget* window)
{
    QList<Placed> placed;
    for (QWidget* w : controls(window)) {
        const QString name = QStringLiteral("%1 #%2 in %3")
                                 .arg(QString::fromLatin1(w->metaObject()->className()))
                                 .arg(w->parentWidget()->children().indexOf(w))
                                 .arg(QString::fromLatin1(w->parentWidget()->metaObject()->className()));
        placed << Placed{name, w->geometry(), w->layoutDirection()};
    }
    return placed;
}

// The forms' windows, opened in a private folder whose settings name `language`.
struct Forms
{
    explicit Forms(const QString& language, const QByteArray& file = QByteArray())
    {
        fixture.writeConfig("[QuilConfig]\nlanguage=" + language.toUtf8() + "\n");
        const QString target = fixture.folder() + QStringLiteral("/locale/") + language;
        if (file.isEmpty()) {
            QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/") + language, target);
        } else {
            QFile f(target);
            f.open(QIODevice::WriteOnly);
            f.write(file);
        }
        pad = fixture.start();
        options = static_cast<frmOptions*>(fixture.registry.showForm(idFrmOptions));
        about = static_cast<frmAbout*>(fixture.registry.showForm(idFrmAbout));
    }
    PadFixture fixture;
    frmPad* pad = nullptr;
    frmOptions* options = nullptr;
    frmAbout* about = nullptr;

    QList<QWidget*> windows() { return {pad->window(), options->window(), about->window()}; }
};

} // namespace

class DirectionTest : public QObject
{
    Q_OBJECT

private slots:
    void formsMirrorForRightToLeft_data();
    void formsMirrorForRightToLeft();
};

void DirectionTest::formsMirrorForRightToLeft_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("file"); // empty: the shipped file
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Arabic") << "ar" << QByteArray() << true;
    QTest::newRow("Hebrew") << "he" << QByteArray() << true;
    QTest::newRow("Japanese") << "ja" << QByteArray() << false;
    QTest::newRow("Spanish") << "es" << QByteArray() << false;
    QTest::newRow("user's file named in Persian")
        << "mine" << QStringLiteral("[QuilLanguage]\nName=فارسی\n").toUtf8() << true;
    QTest::newRow("user's file without a name") << "mine" << QByteArrayLiteral("[QuilAbout]\nMe=x\n") << false;
}

void DirectionTest::formsMirrorForRightToLeft()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, file);
    QFETCH(bool, rightToLeft);
    const Qt::LayoutDirection expected = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;

    QList<QList<Placed>> layout;
    {
        Forms english(QStringLiteral("en"));
        for (QWidget* window : english.windows())
            layout << placements(window);
    }

    Forms forms(language, file);
    const QList<QWidget*> windows = forms.windows();
    for (int i = 0; i < windows.size(); ++i) {
        QCOMPARE(windows[i]->layoutDirection(), expected);
        const QList<Placed> placed = placements(windows[i]);
        QCOMPARE(placed.size(), layout[i].size());
        const QList<QWidget*> made = controls(windows[i]);
        for (int k = 0; k < placed.size(); ++k) {
            const QWidget* control = made[k];
            QCOMPARE(placed[k].name, layout[i][k].name);
            QVERIFY2(placed[k].direction == expected, qPrintable(placed[k].name));
            // The help link is as wide as its caption, which differs between languages.
            if (control == forms.pad->ui().lblRead)
                continue;
            // The menu bar, the client area below it and the parts of a combo box are placed by
            // layouts, which Qt mirrors itself.
            if (control->parentWidget()->layout() || qobject_cast<const QMenuBar*>(control)
                || qobject_cast<const QMenuBar*>(control->parentWidget()))
                continue;
            const QRect mirrored
                = QStyle::visualRect(expected, control->parentWidget()->rect(), layout[i][k].geometry);
            QVERIFY2(placed[k].geometry == mirrored,
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, expected at %6,%7")
                                    .arg(placed[k].name)
                                    .arg(placed[k].geometry.x())
                                    .arg(placed[k].geometry.y())
                                    .arg(placed[k].geometry.width())
                                    .arg(placed[k].geometry.height())
                                    .arg(mirrored.x())
                                    .arg(mirrored.y())));
        }
    }

    // What a user sees: key 1 on the right of key 3 in a mirrored keypad, the help link at the
    // left end of its row, the menus opening in the language's direction.
    const frmPad::Controls& c = forms.pad->ui();
    const int one = c.btnBtn[1]->mapTo(c.client, QPoint(0, 0)).x();
    const int three = c.btnBtn[3]->mapTo(c.client, QPoint(0, 0)).x();
    QCOMPARE(one > three, rightToLeft);
    QCOMPARE(c.lblRead->geometry().center().x() < c.picWnd->width() / 2, rightToLeft);
    QCOMPARE(c.mnuEdit->layoutDirection(), expected);
    QCOMPARE(c.mnuHelp->layoutDirection(), expected);
    QCOMPARE(c.chkOnTop->layoutDirection(), expected);
}

QTEST_MAIN(DirectionTest)
#include "tst_direction.moc"
