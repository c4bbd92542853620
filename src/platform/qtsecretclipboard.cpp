#include "platform/qtsecretclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

QtSecretClipboard::QtSecretClipboard()
    : QtSecretClipboard(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"))
{
}

QtSecretClipboard::QtSecretClipboard(QString markFormat, QByteArray markValue)
    : m_markFormat(std::move(markFormat))
    , m_markValue(std::move(markValue))
{
}

QtSecretClipboard::~QtSecretClipboard()
{
    QObject::disconnect(m_activation);
}

bool QtSecretClipboard::putSecretText(const QString& text)
{
    QObject::disconnect(m_activation);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(m_markFormat, m_markValue);
    clipboard->setMimeData(data);
    m_copy = data;
    // The toolkit reports no failure; a copy that did not take shows as not held at the next question.
    return true;
}

bool QtSecretClipboard::holdsSecretText()
{
    if (!m_copy || !qApp)
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // mimeData() asks the window system who owns the clipboard now, so a change that we have not
    // been told of yet still counts.
    return clipboard->ownsClipboard() && clipboard->mimeData() == m_copy;
}

bool QtSecretClipboard::clearSecretText()
{
    const bool held = holdsSecretText();
    if (!held) {
        m_copy = nullptr;
        return false;
    }
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        // GNOME's compositor would ignore the change and, once our copy went, put back the copy of
        // the text that it keeps of every copy. Ours stays on the clipboard without its text
        // (what it hands out is read at each request) until the user turns back to us.
        // Both types: with text/plain emptied alone (setText), a paste still got the digits
        // through the other type that the toolkit offers.
        for (const QString& format : {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")})
            m_copy->setData(format, QByteArray());
        finishWhenActive();
        return true;
    }
    emptyClipboard();
    m_copy = nullptr;
    return true;
}

void QtSecretClipboard::emptyClipboard()
{
    // GNOME's compositor keeps a copy of the text that a program puts on the clipboard and puts it
    // back when that program lets the clipboard go. The mark alone, without text, comes first:
    // the compositor keeps nothing of it, so the clipboard then goes truly empty.
    auto* nothing = new QMimeData;
    nothing->setData(m_markFormat, m_markValue);
    QGuiApplication::clipboard()->setMimeData(nothing);
    QGuiApplication::clipboard()->clear();
}

void QtSecretClipboard::finishWhenActive()
{
    if (m_activation)
        return;
    m_activation
        = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [this](Qt::ApplicationState state) {
              if (state != Qt::ApplicationActive)
                  return;
              QObject::disconnect(m_activation);
              // Another program may have taken the clipboard meanwhile.
              if (holdsSecretText())
                  emptyClipboard();
              m_copy = nullptr;
          });
}

} // namespace platform
