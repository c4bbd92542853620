#include "keypadview.h"

#include "forms/controls/clicklabel.h"
#include "forms/controls/colours.h"
#include "forms/controls/twips.h"
#include "forms/pad/frmpad.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace testsupport {

namespace {
using Layout = frmPad::Layout;

constexpr int ClientHeight = Layout::client.pixels().height(); // below the menu bar
constexpr int PadTop = Layout::picPad.pixels().top(); // below the entry panel

// The square of a check box, at the box's left end.
QRect boxSquare(const forms::TwipRect& box)
{
    return forms::twipRect(box.left, box.top, box.height, box.height);
}

QImage gray(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// A key as the keypad draws it, showing `digit`.
QImage drawnKey(const QString& digit, QSize size)
{
    forms::ClickLabel key(nullptr);
    QFont font = key.font();
    font.setPointSizeF(forms::FormFontPoints);
    key.setFont(font);
    key.resize(size);
    key.setAlignment(Qt::AlignCenter);
    key.setAutoFillBackground(true);
    key.setForegroundRole(QPalette::Text);
    key.setKeyLook(true);
    key.setText(digit);
    return gray(key.grab().toImage());
}

qint64 distance(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return LLONG_MAX;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(pa[x]) - int(pb[x]));
    }
    return sum;
}
} // namespace

KeypadView::KeypadView(const QRect& client, bool directMode)
    : m_client(client)
    , m_menuHeight(client.height() - ClientHeight)
    , m_direct(directMode)
{
}

QRect KeypadView::keyRect(int index) const
{
    const QRect r = (index < 0 ? Layout::btnReset : Layout::btnBtn(index)).pixels();
    return r.translated(0, m_menuHeight + (m_direct ? 0 : PadTop));
}

QPoint KeypadView::keyCentre(int index) const
{
    return m_client.topLeft() + keyRect(index).center();
}

QPoint KeypadView::onTopBoxCentre() const
{
    return m_client.topLeft() + QPoint(0, m_menuHeight) + Layout::picWnd.pixels().topLeft()
        + boxSquare(Layout::chkOnTop).center();
}

QPoint KeypadView::directBoxCentre() const
{
    return m_client.topLeft() + QPoint(0, m_menuHeight) + Layout::picWnd.pixels().topLeft()
        + boxSquare(Layout::chkSetOver).center();
}

QPoint KeypadView::entryPanelPoint(const QRect& control) const
{
    return m_client.topLeft() + QPoint(0, m_menuHeight) + Layout::picMask.pixels().topLeft() + control.center();
}

QPoint KeypadView::copyCentre() const
{
    return entryPanelPoint(Layout::picCopy.pixels());
}

QPoint KeypadView::clearCentre() const
{
    return entryPanelPoint(Layout::picClear.pixels());
}

QPoint KeypadView::fieldCentre() const
{
    return entryPanelPoint(Layout::txtMask.pixels());
}

QPoint KeypadView::maskBoxCentre() const
{
    return entryPanelPoint(boxSquare(Layout::chkMaskPass));
}

QRect KeypadView::stripRect() const
{
    return Layout::lblActiveWindow.pixels().translated(0, m_menuHeight + (m_direct ? 0 : PadTop));
}

int KeypadView::stripPixelsOf(const QColor& colour) const
{
    return stripPixelsOf(colour, QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(m_client));
}

int KeypadView::stripPixelsOf(const QColor& colour, const QImage& client) const
{
    const QImage image = client.copy(stripRect());
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    }
    return count;
}

int KeypadView::stripShows(const QImage& client, const QStringList& texts, bool marked) const
{
    // Ink: the pixels that differ from the strip's colour, the one of its top left corner. The
    // outline of the text is compared, so that the theme's colours do not matter.
    auto ink = [](const QImage& image, int right) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const QColor background = rgb.pixelColor(0, 0);
        QImage out(rgb.size(), QImage::Format_Grayscale8);
        out.fill(0);
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < right; ++x) {
                const QColor c = rgb.pixelColor(x, y);
                const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue());
                out.setPixel(x, y, d > 120 ? 255 : 0);
            }
        }
        return out;
    };
    const QRect strip = stripRect();
    const int right = strip.width() - (marked ? strip.height() : 0);
    const QImage shown = ink(client.copy(strip), right);
    std::vector<qint64> distances;
    for (const QString& text : texts) {
        forms::ClickLabel label(nullptr);
        QFont font = label.font();
        font.setPointSizeF(forms::FormFontPoints);
        label.setFont(font);
        label.resize(strip.size());
        label.setAlignment(Qt::AlignCenter);
        label.setAutoFillBackground(true);
        label.setBackgroundRole(QPalette::Highlight);
        label.setForegroundRole(QPalette::HighlightedText);
        label.setContentsMargins(0, 0, marked ? strip.height() : 0, 0);
        label.setText(label.fontMetrics().elidedText(text, Qt::ElideRight, label.contentsRect().width() - 4));
        distances.push_back(distance(ink(label.grab().toImage(), right), shown));
    }
    int best = -1;
    for (int i = 0; i < int(distances.size()); ++i) {
        if (best < 0 || distances[i] < distances[best])
            best = i;
    }
    for (int i = 0; i < int(distances.size()); ++i) {
        // A clear winner only: any other text leaves far more pixels out of place.
        if (i != best && distances[best] * 3 >= distances[i])
            return -1;
    }
    return best;
}

std::array<QString, 10> KeypadView::readDigits() const
{
    return readDigits(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(m_client));
}

std::array<QString, 10> KeypadView::waitForDigits(int timeoutMs) const
{
    std::array<QString, 10> shown;
    waitUntil(
        [&] {
            shown = readDigits();
            QString all;
            for (const QString& d : shown)
                all += d;
            std::sort(all.begin(), all.end());
            return all == QLatin1String("0123456789");
        },
        timeoutMs);
    return shown;
}

std::array<QString, 10> KeypadView::readDigits(const QImage& client) const
{
    const QImage screen = gray(client);
    const QSize keySize = keyRect(0).size();
    std::array<QImage, 10> references;
    for (int d = 0; d < 10; ++d)
        references[d] = drawnKey(QString::number(d), keySize);
    // The menu bar's height is what the client area has above the form; a window manager that
    // rounds the client area one pixel short moves the keys by that pixel.
    std::array<QString, 10> digits;
    for (int shift : {0, 1, -1}) {
        digits = readDigitsAt(screen, references, shift);
        if (std::none_of(digits.begin(), digits.end(), [](const QString& d) { return d == QLatin1String("?"); }))
            break;
    }
    return digits;
}

std::array<QString, 10> KeypadView::readDigitsAt(const QImage& screen, const std::array<QImage, 10>& references,
                                                 int shift) const
{
    std::array<QString, 10> digits;
    for (int k = 0; k < 10; ++k) {
        const QImage key = screen.copy(keyRect(k).translated(0, shift));
        qint64 best = LLONG_MAX;
        qint64 second = LLONG_MAX;
        int bestDigit = -1;
        for (int d = 0; d < 10; ++d) {
            const qint64 dist = distance(key, references[d]);
            if (dist < best) {
                second = best;
                best = dist;
                bestDigit = d;
            } else if (dist < second) {
                second = dist;
            }
        }
        // A clear winner only: the right digit matches far better than any other.
        digits[k] = bestDigit >= 0 && best * 3 < second ? QString::number(bestDigit) : QStringLiteral("?");
    }
    return digits;
}

QColor KeypadView::noticeColour()
{
    return forms::noticeColours(QApplication::palette()).background;
}

} // namespace testsupport
