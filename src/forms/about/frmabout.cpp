#include "forms/about/frmabout.h"

#include "forms/controls/band.h"
#include "forms/controls/clicklabel.h"
#include "forms/controls/dialog.h"
#include "forms/controls/direction.h"
#include "forms/controls/events.h"
#include "forms/controls/frame.h"
#include "forms/controls/twips.h"
#include "platform/desktop.h"
#include "store/language.h"
#include "store/settings.h"

#include <QFrame>
#include <QMessageBox>
#include <QPushButton>

namespace {

using Layout = frmAbout::Layout;

// Plain, left-aligned text that wraps within the label. The label takes the mouse, so that a
// double click on it does not reach the frame below.
forms::ClickLabel* label(QWidget* parent, const forms::TwipRect& geometry, const QString& text)
{
    auto* l = new forms::ClickLabel(parent);
    forms::place(l, geometry);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setText(text);
    return l;
}

// A horizontal rule; its row of the layout is one pixel high.
QFrame* rule(QWidget* parent, const forms::TwipRect& geometry)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line->setLineWidth(1);
    forms::place(line, geometry);
    line->setForegroundRole(QPalette::WindowText);
    return line;
}

} // namespace

QString frmAbout::remark()
{
    return QStringLiteral("Your digits are yours: keep them that way.");
}

const frmAbout::Controls& frmAbout::ui()
{
    window();
    return m_ui;
}

QWidget* frmAbout::build()
{
    Controls c;
    auto* w = new forms::Dialog(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowCloseButtonHint);
    c.window = w;
    w->setWindowTitle(QStringLiteral("About"));
    forms::setFormFont(w);
    forms::setFormDirection(w);
    w->setFixedSize(Layout::window.pixels().size());

    c.Frame1 = new forms::Frame(w);
    forms::place(c.Frame1, Layout::Frame1);
    c.Frame1->setTitle(QStringLiteral("Quil Versión 1.0"));
    c.Label2 = label(c.Frame1, Layout::Label2,
                     QStringLiteral("Quil is a anti-keylogger program, but this not is definitive solution for privacy "
                                    "violation."));
    c.Label1 = label(c.Frame1, Layout::Label1, QStringLiteral(" "));
    c.Line1 = rule(c.Frame1, Layout::Line1);
    c.Label6 = label(c.Frame1, Layout::Label6, QStringLiteral("Quil es un programa anti-keylogger."));
    c.Label5 = label(c.Frame1, Layout::Label5, QString());
    c.Line2 = rule(c.Frame1, Layout::Line2);
    c.Label3 = label(c.Frame1, Layout::Label3, QStringLiteral("Made by the Quil developers."));
    c.Label4 = label(c.Frame1, Layout::Label4, QStringLiteral("https://quil.example.org"));

    c.btnCerrar = new QPushButton(QStringLiteral("Close"), w);
    forms::place(c.btnCerrar, Layout::btnCerrar);
    c.btnCerrar->setFocus(Qt::OtherFocusReason);
    w->enterPressesFocusedButton();

    forms::onClick(c.btnCerrar, this, [this] { unload(); });
    connect(c.Frame1, &forms::Frame::dblClick, this, &frmAbout::Frame1DblClick);

    m_ui = c;

    w->winId();
    desktop().hints().setSkipTaskList(w->winId(), true);
    return w;
}

void frmAbout::setSettings(FormHost&)
{
    applyLanguage(store::settings::read(store::settings::Language));
}

void frmAbout::applyLanguage(const QString& language)
{
    store::LanguageFile file(language);
    ui().window->setWindowTitle(file.caption(store::AboutCaptionKeys, store::AboutCaption::Me));
}

void frmAbout::Frame1DblClick()
{
    // No title of its own: it carries the application's title.
    QMessageBox box(QMessageBox::NoIcon, host() ? host()->applicationTitle() : QString(), remark(), QMessageBox::Ok,
                    m_ui.window);
    joinKeypadBand(&box);
    box.exec();
}
