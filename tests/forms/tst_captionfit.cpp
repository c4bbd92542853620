// Every caption of every shipped language fits its control, on every form: nothing clipped,
// nothing hidden under another control.
#include "padfixture.h"

#include "forms/about/frmabout.h"
#include "forms/controls/clicklabel.h"
#include "forms/options/frmoptions.h"
#include "forms/read/frmread.h"
#include "store/language.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

using testsupport::PadFixture;

namespace {

QString describe(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Where a label draws its text, in its parent's coordinates.
QRect textRect(const QLabel* label)
{
    const QRect contents = label->contentsRect();
    const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QSize size
        = label->fontMetrics()
              .boundingRect(QRect(0, 0, label->wordWrap() ? contents.width() : 100000, 100000), flags, label->text())
              .size();
    const QRect inside = QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, contents);
    return inside.translated(label->pos());
}

// The part of the parent that a sibling drawn above `w` covers.
QList<QRect> coveringSiblings(const QWidget* w)
{
    QList<QRect> covers;
    const QObjectList& siblings = w->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
        if (sibling && sibling->isVisibleTo(w->parentWidget()) && !sibling->isWindow())
            covers << sibling->geometry();
    }
    return covers;
}

// Problems of one window's controls, one line each.
QStringList misfits(QWidget* window)
{
    QStringList problems;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QRect text = textRect(label);
            if (!label->geometry().contains(text))
                problems << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                                .arg(describe(label), label->text())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height());
            for (const QRect& cover : coveringSiblings(label)) {
                if (cover.intersects(text))
                    problems
                        << QStringLiteral("%1 \"%2\" lies under another control").arg(describe(label), label->text());
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            if (box->sizeHint().width() > box->width())
                problems << QStringLiteral("check box \"%1\" needs %2, has %3")
                                .arg(box->text())
                                .arg(box->sizeHint().width())
                                .arg(box->width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            const int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&')) + margin;
            if (needed > button->width())
                problems << QStringLiteral("button \"%1\" needs %2, has %3")
                                .arg(button->text())
                                .arg(needed)
                                .arg(button->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title
                = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            if (title.right() >= group->width())
                problems << QStringLiteral("frame \"%1\" needs %2, has %3")
                                .arg(group->title())
                                .arg(title.right() + 1)
                                .arg(group->width());
        } else if (auto* menu = qobject_cast<QMenuBar*>(w)) {
            if (menu->sizeHint().width() > window->width())
                problems
                    << QStringLiteral("menu bar needs %1, has %2").arg(menu->sizeHint().width()).arg(window->width());
        }
    }
    return problems;
}

} // namespace

class CaptionFitTest : public QObject
{
    Q_OBJECT

private slots:
    void captionsFit_data();
    void captionsFit();
};

void CaptionFitTest::captionsFit_data()
{
    QTest::addColumn<QString>("language");
    const QDir locale(QStringLiteral(QUIL_SOURCE_DIR "/locale"));
    const QStringList languages = locale.entryList(QDir::Files);
    QVERIFY(languages.size() >= 2);
    for (const QString& language : languages)
        QTest::newRow(qPrintable(language)) << language;
}

void CaptionFitTest::captionsFit()
{
    QFETCH(QString, language);
    PadFixture fixture;
    fixture.writeConfig("[QuilConfig]\nlanguage=" + language.toUtf8() + "\n");
    QDir().mkpath(fixture.folder() + QStringLiteral("/locale"));
    QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/") + language,
                fixture.folder() + QStringLiteral("/locale/") + language);
    frmPad* pad = fixture.start();

    QStringList problems = misfits(pad->window());
    // The strip's texts, in the strip without the mark.
    const frmPad::Controls& c = pad->ui();
    store::LanguageFile file(language);
    for (const auto& key : frmPad::StripKeys) {
        // A count as wide as any the strip will show.
        const QString text
            = file.caption(store::PadCaptionKeys, key.id).replace(QLatin1String("%1"), QLatin1String("88"));
        const int needed = c.lblActiveWindow->fontMetrics().horizontalAdvance(text) + 4;
        if (needed > c.lblActiveWindow->width())
            problems << QStringLiteral("notice \"%1\" needs %2, has %3")
                            .arg(text)
                            .arg(needed)
                            .arg(c.lblActiveWindow->width());
    }
    // The keypad's direct-mode face too: the entry panel hidden.
    c.chkSetOver->setChecked(true);
    problems << misfits(pad->window());

    for (const FormId id : {idFrmOptions, idFrmAbout, idFrmRead}) {
        Form* form = fixture.registry.showForm(id);
        if (id == idFrmOptions)
            static_cast<frmOptions*>(form)->setVarClient(pad);
        problems << misfits(form->window());
    }
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(language + QStringLiteral(":\n") + problems.join(u'\n')));
}

QTEST_MAIN(CaptionFitTest)
#include "tst_captionfit.moc"
