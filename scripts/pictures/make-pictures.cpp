// Paints the program's own pictures: the program icon (32 and 16 pixels) and the entry panel's
// copy and clear pictures (16 pixels). Run: make-pictures <output folder>.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>

namespace {

void asterisk(QPainter& p, QPointF centre, double radius, double width)
{
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 3; ++i) {
        const double a = M_PI / 2 + i * M_PI / 3;
        const QPointF d(radius * std::cos(a), radius * std::sin(a));
        p.drawLine(centre - d, centre + d);
    }
}

// A small window: dark frame, grey title bar, white field with two asterisks.
QImage programIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    const double s = size / 32.0;
    const QRectF frame(1 * s, 3 * s, 30 * s, 26 * s);
    p.fillRect(frame, QColor(64, 64, 64));
    const QRectF inner = frame.adjusted(1 * s, 1 * s, -1 * s, -1 * s);
    p.fillRect(QRectF(inner.left(), inner.top(), inner.width(), 6 * s), QColor(160, 160, 160));
    p.fillRect(QRectF(inner.right() - 5 * s, inner.top() + 1 * s, 4 * s, 4 * s), QColor(96, 96, 96));
    const QRectF body(inner.left(), inner.top() + 6 * s, inner.width(), inner.height() - 6 * s);
    p.fillRect(body, QColor(212, 208, 200));
    const QRectF field = body.adjusted(3 * s, 5 * s, -3 * s, -5 * s);
    p.fillRect(field, Qt::white);
    p.setPen(QPen(QColor(64, 64, 64), std::max(1.0, s)));
    p.drawRect(field);
    const double r = size > 16 ? 4.0 * s : 2.5;
    const double w = size > 16 ? 2.0 * s : 1.0;
    asterisk(p, QPointF(field.center().x() - field.width() / 4, field.center().y()), r, w);
    asterisk(p, QPointF(field.center().x() + field.width() / 4, field.center().y()), r, w);
    return image;
}

// Two overlapping sheets.
QImage copyPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    auto sheet = [&](int x, int y) {
        p.fillRect(x, y, 8, 10, Qt::white);
        p.setPen(QColor(48, 48, 48));
        p.drawRect(x, y, 8, 10);
        p.setPen(QColor(120, 120, 160));
        for (int line = y + 3; line < y + 10; line += 2)
            p.drawLine(x + 2, line, x + 6, line);
    };
    sheet(1, 1);
    sheet(6, 5);
    return image;
}

// A light cross on a dark key.
QImage clearPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath key;
    key.addRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.fillPath(key, QColor(70, 70, 80));
    p.setPen(QPen(QColor(240, 240, 240), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-pictures <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const bool ok = programIcon(32).save(out + QStringLiteral("quil-32.png")) && programIcon(16).save(out + QStringLiteral("quil-16.png"))
                    && copyPicture().save(out + QStringLiteral("copy.png"))
                    && clearPicture().save(out + QStringLiteral("clear.png"));
    return ok ? 0 : 1;
}
