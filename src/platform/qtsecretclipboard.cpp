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

bool QtSecretClipboard::putSecretText(const QString& text)
{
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
    if (held) {
        // GNOME's compositor keeps a copy of the text that a program puts on the clipboard and puts
        // it back when that program lets the clipboard go. The mark alone, without text, comes
        // first: the compositor keeps nothing of it, so the clipboard then goes truly empty.
        auto* nothing = new QMimeData;
        nothing->setData(m_markFormat, m_markValue);
        QGuiApplication::clipboard()->setMimeData(nothing);
        QGuiApplication::clipboard()->clear();
    }
    m_copy = nullptr;
    return held;
}

} // namespace platform
