#include "forms/read/frmread.h"

#include "forms/controls/dialog.h"
#include "forms/controls/events.h"
#include "forms/controls/pictures.h"
#include "forms/controls/twips.h"
#include "store/appfolder.h"
#include "store/profilefile.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

using forms::px;
using forms::twipRect;

constexpr int ClientWidth = 11325;
constexpr int ClientHeight = 7740;
// Where the client area's top-left corner opens on the screen.
constexpr int OpenLeft = 210;
constexpr int OpenTop = 600;
constexpr int NavegHeight = 540;

// Far beyond any help picture: a larger file is not read at all.
constexpr qint64 MaxPageSize = 16 * 1024 * 1024;

// The page pictures carry no extension: the format comes from the content. Only a regular file is
// read, so that a pipe or a device put in a page's place cannot hang the viewer. Any failure gives
// an empty picture.
QPixmap loadPage(qint16 n)
{
    const std::optional<QByteArray> bytes = store::profile::readFile(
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
    w->setGeometry(twipRect(OpenLeft, OpenTop, ClientWidth, ClientHeight));

    // The picture first, so that the bar lies above it.
    c.imgVwr = new QLabel(w);
    c.imgVwr->setGeometry(twipRect(75, 75, 9600, 7200));
    c.imgVwr->setScaledContents(false);
    c.imgVwr->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    c.picNaveg = new QWidget(w);
    c.picNaveg->setGeometry(twipRect(0, ClientHeight - NavegHeight, ClientWidth, NavegHeight));
    c.picNaveg->setBackgroundRole(QPalette::Button);
    c.picNaveg->setAutoFillBackground(true);
    c.btnLast = new QPushButton(QStringLiteral("<<"), c.picNaveg);
    c.btnLast->setGeometry(twipRect(75, 75, 1215, 390));
    c.btnNext = new QPushButton(QStringLiteral(">>"), c.picNaveg);
    c.btnNext->setGeometry(twipRect(1350, 75, 1215, 390));
    w->setDefaultButton(c.btnNext);
    w->enterPressesFocusedButton();

    QWidget::setTabOrder(c.btnNext, c.btnLast);
    c.btnNext->setFocus(Qt::OtherFocusReason);

    forms::onClick(c.btnNext, this, [this] { btnNextClick(); });
    forms::onClick(c.btnLast, this, [this] { btnLastClick(); });

    m_ui = c;
    return w;
}

void frmRead::Load()
{
    varPage = 1;
    ShowPage(varPage);
}

void frmRead::SetSettings(appQuilClass&) { }

void frmRead::ShowPage(qint16 n)
{
    const Controls& c = ui();
    const QPixmap picture = loadPage(n);
    c.imgVwr->setPixmap(picture);
    // The picture keeps its place; a page that cannot be read leaves the area empty at its size.
    if (!picture.isNull())
        c.imgVwr->resize(picture.deviceIndependentSize().toSize());
}

void frmRead::btnNextClick()
{
    ++varPage;
    if (varPage > PageCount)
        varPage = 1;
    ShowPage(varPage);
}

void frmRead::btnLastClick()
{
    --varPage;
    if (varPage == 0)
        varPage = PageCount;
    ShowPage(varPage);
}

void frmRead::FormResize()
{
    const Controls& c = m_ui;
    const QSize client = c.window->size();
    // The bar is docked to the bottom edge across the whole width.
    c.picNaveg->setGeometry(0, client.height() - px(NavegHeight), client.width(), px(NavegHeight));

    // Centred in the whole client area, the strip under the bar included. The two coordinates are
    // independent: one that cannot be computed leaves the other to be set.
    bool ok = false;
    const int left = CentreOffset(forms::twips(client.width()), forms::twips(c.imgVwr->width()), &ok);
    if (ok)
        c.imgVwr->move(px(left), c.imgVwr->y());
    const int top = CentreOffset(forms::twips(client.height()), forms::twips(c.imgVwr->height()), &ok);
    if (ok)
        c.imgVwr->move(c.imgVwr->x(), px(top));
}

bool frmRead::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_ui.window && isLoaded())
        FormResize();
    return Form::eventFilter(watched, event);
}
