#include "forms/form.h"

#include "forms/controls/band.h"
#include "platform/desktop.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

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
        disconnect(m_ownerGone);
        m_owner = nullptr;
        m_window->installEventFilter(this);
        load();
    }
    return m_window;
}

bool Form::isLoaded() const
{
    return !m_window.isNull();
}

void Form::show(QWidget* owner)
{
    QWidget* w = window();
    if (owner != m_owner) {
        // The window system's owner link, set on the window as it stands: the window manager keeps
        // it above its owner. Moving the widget to another parent would unmap and map it again at
        // once, and i3 loses a window that does that.
        w->winId();
        w->windowHandle()->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
        disconnect(m_ownerGone);
        // Owned windows go with their owner.
        if (owner)
            m_ownerGone = connect(owner, &QObject::destroyed, this, &Form::unload);
        m_owner = owner;
    }
    joinKeypadBand(w);
    w->show();
    w->raise();
    w->activateWindow();
}

void Form::joinKeypadBand(QWidget* window)
{
    if (m_host)
        m_host->band().join(window, m_desktop.hints());
}

void Form::unload()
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
        disconnect(m_ownerGone);
        m_owner = nullptr;
        closing->removeEventFilter(this);
        closing->deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
