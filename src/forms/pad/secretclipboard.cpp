#include "forms/pad/secretclipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

SecretClipboard::SecretClipboard(QObject* parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &SecretClipboard::takeBack);
    // Before the toolkit goes: on X11 it hands a clipboard that it still owns at exit to a
    // clipboard manager, which keeps it after we are gone.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SecretClipboard::takeBack);
}

SecretClipboard::~SecretClipboard()
{
    takeBack();
}

void SecretClipboard::setClearAfter(int seconds)
{
    m_seconds = seconds;
}

void SecretClipboard::put(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard managers that honour this hint keep the secret out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    // The toolkit deletes the data once another program takes the clipboard: the pointer then
    // turns null, and a copy of ours can no longer be mistaken for another.
    m_copy = data;
    if (m_seconds > 0)
        m_delay.start(m_seconds * 1000);
    else
        m_delay.stop();
}

bool SecretClipboard::holdsCopy() const
{
    if (!m_copy || !qApp)
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // mimeData() asks the window system who owns the clipboard now, so a change that we have not
    // been told of yet still counts.
    return clipboard->ownsClipboard() && clipboard->mimeData() == m_copy;
}

bool SecretClipboard::takeBack()
{
    m_delay.stop();
    if (!holdsCopy()) {
        m_copy = nullptr;
        return false;
    }
    QGuiApplication::clipboard()->clear();
    m_copy = nullptr;
    return true;
}
