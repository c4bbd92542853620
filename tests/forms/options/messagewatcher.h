#pragma once

// Answers the modal message boxes that a test's actions open, and records what each one showed.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

struct SeenMessage
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox* box = nullptr;
};

class MessageWatcher : public QObject
{
public:
    /** `whileShown` runs while a box is on screen, before the watcher presses its OK. */
    explicit MessageWatcher(std::function<void(const SeenMessage&)> whileShown = {})
        : m_whileShown(std::move(whileShown))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }

    QList<SeenMessage> seen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenMessage m{box->text(), box->windowTitle(), box->icon(), box->standardButtons(), box};
        seen << m;
        if (m_whileShown)
            m_whileShown(m);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    std::function<void(const SeenMessage&)> m_whileShown;
    QTimer m_timer;
};
