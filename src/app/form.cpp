#include "app/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

Form::~Form()
{
    // Widgets cannot outlive the application object; after it is gone the process is ending.
    if (QCoreApplication::instance())
        delete m_window.data();
}

QWidget* Form::window()
{
    if (!m_window) {
        m_window = build();
        m_owner = nullptr;
        m_window->installEventFilter(this);
        Load();
    }
    return m_window;
}

bool Form::isLoaded() const
{
    return !m_window.isNull();
}

void Form::Show(QWidget* owner)
{
    QWidget* w = window();
    if (owner != m_owner) {
        // A Qt child window of its owner: above it, and gone with it, as owned windows are.
        const Qt::WindowFlags flags = w->windowFlags();
        w->setParent(owner, flags);
        m_owner = owner;
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void Form::Unload()
{
    if (m_window)
        m_window->close();
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        unloadEvent();
        // Detached at once: a request for the form later in the same handler builds a new window
        // instead of showing the one that is going.
        QWidget* closing = m_window;
        m_window.clear();
        m_owner = nullptr;
        closing->removeEventFilter(this);
        closing->deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
