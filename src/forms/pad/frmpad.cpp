#include "forms/pad/frmpad.h"

#include "forms/controls/accessible.h"
#include "forms/controls/band.h"
#include "forms/controls/clicklabel.h"
#include "forms/controls/colours.h"
#include "forms/controls/direction.h"
#include "forms/controls/events.h"
#include "forms/controls/pictures.h"
#include "forms/controls/random.h"
#include "forms/controls/timer.h"
#include "forms/controls/twips.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/keytyper.h"
#include "forms/pad/maskedit.h"
#include "store/language.h"
#include "store/profilebatch.h"
#include "store/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

// Direct mode's decisions, for a run that lost a digit: windows and outcomes, never a digit.
Q_LOGGING_CATEGORY(lcDirect, "quil.forms.pad", QtInfoMsg)

namespace {

// Tells of every press of a mouse button or a key in any window of the program.
class PressWatch : public QObject
{
public:
    PressWatch(std::function<void()> pressed, QObject* parent)
        : QObject(parent)
        , m_pressed(std::move(pressed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            m_pressed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pressed;
};

using forms::ClickLabel;
using store::PadCaption;
using Layout = frmPad::Layout;

// The strip's notices, in the order of frmPad::NoticeKeys.
// Closed: the strip's word while no window is recorded after the target closed, digit or none.
enum class Notice { NoTarget, Gone, FocusMoved, PathChanged, Refused, NoWindow, Closed, NotCopied };
static_assert(frmPad::NoticeKeys.size() == size_t(Notice::NotCopied) + 1, "a notice without its key");

Notice noticeFor(keytyper::Outcome outcome)
{
    switch (outcome) {
    case keytyper::Outcome::Gone:
        return Notice::Gone;
    case keytyper::Outcome::PathChanged:
        return Notice::PathChanged;
    case keytyper::Outcome::SendFailed:
        return Notice::Refused;
    case keytyper::Outcome::Typed:
    case keytyper::Outcome::NotInFront:
    case keytyper::Outcome::LostFocus:
        break;
    }
    return Notice::FocusMoved;
}

// The colour groups that a window paints with, active or not; nothing of the keypad is ever disabled.
constexpr std::array<QPalette::ColorGroup, 2> PaintedGroups{QPalette::Active, QPalette::Inactive};

// Sets `role` of `out` to the palette's `text` colour as it reads on its `background` colour, in
// every painted group.
void setReadable(QPalette& out, QPalette::ColorRole role, const QPalette& palette, QPalette::ColorRole text,
                 QPalette::ColorRole background)
{
    for (QPalette::ColorGroup group : PaintedGroups)
        out.setColor(group, role, forms::readableOn(palette.color(group, text), palette.color(group, background)));
}

QWidget* panel(QWidget* parent, QPalette::ColorRole background)
{
    auto* w = new QWidget(parent);
    w->setBackgroundRole(background);
    w->setAutoFillBackground(true);
    return w;
}

QCheckBox* checkBox(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* box = new QCheckBox(parent);
    forms::place(box, geometry);
    box->setBackgroundRole(QPalette::Window);
    box->setAutoFillBackground(true);
    return box;
}

ClickLabel* keyLabel(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* key = new ClickLabel(parent);
    forms::place(key, geometry);
    key->setAlignment(Qt::AlignCenter);
    key->setTextFormat(Qt::PlainText);
    key->setAutoFillBackground(true);
    key->setKeyLook(true);
    key->setPressRole(QAccessible::Button);
    return key;
}

} // namespace

QString frmPad::caption()
{
    return QStringLiteral("Quil");
}

const frmPad::Controls& frmPad::ui()
{
    window();
    return m_ui;
}

QWidget* frmPad::build()
{
    forms::installAccessibleInterfaces();
    Controls c;
    auto* w = new QWidget(nullptr,
                          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(caption());
    w->setWindowIcon(forms::programIcon());
    w->setBackgroundRole(QPalette::Button);
    forms::setFormFont(w);
    forms::setFormDirection(w);
    // In direct mode another window is active while the user looks at the keypad: the strip's and
    // the mark's tips must show all the same.
    w->setAttribute(Qt::WA_AlwaysShowToolTips);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    c.menuBar = new QMenuBar(w);
    c.menuBar->setNativeMenuBar(false);
    layout->setMenuBar(c.menuBar);
    c.mnuEdit = c.menuBar->addMenu(QStringLiteral("&Edit"));
    c.mnuCopy = c.mnuEdit->addAction(QStringLiteral("&Copy"));
    c.mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    c.mnuOption = c.menuBar->addAction(QStringLiteral("&Options"));
    c.mnuHelp = c.menuBar->addMenu(QStringLiteral("&Help"));
    c.mnuHelpTopics = c.mnuHelp->addAction(QStringLiteral("How to use?"));
    c.mnuHelpTopics->setShortcut(QKeySequence(Qt::Key_F1));
    c.A0 = c.mnuHelp->addSeparator();
    c.mnuAbout = c.mnuHelp->addAction(QStringLiteral("About Quil"));
    for (QMenu* menu : {c.mnuEdit, c.mnuHelp})
        menu->setLayoutDirection(w->layoutDirection());

    c.client = new QWidget(w);
    c.client->setFixedSize(Layout::client.pixels().size());
    layout->addWidget(c.client);

    // Keypad panel: wider than the window, cut off by its right edge. The option panel, and the
    // entry panel below: on the window colour, which styles draw the outlines of fields and check
    // boxes against (on the base colour a dark theme's outlines vanish). The panels take their
    // places first: a mirrored control needs its container's width.
    c.picPad = panel(c.client, QPalette::Button);
    c.picWnd = panel(c.client, QPalette::Window);
    c.picMask = panel(c.client, QPalette::Window);
    arrangePanels(c);
    c.timKbStrk = new forms::Timer(3000, false, c.picPad);
    c.timExec = new forms::Timer(250, false, c.picPad);
    c.timScanWnd = new forms::Timer(1000, true, c.picPad);
    c.lblActiveWindow = new ClickLabel(c.picPad);
    forms::place(c.lblActiveWindow, Layout::lblActiveWindow);
    c.lblActiveWindow->setAlignment(Qt::AlignCenter);
    c.lblActiveWindow->setTextFormat(Qt::PlainText);
    c.lblActiveWindow->setAutoFillBackground(true);
    c.lblActiveWindow->setBackgroundRole(QPalette::Highlight);
    c.lblActiveWindow->setForegroundRole(QPalette::HighlightedText);
    // The mark covers the right end of the strip, which then leaves that end free of text.
    const QRect strip = Layout::lblActiveWindow.pixels();
    c.picInjected = new QLabel(QStringLiteral("!"), c.picPad);
    forms::place(c.picInjected, QRect(strip.right() + 1 - strip.height(), strip.top(), strip.height(), strip.height()));
    c.picInjected->setAlignment(Qt::AlignCenter);
    c.picInjected->setFrameStyle(QFrame::Box | QFrame::Plain);
    c.picInjected->setAutoFillBackground(true);
    c.picInjected->setBackgroundRole(QPalette::Window);
    c.picInjected->setForegroundRole(QPalette::WindowText);
    QFont markFont = c.picInjected->font();
    markFont.setBold(true);
    c.picInjected->setFont(markFont);
    c.picInjected->hide();
    c.btnReset = keyLabel(c.picPad, Layout::btnReset);
    for (int i = 0; i < 10; ++i)
        c.btnBtn[i] = keyLabel(c.picPad, Layout::btnBtn(i));

    // Option panel.
    c.chkSetOver = checkBox(c.picWnd, Layout::chkSetOver);
    c.chkOnTop = checkBox(c.picWnd, Layout::chkOnTop);
    c.lblRead = new ClickLabel(c.picWnd);
    forms::place(c.lblRead, Layout::lblRead);
    c.lblRead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.lblRead->setTextFormat(Qt::PlainText);
    c.lblRead->setCursor(Qt::PointingHandCursor);
    c.lblRead->setForegroundRole(QPalette::Link);
    c.lblRead->setPressRole(QAccessible::Link);
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPointSizeF(8.25);
    linkFont.setUnderline(true);
    c.lblRead->setFont(linkFont);

    // Entry panel.
    c.txtMask = new MaskEdit(c.picMask);
    forms::place(c.txtMask, Layout::txtMask);
    c.chkMaskPass = checkBox(c.picMask, Layout::chkMaskPass);
    c.chkMaskPass->setChecked(true);
    c.picCopy = new ClickLabel(c.picMask);
    forms::place(c.picCopy, Layout::picCopy);
    c.picCopy->setPixmap(forms::copyPicture());
    c.picCopy->setPressRole(QAccessible::Button);
    c.picClear = new ClickLabel(c.picMask);
    forms::place(c.picClear, Layout::picClear);
    c.picClear->setPixmap(forms::clearPicture());
    c.picClear->setPressRole(QAccessible::Button);

    // Tab order of the controls that take the focus.
    QWidget::setTabOrder(c.chkMaskPass, c.txtMask);
    QWidget::setTabOrder(c.txtMask, c.chkOnTop);
    QWidget::setTabOrder(c.chkOnTop, c.chkSetOver);

    for (int i = 0; i < 10; ++i)
        connect(c.btnBtn[i], &ClickLabel::click, this, [this, i] { btnBtnClick(i); });
    connect(c.btnReset, &ClickLabel::click, this, &frmPad::resetButtonLabels);
    forms::onClick(c.chkOnTop, this, [this] { chkOnTopClick(); });
    forms::onClick(c.chkSetOver, this, [this] { chkSetOverClick(); });
    forms::onClick(c.chkMaskPass, this, [this] { chkMaskPassClick(); });
    connect(c.lblRead, &ClickLabel::click, this, &frmPad::readSugestion);
    connect(c.picCopy, &ClickLabel::click, this, &frmPad::copyToClipboard);
    connect(c.picClear, &ClickLabel::click, this, &frmPad::picClearClick);
    connect(c.mnuCopy, &QAction::triggered, this, &frmPad::copyToClipboard);
    // The field's own copies (its selection) take the same way as the whole field's.
    connect(c.txtMask, &MaskEdit::copyRequested, this, &frmPad::copy);
    connect(c.mnuOption, &QAction::triggered, this, &frmPad::mnuOptionClick);
    connect(c.mnuHelpTopics, &QAction::triggered, this, &frmPad::readSugestion);
    connect(c.mnuAbout, &QAction::triggered, this, &frmPad::mnuAboutClick);
    connect(c.timScanWnd, &forms::Timer::tick, this, &frmPad::timScanWndTimer);
    connect(c.timExec, &forms::Timer::tick, this, &frmPad::timExecTimer);
    // Event-driven backends tell of a new foreground at once; the poll stays for the others.
    QPointer<frmPad> self(this);
    if (platform::TargetWindows* targets = m_desktop.targets()) {
        targets->setForegroundListener([self] {
            if (self && self->isLoaded())
                self->foregroundChanged();
        });
    }

    m_ui = c;
    // The window manager says what it allows a window only once it manages it.
    m_minimiseChecks = 4;
    m_minimiseCheck.setInterval(500);
    connect(&m_minimiseCheck, &QTimer::timeout, this, &frmPad::checkMinimisable, Qt::UniqueConnection);
    m_minimiseCheck.start();
    applyColours();
    m_focusWait.setSingleShot(true);
    m_focusWait.setInterval(FocusWaitMs);
    connect(&m_focusWait, &QTimer::timeout, this, &frmPad::typeQueued, Qt::UniqueConnection);
    m_dueWait.setSingleShot(true);
    connect(&m_dueWait, &QTimer::timeout, this, &frmPad::typeQueued, Qt::UniqueConnection);
    if (!m_clock.isValid())
        m_clock.start();
    if (!m_pressWatch) {
        m_pressWatch = new PressWatch([this] { userPressed(); }, this);
        qApp->installEventFilter(m_pressWatch);
    }
    m_notice.setSingleShot(true);
    m_notice.setInterval(NoticeMs);
    connect(&m_notice, &QTimer::timeout, this, &frmPad::showTarget, Qt::UniqueConnection);

    // The window is native from here on, so that the window system's settings reach it before
    // it is shown.
    w->winId();
    if (!taskVisible())
        m_desktop.hints().setSkipTaskList(w->winId(), true);
    // On every workspace, as on-screen keyboards are: the keypad follows the user.
    m_desktop.hints().setOnAllWorkspaces(w->winId(), true);
    // The keys' labels tell a recording of the screen which digit each click was.
    m_desktop.hints().excludeFromCapture(w->winId());
    m_desktop.claim().publishInstanceWindow(w->winId());
    return w;
}

void frmPad::arrangePanels(const Controls& c)
{
    forms::place(c.picMask, Layout::picMask);
    forms::place(c.picWnd, Layout::picWnd);
    forms::TwipRect pad = Layout::picPad;
    // Without the entry panel (direct mode) the keypad panel takes its place too.
    if (!c.picMask->isVisibleTo(c.client)) {
        pad.top = Layout::picMask.top;
        pad.height = Layout::picPad.top + Layout::picPad.height - pad.top;
    }
    forms::place(c.picPad, pad);
}

void frmPad::applyColours()
{
    const Controls& c = m_ui;
    // The window's own: it has a new palette before its children do.
    const QPalette& palette = c.client->window()->palette();

    QPalette link;
    setReadable(link, QPalette::Link, palette, QPalette::Link, QPalette::Window);
    c.lblRead->setPalette(link);

    const forms::WarningColours markColours = forms::markColours(palette);
    QPalette mark;
    mark.setColor(QPalette::Window, markColours.background);
    mark.setColor(QPalette::WindowText, markColours.text);
    c.picInjected->setPalette(mark);

    colourStrip();
}

void frmPad::colourStrip()
{
    const Controls& c = m_ui;
    const QPalette& palette = c.client->window()->palette();
    // The target's title on the highlight colour, or the notice on a warning colour.
    QPalette strip;
    if (showsNotice()) {
        const forms::WarningColours notice = forms::noticeColours(palette);
        strip.setColor(QPalette::Highlight, notice.background);
        strip.setColor(QPalette::HighlightedText, notice.text);
    } else {
        setReadable(strip, QPalette::HighlightedText, palette, QPalette::HighlightedText, QPalette::Highlight);
    }
    c.lblActiveWindow->setPalette(strip);
}

void frmPad::load()
{
    resetButtonLabels();
    // The outer height at every Load: the client area below the menu bar; the frame around it
    // belongs to the window manager.
    QWidget* w = window();
    const QSize client = Layout::client.pixels().size();
    w->setFixedSize(client.width(), m_ui.menuBar->sizeHint().height() + client.height());
}

void frmPad::unloadEvent()
{
    // The notice's end would touch the strip of a window that is going.
    m_notice.stop();
    clearQueue();
    m_minimiseCheck.stop();
    saveSettings();
}

bool frmPad::eventFilter(QObject* watched, QEvent* event)
{
    // A new palette (the desktop's theme changed) reaches the window first; the colours made from it follow.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    // Out of the task list while on screen; back in it while minimised, so that it can be restored.
    if (event->type() == QEvent::WindowStateChange && !taskVisible()) {
        auto* w = static_cast<QWidget*>(watched);
        m_desktop.hints().setSkipTaskList(w->winId(), !w->isMinimized());
    }
    return Form::eventFilter(watched, event);
}

void frmPad::setSettings(FormHost& host)
{
    namespace settings = store::settings;
    m_state.varApp = &host;
    using settings::read;
    const QString onTop = read(settings::AlwaysOnTop);
    const Controls& c = ui();
    forms::setValue(c.chkOnTop, settings::switchValue(onTop, settings::AlwaysOnTop));
    // Where the desktop tells no client which window is in front, direct mode cannot be switched on.
    const bool direct = m_desktop.typesIntoTargets();
    c.chkSetOver->setEnabled(direct);
    if (direct)
        forms::setValue(c.chkSetOver,
                        settings::switchValue(read(settings::SetOverActiveWnd), settings::SetOverActiveWnd));
    applyLanguage(read(settings::Language));
    c.timExec->setInterval(settings::intervalValue(read(settings::TimExec), settings::TimExec));
    c.timKbStrk->setInterval(settings::intervalValue(read(settings::TimKbStrk), settings::TimKbStrk));
    c.timScanWnd->setInterval(settings::intervalValue(read(settings::TimScanWnd), settings::TimScanWnd));
    m_clipboard.setClearAfter(settings::intervalValue(read(settings::ClipboardClear), settings::ClipboardClear));
}

frmPad::Timings frmPad::timings()
{
    const Controls& c = ui();
    return {c.timExec->interval(), c.timScanWnd->interval(), c.timKbStrk->interval()};
}

void frmPad::applyTimings(const Timings& timings)
{
    const Controls& c = ui();
    c.timExec->setInterval(timings.exec);
    c.timScanWnd->setInterval(timings.scanWnd);
    c.timKbStrk->setInterval(timings.kbStrk);
}

void frmPad::saveSettings()
{
    namespace settings = store::settings;
    const Controls& c = ui();
    // One replacement of the file for all its keys: a process killed meanwhile leaves the old
    // settings or the new ones, never a mix.
    store::ProfileBatch batch;
    auto write = [&](const settings::Key& key, qint64 value) { batch.set(key, settings::decimalText(value)); };
    batch.set(settings::AlwaysOnTop, settings::switchText(m_state.varOnTop));
    // Where direct mode cannot be switched on, the choice stored on another desktop stays.
    if (m_desktop.typesIntoTargets())
        batch.set(settings::SetOverActiveWnd, settings::switchText(m_state.varOver));
    write(settings::TimExec, c.timExec->interval());
    write(settings::TimScanWnd, c.timScanWnd->interval());
    write(settings::TimKbStrk, c.timKbStrk->interval());
    write(settings::ClipboardClear, m_clipboard.clearAfter());
    batch.commit(QString::fromUtf16(settings::FileName));
}

void frmPad::applyLanguage(const QString& language)
{
    const Controls& c = ui();
    store::LanguageFile file(language);
    auto text = [&](PadCaption key) { return file.caption(store::PadCaptionKeys, key); };

    // Right-aligned and sized to its caption: the label grows to the left from its right edge
    // (to the right from its left edge when mirrored).
    const QRect read = Layout::lblRead.pixels();
    c.lblRead->setText(text(PadCaption::lblRead));
    const QSize readSize = c.lblRead->sizeHint();
    forms::place(c.lblRead, QRect(read.right() + 1 - readSize.width(), read.y(), readSize.width(), readSize.height()));

    c.btnReset->setText(text(PadCaption::btnReset));
    c.chkSetOver->setText(text(PadCaption::chkSetOver));
    c.chkOnTop->setText(text(PadCaption::chkOnTop));
    c.chkMaskPass->setText(text(PadCaption::chkMaskPass));
    c.picClear->setToolTip(text(PadCaption::picClear));
    c.picCopy->setToolTip(text(PadCaption::picCopy));
    c.mnuEdit->setTitle(text(PadCaption::mnuEdit));
    c.mnuCopy->setText(text(PadCaption::mnuCopy));
    c.mnuOption->setText(text(PadCaption::mnuOption));
    c.mnuHelp->setTitle(text(PadCaption::mnuHelp));
    c.mnuHelpTopics->setText(text(PadCaption::mnuHelpTopics));
    c.mnuAbout->setText(text(PadCaption::mnuAbout));

    m_injectedNotice = text(PadCaption::picInjected);
    c.picInjected->setToolTip(m_injectedNotice);
    c.picInjected->setAccessibleName(m_injectedNotice);
    for (size_t i = 0; i < NoticeKeys.size(); ++i)
        m_notTyped[i] = text(NoticeKeys[i].id);
    m_notTypedCount = text(PadCaption::msgNotTypedCount);
    m_noWindowList = text(PadCaption::msgNoWindowList);
    showTarget();

    // What assistive technology calls the controls that show no words of their own, or too few.
    c.txtMask->setAccessibleName(text(PadCaption::accTxtMask));
    c.picClear->setAccessibleName(text(PadCaption::accPicClear));
    c.picCopy->setAccessibleName(text(PadCaption::accPicCopy));
    c.btnReset->setAccessibleName(text(PadCaption::accBtnReset));
}

void frmPad::alwaysOnTop(bool isOnTop)
{
    // The registry attaches itself before the settings that call this.
    if (host())
        host()->band().setKeypadOnTop(window(), isOnTop, m_desktop.hints());
    m_state.varOnTop = isOnTop ? store::settings::Switch::On : store::settings::Switch::Off;
}

void frmPad::chkOnTopClick()
{
    alwaysOnTop(forms::value(m_ui.chkOnTop) == store::settings::Switch::On);
}

void frmPad::readSugestion()
{
    if (!m_state.varApp)
        return;
    if (Form* viewer = m_state.varApp->showForm(idFrmRead))
        viewer->show(window());
}

void frmPad::mnuOptionClick()
{
    if (!m_state.varApp)
        return;
    if (auto* options = qobject_cast<frmOptions*>(m_state.varApp->showForm(idFrmOptions)))
        options->setVarClient(this);
}

void frmPad::mnuAboutClick()
{
    if (m_state.varApp)
        m_state.varApp->showForm(idFrmAbout);
}

void frmPad::resetButtonLabels()
{
    const Controls& c = ui();
    QString usedDigits;
    for (ClickLabel* key : c.btnBtn) {
        QString digit;
        do {
            const int d = static_cast<int>(std::floor(static_cast<double>(quil::rnd()) * 10.0));
            digit = QString::number(d);
        } while (usedDigits.contains(digit));
        key->setText(digit);
        usedDigits += digit;
    }
}

void frmPad::btnBtnClick(int index)
{
    const Controls& c = ui();
    const QString shown = c.btnBtn[index]->text();
    if (m_state.varOver == store::settings::Switch::On) {
        queueDigit(static_cast<qint16>(shown.toShort()));
        return;
    }
    c.txtMask->setText(c.txtMask->text() + shown);
}

void frmPad::queueDigit(qint16 digit)
{
    // Every click is a digit of the secret: none replaces another, and each waits its turn.
    const bool idle = queuedDigits() == 0;
    QueuedDigit queued;
    queued.digit = digit;
    // A target whose path was refused gets nothing, and is not brought forward, until the user
    // records it again.
    if (m_targetRefused)
        queued.notice = int(Notice::PathChanged);
    else if (m_targetWindow == 0)
        // A target that was recorded and is not closed went for want of a window in front (the
        // user went to another workspace, say): "no target yet" would read as a fault of ours.
        queued.notice = int(m_targetClosed ? Notice::Gone : m_hadTarget ? Notice::NoWindow : Notice::NoTarget);
    else if (platform::TargetWindows* targets = m_desktop.targets(); !targets || !targets->activate(m_targetWindow))
        queued.notice = int(Notice::Gone);
    else
        queued.target = m_targetWindow;
    if (queued.target) {
        m_activatedAt = m_clock.elapsed();
        ++m_activations;
        // This click brought the target forward again after the keypad took the focus for it: a
        // digit waiting for the focus waits afresh from now.
        m_focusWaits = 0;
    }
    qCDebug(lcDirect) << "click: target" << m_targetWindow << "queued for" << queued.target << "notice"
                      << queued.notice;
    queued.path = m_targetPath;
    queued.terminal = m_targetTerminal;
    queued.due = m_clock.elapsed() + ui().timExec->interval();
    if (queued.target == 0 && idle) {
        // Nothing before it to wait for: the user is told at once.
        queued.digit = 0;
        reportNotTyped(queued.notice);
        return;
    }
    m_queue.push_back(queued);
    queued.digit = 0;
    if (idle)
        ui().timExec->setEnabled(true);
}

void frmPad::timExecTimer()
{
    ui().timExec->setEnabled(false);
    // The head's own wait is over.
    if (queuedDigits() > 0)
        m_queue[m_queueHead].due = 0;
    typeQueued();
}

void frmPad::typeQueued()
{
    m_dueWait.stop();
    while (queuedDigits() > 0) {
        QueuedDigit& head = m_queue[m_queueHead];
        if (head.target == 0) {
            stopQueue(head.notice);
            return;
        }
        if (m_activationsAtLoss >= 0) {
            if (m_activations == m_activationsAtLoss) {
                // No click has brought the target forward since the focus left it.
                if (!waitForFocus())
                    stopQueue(int(Notice::FocusMoved));
                return;
            }
            m_activationsAtLoss = -1;
        }
        // A terminal takes End as bytes of its input (ESC [ F), which a password prompt would keep.
        const QString keys = (head.terminal ? QString() : QStringLiteral("{END}")) + QString::number(head.digit);
        // A desktop that lost its connection has no key delivery any more: nothing can be typed.
        platform::KeyDelivery* keyDelivery = m_desktop.keys();
        const keytyper::Outcome outcome = keyDelivery ? keytyper::typeInto(*keyDelivery, head.target, head.path, keys)
                                                      : keytyper::Outcome::SendFailed;
        qCDebug(lcDirect) << "typing into" << head.target << "outcome" << int(outcome) << "focus waits" << m_focusWaits;
        if (outcome == keytyper::Outcome::NotInFront) {
            // Tried at once after the digit before it: the click's activation may still be on its way.
            const qint64 rest = head.due - m_clock.elapsed();
            if (rest > 0) {
                m_dueWait.start(int(rest));
                return;
            }
            // Nothing was typed yet: the target may still be on its way to the focus.
            if (waitForFocus())
                return;
        }
        if (outcome == keytyper::Outcome::LostFocus) {
            // The focus left between End and the digit. A click on the keypad takes it for a
            // moment, and the same click brings the target forward again: once a click has done
            // so, the digit is typed again whole, End first, since the field may have put its
            // caret elsewhere on the way. Without such a click the user turned elsewhere.
            m_activationsAtLoss = m_activations;
            m_focusWaits = 0;
            continue;
        }
        if (outcome != keytyper::Outcome::Typed) {
            if (outcome == keytyper::Outcome::PathChanged && head.target == m_targetWindow) {
                // Any client may rewrite a window's class: the path shown when the target was
                // recorded is the only one its keys take, now or later.
                m_targetRefused = true;
            }
            stopQueue(int(noticeFor(outcome)));
            return;
        }
        *static_cast<volatile qint16*>(&head.digit) = 0;
        ++m_queueHead;
        m_focusWaits = 0;
    }
    clearQueue();
}

bool frmPad::waitForFocus()
{
    // Looks again a little later, a few times at most; false once they are used up.
    if (m_focusWaits >= FocusWaits)
        return false;
    ++m_focusWaits;
    m_focusWait.start();
    return true;
}

void frmPad::stopQueue(int notice)
{
    // The digit that failed and every one clicked after it: typing them would leave a gap in the secret.
    const int count = queuedDigits();
    clearQueue();
    reportNotTyped(notice, count);
}

void frmPad::clearQueue()
{
    for (QueuedDigit& queued : m_queue)
        *static_cast<volatile qint16*>(&queued.digit) = 0;
    m_queue.clear();
    m_queueHead = 0;
    m_focusWaits = 0;
    m_activationsAtLoss = -1;
    m_focusWait.stop();
    m_dueWait.stop();
    if (m_ui.timExec)
        m_ui.timExec->setEnabled(false);
}

void frmPad::maskPassword(bool isChecked)
{
    ui().txtMask->setMasked(isChecked);
}

void frmPad::chkMaskPassClick()
{
    maskPassword(forms::value(m_ui.chkMaskPass) == store::settings::Switch::On);
}

void frmPad::picClearClick()
{
    const Controls& c = ui();
    c.txtMask->setText(QString());
    c.txtMask->setFocus(Qt::OtherFocusReason);
}

void frmPad::copyToClipboard()
{
    copy(ui().txtMask->text());
}

void frmPad::copy(const QString& text)
{
    // Another program may hold the clipboard open (Windows): the user would paste an older copy.
    if (!m_clipboard.put(text))
        reportNotTyped(int(Notice::NotCopied));
}

void frmPad::setOverActiveWnd(bool isOver)
{
    const Controls& c = ui();
    m_state.varOver = isOver ? store::settings::Switch::On : store::settings::Switch::Off;
    if (!isOver)
        m_targetClosed = false;
    c.picMask->setVisible(!isOver);
    arrangePanels(m_ui);
}

void frmPad::chkSetOverClick()
{
    setOverActiveWnd(forms::value(m_ui.chkSetOver) == store::settings::Switch::On);
}

void frmPad::checkMinimisable()
{
    if (!isLoaded()) {
        m_minimiseCheck.stop();
        return;
    }
    const bool settled
        = window()->isVisible() && !taskVisible() && m_desktop.hints().keepMinimisable(window()->winId());
    if (settled || --m_minimiseChecks <= 0)
        m_minimiseCheck.stop();
}

void frmPad::timScanWndTimer()
{
    const bool settled = scanForeground(false);
    if (!m_notice.isActive())
        showTarget();
    // A desktop that announces every change needs no poll while nothing changes: this one looked
    // once more after the last announcement, and the next one starts the poll again. Without a
    // window list there is nothing to look for.
    platform::TargetWindows* targets = m_desktop.targets();
    if (settled && (!targets || targets->announcesEveryChange())) {
        m_pollPaused = true;
        ui().timScanWnd->setEnabled(false);
    }
}

void frmPad::recordTarget(platform::WindowHandle window)
{
    // The path is decided once per recorded window: the mark shows it, and keys take it or none.
    // The user's turn back to a refused target (from another window or from the keypad) records it
    // anew; the keypad activates no refused target itself, and its own activations before the
    // refusal have settled by then.
    const bool again = window != 0 && window == m_targetWindow && m_targetRefused && m_lastForeground != window
        && m_clock.elapsed() - m_activatedAt > ActivationSettleMs;
    if (window == m_targetWindow && !again)
        return;
    platform::TargetWindows* targets = m_desktop.targets();
    platform::KeyDelivery* keys = m_desktop.keys();
    m_targetWindow = window;
    if (window) {
        m_targetClosed = false;
        m_hadTarget = true;
    }
    m_targetPath = window && keys ? keys->deliveryPath(window) : platform::DeliveryPath::Private;
    m_targetTerminal = window && targets && targets->isTerminal(window);
    m_targetRefused = false;
}

void frmPad::showTarget()
{
    const Controls& c = m_ui;
    if (!c.lblActiveWindow)
        return;
    if (!m_desktop.typesIntoTargets()) {
        c.picInjected->hide();
        c.lblActiveWindow->setText(c.lblActiveWindow->fontMetrics().elidedText(m_noWindowList, Qt::ElideRight,
                                                                               c.lblActiveWindow->width() - 4));
        c.lblActiveWindow->setToolTip(m_noWindowList);
        return;
    }
    if (noticeStays()) {
        // Stays until the user records a target, so that no later click is a surprise.
        reportNotTyped(int(m_targetRefused ? Notice::PathChanged : Notice::Closed));
        m_notice.stop();
        colourStrip();
        return;
    }
    const bool injected = m_targetWindow != 0 && m_targetPath == platform::DeliveryPath::Injected;
    c.picInjected->setVisible(injected);
    colourStrip();
    // The beginning of a title names its window: a long one loses its end.
    c.lblActiveWindow->setContentsMargins(0, 0, injected ? c.picInjected->width() : 0, 0);
    const int room = c.lblActiveWindow->contentsRect().width() - 4;
    c.lblActiveWindow->setText(c.lblActiveWindow->fontMetrics().elidedText(m_state.varActiveWnd, Qt::ElideRight, room));
    c.lblActiveWindow->setToolTip(m_state.varActiveWnd);
}

void frmPad::reportNotTyped(int notice, int count)
{
    const Controls& c = ui();
    c.lblActiveWindow->setContentsMargins(0, 0, 0, 0);
    c.picInjected->hide();
    const QString& reason = m_notTyped[size_t(notice)];
    // Several digits: how many, with the reason in the tip. A language file without the caption
    // shows its fallback as it is.
    const QString text = count <= 1                     ? reason
        : m_notTypedCount.contains(QLatin1String("%1")) ? m_notTypedCount.arg(count)
                                                        : m_notTypedCount;
    c.lblActiveWindow->setText(
        c.lblActiveWindow->fontMetrics().elidedText(text, Qt::ElideRight, c.lblActiveWindow->width() - 4));
    c.lblActiveWindow->setToolTip(count <= 1 ? reason : text + QLatin1Char('\n') + reason);
    m_notice.start();
    colourStrip();
}

bool frmPad::scanForeground(bool titledOnly)
{
    platform::TargetWindows* targets = m_desktop.targets();
    if (!targets)
        return true;
    const platform::WindowHandle front = targets->foregroundWindow();
    const QString title = targets->windowText(front, platform::TitleCapacity);
    // While the focus passes from one window to another, managers name no window, or a frame, for
    // a moment: an announced change is news only with a titled window. A poll may fall on such a
    // moment too (a click on the keypad, the keypad's activation of the target), and the click
    // after it would find no target: no titled window empties the target only at a second poll.
    qCDebug(lcDirect) << (titledOnly ? "announced" : "poll") << front << "titled" << !title.isEmpty() << "target"
                      << m_targetWindow;
    noteClosedTarget(*targets, front);
    if (titledOnly && title.isEmpty())
        return false;
    const bool untitledBefore = std::exchange(m_untitledPolled, title.isEmpty());
    if (title.isEmpty() && !untitledBefore)
        return false;
    m_state.varHwnd = front;
    m_state.varTitle = title;
    m_state.varTitleLen = static_cast<qint32>(title.size());
    // The keypad is never its own target, nor is any other window of ours (the help viewer, the
    // dialogs), whatever its title.
    if (m_state.varTitle == window()->windowTitle() || (m_state.varHwnd && targets->isOwnWindow(m_state.varHwnd))) {
        m_lastForeground = m_state.varHwnd;
        m_ownFrontAt = m_clock.elapsed();
        m_ownInFront = true;
        // The user turned to us: the next window is the user's choice.
        if (m_pressedSinceClose)
            m_closedInFront = false;
        return true;
    }
    m_ownInFront = false;
    if (!title.isEmpty() && !chosenByUser(front)) {
        m_lastForeground = front;
        return true;
    }
    m_state.varActiveWnd = m_state.varTitle;
    recordTarget(m_state.varTitle.isEmpty() ? 0 : m_state.varHwnd);
    m_lastForeground = m_state.varHwnd;
    return true;
}

void frmPad::noteClosedTarget(platform::TargetWindows& targets, platform::WindowHandle front)
{
    // Looked at before anything else of the scan: a moment with no titled window in front may
    // empty the target below, and the close would go unseen. Only in direct mode: in buffer mode
    // the strip merely shows the window in front.
    if (m_state.varOver != store::settings::Switch::On || m_targetWindow == 0 || front == m_targetWindow
        || !targets.windowText(m_targetWindow, platform::TitleCapacity).isEmpty())
        return;
    // In front as the scans saw it, or brought forward by a click after they last saw the keypad
    // there (on a busy machine the close can come before the news of that activation).
    m_closedInFront = m_lastForeground == m_targetWindow || m_activatedAt >= m_ownFrontAt;
    m_pressedSinceClose = false;
    qCDebug(lcDirect) << "target" << m_targetWindow << "closed; it was in front" << m_closedInFront;
    m_managerPick = 0;
    // The press that closed it (its close button, say) is no choice of the next window.
    const std::optional<platform::TargetWindows::Press> press = targets.lastPress();
    m_pressesAtClose = press ? press->count : 0;
    recordTarget(0);
    m_targetClosed = true;
    m_state.varActiveWnd.clear();
}

void frmPad::userPressed()
{
    if (!m_targetClosed)
        return;
    m_pressedSinceClose = true;
    // The news of the keypad in front may have come before the press.
    if (m_ownInFront)
        m_closedInFront = false;
}

bool frmPad::chosenByUser(platform::WindowHandle front)
{
    // The manager hands the focus of a closed window to another by itself, at once, and programs
    // bring windows of their own forward: such a window gets no digit until the user turns to it.
    if (!m_targetClosed)
        return true;
    // Where the desktop tells where the user pressed, a window is chosen by a press into it since
    // the close, and by nothing else: not by a turn through the keypad, not by a program.
    if (platform::TargetWindows* targets = m_desktop.targets()) {
        if (const std::optional<platform::TargetWindows::Press> press = targets->lastPress())
            return press->count > m_pressesAtClose && press->window == front;
    }
    // Elsewhere the first window after a close in front is the manager's; one that comes after it,
    // or after the user turned to the keypad, the user's.
    if (!m_closedInFront)
        return true;
    if (m_managerPick == 0)
        m_managerPick = front;
    return front != m_managerPick;
}

void frmPad::foregroundChanged()
{
    scanForeground(true);
    // One poll after the change, for what an announcement cannot settle (a moment without a
    // titled window in front, a turn back to a refused target within an activation's settling).
    if (std::exchange(m_pollPaused, false))
        ui().timScanWnd->setEnabled(true);
    if (!m_notice.isActive())
        showTarget();
}
