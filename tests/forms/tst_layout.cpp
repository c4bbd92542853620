// The forms' layouts hold together: every control lies inside its container and inside the window,
// where it can be seen and clicked, and no control covers another, except where a form lays one
// beneath another on purpose. A control put at a wrong place by its layout values breaks this.
#include "padfixture.h"

#include "forms/about/frmabout.h"
#include "forms/controls/dialog.h"
#include "forms/options/frmoptions.h"
#include "forms/read/frmread.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <set>
#include <utility>

using testsupport::PadFixture;

namespace {

enum Window { Keypad, KeypadDirect, Options, About, Help };

using Pair = std::pair<const QWidget*, const QWidget*>;

QString describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(w))
        text = group->title();
    const QRect r = w->geometry();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 in %7")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(QString::fromLatin1(w->parentWidget()->metaObject()->className()));
}

// A widget whose children the form places: a plain panel, a frame. Composite controls (a combo
// box, a scroll area) place their own parts.
bool isContainer(const QWidget* w)
{
    return w->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QGroupBox*>(w);
}

// The problems of the controls in `container` and below it, one line each.
QStringList problems(const QWidget* window, const QWidget* container, const std::set<Pair>& shared,
                     const std::set<const QWidget*>& wider)
{
    QStringList found;
    QList<const QWidget*> controls;
    for (const QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isWindow() && w->isVisibleTo(window))
            controls << w;
    }
    const QRect shown = window->rect();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* w = controls[i];
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (isContainer(w))
            found << problems(window, w, shared, wider);
        if (wider.count(w)) {
            // Across the container's whole width, cut off by its edges; within its height.
            const QRect r = w->geometry();
            const QRect inside = container->rect();
            if (r.left() > inside.left() || r.right() < inside.right() || r.top() < inside.top()
                || r.bottom() > inside.bottom())
                found << describe(w) + QStringLiteral(": not across its container");
        } else if (!container->rect().contains(w->geometry())) {
            found << describe(w)
                    + QStringLiteral(": outside its container, %1x%2").arg(container->width()).arg(container->height());
        } else if (!shown.contains(inWindow)) {
            found << describe(w) + QStringLiteral(": outside the window");
        }
        for (qsizetype k = i + 1; k < controls.size(); ++k) {
            const QWidget* other = controls[k];
            if (w->geometry().intersects(other->geometry()) && !shared.count({w, other}) && !shared.count({other, w}))
                found << describe(w) + QStringLiteral(" covers ") + describe(other);
        }
    }
    return found;
}

} // namespace

class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsApartAndInside_data();
    void controlsApartAndInside();
};

void LayoutTest::controlsApartAndInside_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("language");
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("he")}) {
        QTest::addRow("keypad, %s", qPrintable(language)) << int(Keypad) << language;
        QTest::addRow("keypad in direct mode, %s", qPrintable(language)) << int(KeypadDirect) << language;
        QTest::addRow("options, %s", qPrintable(language)) << int(Options) << language;
        QTest::addRow("about, %s", qPrintable(language)) << int(About) << language;
        QTest::addRow("help, %s", qPrintable(language)) << int(Help) << language;
    }
}

void LayoutTest::controlsApartAndInside()
{
    QFETCH(int, window);
    QFETCH(QString, language);
    PadFixture fixture;
    fixture.writeConfig("[QuilConfig]\nlanguage=" + language.toUtf8() + "\n");
    QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/") + language,
                fixture.folder() + QStringLiteral("/locale/") + language);
    frmPad* pad = fixture.start();

    QWidget* shown = nullptr;
    std::set<Pair> shared; // placed on one another on purpose
    std::set<const QWidget*> wider; // panels wider than their container, cut off by its edges
    switch (window) {
    case Keypad:
    case KeypadDirect: {
        const frmPad::Controls& c = pad->ui();
        if (window == KeypadDirect) {
            c.chkSetOver->setChecked(true);
            QVERIFY(!c.picMask->isVisibleTo(c.client));
        }
        // The mark at the strip's end, shown here as for a target that takes only injected keys.
        c.picInjected->show();
        shared.insert({c.lblActiveWindow, c.picInjected});
        wider.insert(c.picPad);
        // The client area below the menu bar, which Qt lays out.
        shown = c.client;
        break;
    }
    case Options: {
        auto* options = static_cast<frmOptions*>(fixture.registry.showForm(idFrmOptions));
        const frmOptions::Controls& c = options->ui();
        // Each label lies beneath the box or the bar below it, which takes the mouse.
        shared = {{c.lblLanguage, c.cmbLanguage},
                  {c.lblExec, c.HSexec},
                  {c.lblScanWnd, c.HSScanWnd},
                  {c.lblSendKey, c.HSSendKey}};
        shown = c.window;
        break;
    }
    case About: {
        auto* about = static_cast<frmAbout*>(fixture.registry.showForm(idFrmAbout));
        const frmAbout::Controls& c = about->ui();
        // Two lines of text reach one pixel into the line below, as the box always had them.
        shared = {{c.Label6, c.Label5}, {c.Label3, c.Label4}};
        shown = c.window;
        break;
    }
    case Help: {
        auto* help = static_cast<frmRead*>(fixture.registry.showForm(idFrmRead));
        // The note beside the buttons shows in every language but English.
        QCOMPARE(help->ui().lblPictures->isVisibleTo(help->window()), language != QLatin1String("en"));
        shown = help->window();
        break;
    }
    }
    QVERIFY(shown);
    const QStringList found = problems(shown, shown, shared, wider);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
