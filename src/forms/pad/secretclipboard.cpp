#include "forms/pad/secretclipboard.h"

#include <utility>

#include <QCoreApplication>

SecretClipboard::SecretClipboard(platform::SecretClipboard& clipboard, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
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

bool SecretClipboard::put(const QString& text)
{
    m_held = m_clipboard.putSecretText(text);
    if (m_held && m_seconds > 0)
        m_delay.start(m_seconds * 1000);
    else
        m_delay.stop();
    return m_held;
}

bool SecretClipboard::holdsCopy() const
{
    return m_held && m_clipboard.holdsSecretText();
}

bool SecretClipboard::takeBack()
{
    m_delay.stop();
    // The platform's clipboard looks itself whether it still holds the copy.
    return std::exchange(m_held, false) && m_clipboard.clearSecretText();
}
