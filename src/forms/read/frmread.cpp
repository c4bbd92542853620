#include "forms/read/frmread.h"

#include "forms/controls/dialog.h"
#include "forms/controls/events.h"
#include "forms/controls/pictures.h"
#include "forms/controls/twips.h"
#include "store/appfolder.h"
#include "store/language.h"
#include "platform/files.h"
#include "store/settings.h"

#include <QBuffer>
#include <QEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using forms::px;
using Layout = frmRead::Layout;

// Far beyond any help picture: a larger file is not read at all.
constexpr qint64 MaxPageSize = 16 * 1024 * 1024;

// The page pictures carry no extension: the format comes from the content. Only a regular file is
// read, so that a pipe or a device put in a page's place cannot hang the viewer. Any failure gives
// an empty picture.
QPixmap loadPage(qint16 n)
{
    const std::optional<QByteArray> bytes = platform::files::readFile(
        store::resolvePath(QStringLiteral("\\docs\\") + QString::number(n)), nullptr, MaxPageSize);
    if (!bytes || bytes->isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace

int frmRead::CentreOffset(double clientSize, double pictureSize, bool* ok)
{
    // nearbyint in the default rounding mode takes an exact half to the even neighbour; the
    // integer division that follows truncates toward zero.
    const double difference = std::nearbyint(clientSize - pictureSize);
    const bool fits = std::isfinite(difference) && std::abs(difference) <= std::numeric_limits<int>::max();
    if (ok)
        *ok = fits;
    if (!fits)
        return 0;
    return static_cast<int>(difference) / 2;
}

QRect frmRead::openGeometry(const QRect& available)
{
    // The frame is not known before the window manager has the window: the opening place's own
    // margins (its left, and its top for the title bar) are kept free on every side.
    const Layout::Rect& layout = Layout::window;
    QRect open = layout.pixels().translated(available.topLeft());
    open.setWidth(std::max(1, std::min(open.width(), available.width() - 2 * px(layout.left))));
    open.setHeight(std::max(1, std::min(open.height(), available.height() - px(layout.top) - px(layout.left))));
    return open;
}

const frmRead::Controls& frmRead::ui()
{
    window();
    return m_ui;
}

QWidget* frmRead::build()
{
    Controls c;
    // Of the dialog kind, so that the window manager keeps it above its owner, the keypad, which is
    // usually kept above all other windows; it is still resizable and keeps its minimize and
    // maximize buttons.
    auto* w = new forms::Dialog(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    c.window = w;
    w->setWindowTitle(QStringLiteral("Help"));
    forms::setFormFont(w);
    w->setWindowIcon(forms::programIcon());
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    w->setGeometry(openGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16)));

    // The page above the bar, scrolled where the window is smaller than the page. The pages are
    // pictures of the program in English, read from left to right whatever the language.
    c.picPage = new QScrollArea(w);
    c.picPage->setLayoutDirection(Qt::LeftToRight);
    c.picPage->setFrameShape(QFrame::NoFrame);
    c.picPage->setWidgetResizable(true);
    c.picPage->setBackgroundRole(QPalette::Window);
    c.picSheet = new QWidget;
    c.picPage->setWidget(c.picSheet);
    c.picSheet->installEventFilter(this);
    c.imgVwr = new QLabel(c.picSheet);
    c.imgVwr->setGeometry(Layout::imgVwr.pixels());
    c.imgVwr->setScaledContents(false);
    c.imgVwr->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.picSheet->setMinimumSize(c.imgVwr->size());

    c.picNaveg = new QWidget(w);
    c.picNaveg->setGeometry(Layout::picNaveg.pixels());
    c.picNaveg->setBackgroundRole(QPalette::Button);
    c.picNaveg->setAutoFillBackground(true);
    c.btnLast = new QPushButton(QStringLiteral("<<"), c.picNaveg);
    c.btnLast->setGeometry(Layout::btnLast.pixels());
    c.btnNext = new QPushButton(QStringLiteral(">>"), c.picNaveg);
    c.btnNext->setGeometry(Layout::btnNext.pixels());
    c.lblPictures = new QLabel(c.picNaveg);
    c.lblPictures->setTextFormat(Qt::PlainText);
    c.lblPictures->setWordWrap(true);
    c.lblPictures->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    c.lblPictures->hide();
    w->setDefaultButton(c.btnNext);
    w->enterPressesFocusedButton();

    QWidget::setTabOrder(c.btnNext, c.btnLast);
    c.btnNext->setFocus(Qt::OtherFocusReason);

    forms::onClick(c.btnNext, this, [this] { btnNextClick(); });
    forms::onClick(c.btnLast, this, [this] { btnLastClick(); });

    m_ui = c;
    return w;
}

void frmRead::load()
{
    m_page = 1;
    showPage(m_page);
}

void frmRead::setSettings(FormHost&)
{
    const QString language = store::settings::read(store::settings::Language);
    const Controls& c = ui();
    const bool english = store::isEnglish(language);
    if (!english) {
        store::LanguageFile file(language);
        c.lblPictures->setText(file.caption(store::ReadCaptionKeys, store::ReadCaption::lblPictures));
        c.lblPictures->setLayoutDirection(file.direction());
    }
    c.lblPictures->setVisible(!english);
}

void frmRead::showPage(qint16 n)
{
    const Controls& c = ui();
    const QPixmap picture = loadPage(n);
    c.imgVwr->setPixmap(picture);
    // The picture keeps its place; a page that cannot be read leaves the area empty at its size.
    if (!picture.isNull()) {
        c.imgVwr->resize(picture.deviceIndependentSize().toSize());
        c.picSheet->setMinimumSize(c.imgVwr->size());
    }
}

void frmRead::btnNextClick()
{
    ++m_page;
    if (m_page > PageCount)
        m_page = 1;
    showPage(m_page);
}

void frmRead::btnLastClick()
{
    --m_page;
    if (m_page == 0)
        m_page = PageCount;
    showPage(m_page);
}

void frmRead::formResize()
{
    const Controls& c = m_ui;
    const QSize client = c.window->size();
    // The bar is docked to the bottom edge across the whole width; the page takes the rest, so that
    // the bar never covers a part of the page that cannot be scrolled to.
    const int bar = px(Layout::picNaveg.height);
    c.picNaveg->setGeometry(0, client.height() - bar, client.width(), bar);
    c.picPage->setGeometry(0, 0, client.width(), std::max(0, client.height() - bar));
    const int margin = px(Layout::lblPicturesMargin);
    const int noteLeft = c.btnNext->geometry().right() + margin;
    c.lblPictures->setGeometry(noteLeft, 0, std::max(0, client.width() - noteLeft - margin), bar);
}

void frmRead::centrePage()
{
    // Centred in the page area when the page is the smaller; from the area's corner, scrolled,
    // when it is the larger. The two coordinates are independent: one that cannot be computed
    // leaves the other to be set.
    const Controls& c = m_ui;
    const QSize area = c.picSheet->size();
    bool ok = false;
    const int left = CentreOffset(forms::twips(area.width()), forms::twips(c.imgVwr->width()), &ok);
    if (ok)
        c.imgVwr->move(std::max(0, px(left)), c.imgVwr->y());
    const int top = CentreOffset(forms::twips(area.height()), forms::twips(c.imgVwr->height()), &ok);
    if (ok)
        c.imgVwr->move(c.imgVwr->x(), std::max(0, px(top)));
}

bool frmRead::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && isLoaded()) {
        if (watched == m_ui.window)
            formResize();
        else if (watched == m_ui.picSheet)
            centrePage();
    }
    return Form::eventFilter(watched, event);
}
