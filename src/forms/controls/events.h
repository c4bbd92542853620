#pragma once

#include "store/settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace forms {

// The event semantics of the forms: a handler's own assignments raise nested events that run to
// their end before the assignment returns. Qt's direct signal connections give exactly that, as
// long as each event is bound to the signal that fires on every change, from code or from the user.

/** Click of a check box: whenever its value changes, by the user or by setValue. */
template <typename Handler> void onClick(QCheckBox* box, QObject* context, Handler handler)
{
    QObject::connect(box, &QCheckBox::toggled, context, [handler](bool) { handler(); });
}

/**
 * Click of a command button: a mouse click, Space, Enter on the default or the focused button,
 * Escape on the cancel button, or click() from code.
 */
template <typename Handler> void onClick(QPushButton* button, QObject* context, Handler handler)
{
    QObject::connect(button, &QPushButton::clicked, context, [handler](bool) { handler(); });
}

/** Change of a text box: whenever its text changes, typed or set. */
template <typename Handler> void onChange(QLineEdit* edit, QObject* context, Handler handler)
{
    QObject::connect(edit, &QLineEdit::textChanged, context, [handler](const QString&) { handler(); });
}

/**
 * Change of a scroll bar: whenever its value changes, set in code, by a click or a key, or when a
 * dragged thumb is released; not while the thumb moves.
 */
template <typename Handler> void onChange(QScrollBar* bar, QObject* context, Handler handler)
{
    bar->setTracking(false);
    QObject::connect(bar, &QScrollBar::valueChanged, context, [handler](int) { handler(); });
}

/** A check box's value: on when checked. */
inline store::settings::Switch value(const QCheckBox* box)
{
    return box->isChecked() ? store::settings::Switch::On : store::settings::Switch::Off;
}

/** Sets a check box's value; a change raises its Click before this returns. */
inline void setValue(QCheckBox* box, store::settings::Switch value)
{
    box->setChecked(value == store::settings::Switch::On);
}

} // namespace forms
