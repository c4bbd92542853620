#include "forms/pad/secretclipboard.h"

#include "platform/windowsystem.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

SecretClipboard::SecretClipboard(QObject* parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    // A coarse timer may fire 5 % early: a copy stays for the whole delay the user was told.
    m_delay.setTimerType(Qt::PreciseTimer);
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
    if (platform::host().writesSecretClipboard()) {
        m_copy = nullptr;
        m_native = platform::host().putSecretText(text);
        if (!m_native)
            qWarning("The copy could not be put on the clipboard");
        if (m_native && m_seconds > 0)
            m_delay.start(m_seconds * 1000);
        else
            m_delay.stop();
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard histories and managers that honour the desktop's marks keep the secret out.
    platform::host().markClipboardSecret(*data);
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
    if (m_native)
        return platform::host().holdsSecretText();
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
    if (m_native) {
        m_native = false;
        if (!platform::host().holdsSecretText())
            return false;
        platform::host().clearSecretText();
        return true;
    }
    if (!holdsCopy()) {
        m_copy = nullptr;
        return false;
    }
    QGuiApplication::clipboard()->clear();
    m_copy = nullptr;
    return true;
}
