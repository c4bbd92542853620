#include "forms/options/frmoptions.h"

#include "forms/controls/band.h"
#include "forms/controls/dialog.h"
#include "forms/controls/direction.h"
#include "forms/controls/events.h"
#include "forms/controls/timer.h"
#include "forms/controls/twips.h"
#include "platform/desktop.h"
#include "store/appfolder.h"
#include "store/language.h"
#include "store/number.h"
#include "store/settings.h"

#include <QComboBox>
#include <QEventLoopLocker>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOptions, "quil.forms.options", QtWarningMsg)

namespace {

using Layout = frmOptions::Layout;
using store::OptionsCaption;

// The text box of a row takes what a 16-bit scroll bar value can hold.
constexpr qint64 ValueMin = -32768;
constexpr qint64 ValueMax = 32767;

QLabel* label(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* l = new QLabel(parent);
    forms::place(l, geometry);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

QLineEdit* textBox(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* t = new QLineEdit(parent);
    forms::place(t, geometry);
    return t;
}

// Each timing row's range and the value that its bar starts at and goes back to, by row.
struct RowRange
{
    int min;
    int max;
    int reset;
};
constexpr std::array<RowRange, 3> RowRanges{{{1, 500, 250}, {500, 2000, 1000}, {1000, 4000, 3000}}};

QScrollBar* scrollBar(QWidget* parent, const forms::TwipRect& geometry, const RowRange& range)
{
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    forms::place(bar, geometry);
    bar->setRange(range.min, range.max);
    // An arrow click and a click in the trough both move by one.
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(range.reset);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QPushButton* button(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* b = new QPushButton(parent);
    forms::place(b, geometry);
    return b;
}

} // namespace

QString frmOptions::caption()
{
    return QStringLiteral("Opciones");
}

QString frmOptions::confirmationText()
{
    return QStringLiteral("Los cambios se harán efectivos al cerrar y volver abrir el programa.");
}

const frmOptions::Controls& frmOptions::ui()
{
    window();
    return m_ui;
}

QWidget* frmOptions::build()
{
    Controls c;
    auto* w = new forms::Dialog(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowCloseButtonHint);
    c.window = w;
    w->setWindowTitle(caption());
    forms::setFormFont(w);
    forms::setFormDirection(w);
    w->setFixedSize(Layout::window.pixels().size());

    c.fraGeneral = new QGroupBox(w);
    forms::place(c.fraGeneral, Layout::fraGeneral);
    // A list to pick from, each language by its own name: a typed name could name no language.
    c.cmbLanguage = new QComboBox(c.fraGeneral);
    forms::place(c.cmbLanguage, Layout::cmbLanguage);
    c.cmbLanguage->setEditable(false);
    c.lblLanguage = label(c.fraGeneral, Layout::lblLanguage);

    c.fraTimeResponse = new QGroupBox(w);
    forms::place(c.fraTimeResponse, Layout::fraTimeResponse);
    c.txtSendKey = textBox(c.fraTimeResponse, Layout::txtSendKey);
    c.txtScanWnd = textBox(c.fraTimeResponse, Layout::txtScanWnd);
    c.txtExec = textBox(c.fraTimeResponse, Layout::txtExec);
    c.HSSendKey = scrollBar(c.fraTimeResponse, Layout::HSSendKey, RowRanges[frmOptions::RowSendKey]);
    c.HSScanWnd = scrollBar(c.fraTimeResponse, Layout::HSScanWnd, RowRanges[frmOptions::RowScanWnd]);
    c.HSexec = scrollBar(c.fraTimeResponse, Layout::HSexec, RowRanges[frmOptions::RowExec]);
    c.lblSendKey = label(c.fraTimeResponse, Layout::lblSendKey);
    c.lblScanWnd = label(c.fraTimeResponse, Layout::lblScanWnd);
    c.lblExec = label(c.fraTimeResponse, Layout::lblExec);
    // Labels are drawn beneath the controls that they overlap (the language box, the scroll bars)
    // and leave the mouse to them. An access key in a label's caption moves to the control it names.
    for (QLabel* l : {c.lblLanguage, c.lblSendKey, c.lblScanWnd, c.lblExec})
        l->lower();
    c.lblLanguage->setBuddy(c.cmbLanguage);
    c.lblExec->setBuddy(c.txtExec);
    c.lblScanWnd->setBuddy(c.txtScanWnd);
    c.lblSendKey->setBuddy(c.txtSendKey);

    c.btnCancel = button(w, Layout::btnCancel);
    c.btnOk = button(w, Layout::btnOk);
    w->setDefaultButton(c.btnOk);
    w->setCancelButton(c.btnCancel);
    w->enterPressesFocusedButton();

    auto row = [](QLabel* label, QScrollBar* bar, QLineEdit* text, RowIndex index) {
        const RowRange& range = RowRanges[index];
        return Row{label, bar, text, range.min, range.max, range.reset};
    };
    c.rows[RowExec] = row(c.lblExec, c.HSexec, c.txtExec, RowExec);
    c.rows[RowScanWnd] = row(c.lblScanWnd, c.HSScanWnd, c.txtScanWnd, RowScanWnd);
    c.rows[RowSendKey] = row(c.lblSendKey, c.HSSendKey, c.txtSendKey, RowSendKey);

    // Tab order of the controls that take the focus; OK has it first.
    QWidget::setTabOrder(c.btnOk, c.btnCancel);
    QWidget::setTabOrder(c.btnCancel, c.HSexec);
    QWidget::setTabOrder(c.HSexec, c.HSScanWnd);
    QWidget::setTabOrder(c.HSScanWnd, c.HSSendKey);
    QWidget::setTabOrder(c.HSSendKey, c.txtExec);
    QWidget::setTabOrder(c.txtExec, c.txtScanWnd);
    QWidget::setTabOrder(c.txtScanWnd, c.txtSendKey);
    QWidget::setTabOrder(c.txtSendKey, c.cmbLanguage);
    c.btnOk->setFocus(Qt::OtherFocusReason);

    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        forms::onChange(c.rows[i].HS, this, [this, i] { rowScrollChange(m_ui.rows[i]); });
        forms::onChange(c.rows[i].txt, this, [this, i] { rowTextChange(m_ui.rows[i]); });
    }
    forms::onClick(c.btnOk, this, [this] { btnOkClick(); });
    forms::onClick(c.btnCancel, this, [this] { unload(); });

    m_ui = c;

    w->winId();
    desktop().hints().setSkipTaskList(w->winId(), true);
    return w;
}

void frmOptions::setSettings(FormHost&)
{
    fillLanguageList();
    applyLanguage(store::settings::read(store::settings::Language));
}

void frmOptions::fillLanguageList()
{
    const Controls& c = ui();
    fileLst.setPaths(store::languageFolders());
    c.cmbLanguage->clear();
    for (int i = 0; i < fileLst.listCount(); ++i) {
        const QString name = fileLst.List(i);
        c.cmbLanguage->addItem(store::LanguageFile(name).ownName(), name);
    }
}

QString frmOptions::language() const
{
    return m_ui.cmbLanguage ? m_ui.cmbLanguage->currentData().toString() : QString();
}

void frmOptions::selectLanguage(const QString& language)
{
    const Controls& c = ui();
    int index = c.cmbLanguage->findData(language);
    // A stored name with no file (a file since removed, or a name written by hand) stays on offer,
    // so that OK keeps it unless the user picks another.
    if (index < 0) {
        c.cmbLanguage->addItem(language, language);
        index = c.cmbLanguage->count() - 1;
    }
    c.cmbLanguage->setCurrentIndex(index);
}

void frmOptions::applyLanguage(const QString& language)
{
    const Controls& c = ui();
    store::LanguageFile file(language);
    auto text = [&](OptionsCaption key) { return file.caption(store::OptionsCaptionKeys, key); };
    c.lblLanguage->setText(text(OptionsCaption::lblLanguage));
    c.fraTimeResponse->setTitle(text(OptionsCaption::fraTimeResponse));
    c.fraGeneral->setTitle(text(OptionsCaption::fraGeneral));
    c.lblExec->setText(text(OptionsCaption::lblExec));
    c.lblScanWnd->setText(text(OptionsCaption::lblScanWnd));
    c.lblSendKey->setText(text(OptionsCaption::lblSendKey));
    c.btnOk->setText(text(OptionsCaption::btnOk));
    c.btnCancel->setText(text(OptionsCaption::btnCancel));

    selectLanguage(store::settings::read(store::settings::Language));
}

void frmOptions::setVarClient(Form* client)
{
    m_client = client;
    TimingsClient* timers = dynamic_cast<TimingsClient*>(client);
    // Reading the timers of a keypad whose window is closed would build that window again.
    if (!timers || !client->isLoaded())
        return;
    const Controls& c = ui();
    const KeypadTimings timings = timers->timings();
    const int values[] = {timings.exec, timings.scanWnd, timings.kbStrk};
    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        const Row& row = c.rows[i];
        // A hand-edited settings file can give the keypad any interval; the row shows the nearest
        // value that it can hold.
        const int value = std::clamp(values[i], row.Min, row.Max);
        row.HS->setValue(value);
        row.txt->setText(QString::number(value));
    }
}

void frmOptions::rowScrollChange(const Row& row)
{
    row.txt->setText(QString::number(row.HS->value()));
}

void frmOptions::rowTextChange(const Row& row)
{
    // Blanks around the number are allowed and a fraction goes to the nearest whole number, a half
    // to the even one. Anything the bar cannot hold resets the row; the bar itself would clamp.
    const std::optional<qint64> number = store::toWhole(row.txt->text(), ValueMin, ValueMax);
    if (number && *number >= row.Min && *number <= row.Max) {
        row.HS->setValue(static_cast<int>(*number));
        return;
    }
    row.HS->setValue(row.resetValue);
    row.txt->setText(QString::number(row.resetValue));
}

void frmOptions::applyOptions()
{
    const Controls& c = ui();
    // The keypad's own settings go with its close, which reports a failure on its own.
    if (!store::settings::write(store::settings::Language, language()))
        qCWarning(lcOptions) << "the language could not be saved in the settings file";

    // The keypad form outlives its window; once the window is closed there are no timers to set.
    auto* timers = dynamic_cast<TimingsClient*>(m_client.data());
    if (!timers || !m_client->isLoaded())
        return;
    timers->applyTimings({c.HSexec->value(), c.HSScanWnd->value(), c.HSSendKey->value()});
}

void frmOptions::btnOkClick()
{
    // The dialog may be the program's last window, and closing it asks the program to end. Qt
    // drops that request when the message shows; the lock keeps the program running until the
    // message is dismissed without relying on it, and ends it then if no window is left.
    const QEventLoopLocker keepRunning;
    applyOptions();
    unload();
    QMessageBox message(QMessageBox::Information, caption(), confirmationText(), QMessageBox::Ok);
    joinKeypadBand(&message);
    message.exec();
}
