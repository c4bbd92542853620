#pragma once

#include "forms/formid.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class Form;

namespace platform {
class Desktop;
}

namespace forms {
class KeypadBand;
}

/**
 * What the forms ask of the program around them: the other forms, and how this run shows its
 * windows. The program's registry is the one implementation; the forms know no more of it.
 */
class FormHost
{
public:
    /**
     * Finds or creates the form for `idForm`, hands it this host through setSettings and shows it
     * modeless without an owner. Returns nullptr, showing nothing, for an id that names no form.
     */
    virtual Form* showForm(const FormId& idForm) = 0;

    /** Whether the program's windows show in the desktop's task list. */
    virtual bool taskVisible() const = 0;

    /** The random title of the run, which a message box without a title of its own shows. */
    virtual QString applicationTitle() const = 0;

    /** The band above all other windows that the keypad and, with it, the other windows share. */
    virtual forms::KeypadBand& band() = 0;

protected:
    ~FormHost() = default;
};

/**
 * What every form of the registry offers. The form object lives for the whole run; its window is
 * built at the first touch, and built again from the layout at the first touch after the user
 * closed it, so the Load steps run once per showing.
 */
class Form : public QObject
{
    Q_OBJECT

public:
    ~Form() override;

    /** Receives the program's host before every showing. */
    virtual void setSettings(FormHost& host) = 0;

    /** The host that shows the form from now on; the registry tells it before setSettings. */
    void attach(FormHost& host) { m_host = &host; }

    /** The form's window; touching it builds the window and runs the Load steps when it is not loaded. */
    QWidget* window();

    /** Whether the window exists now (built and not closed since). */
    bool isLoaded() const;

    /** Shows the window modeless, with `owner` as its owner window, or without one. */
    void show(QWidget* owner = nullptr);

    /** Closes the window as the close box does: the unload steps run and the window goes. */
    void unload();

    /** The window that owns this form's window since the last Show, or nullptr. */
    QWidget* owner() const { return m_owner; }

protected:
    /** A form for windows on `desktop`, which the registry that makes it hands over. */
    explicit Form(platform::Desktop& desktop)
        : m_desktop(desktop)
    {
    }

    /** The desktop that the form's windows live on. */
    platform::Desktop& desktop() const { return m_desktop; }

    /** The host that showed the form last; nullptr before its first showing. */
    FormHost* host() const { return m_host; }

    /** Puts a window of this form's that is about to be shown in the keypad's band when the keypad is in it. */
    void joinKeypadBand(QWidget* window);

    /** Builds the window and its controls as the layout gives them; the form keeps ownership of nothing else. */
    virtual QWidget* build() = 0;
    /** The Load event: runs right after build(). */
    virtual void load() { }
    /** The unload event: runs when the window closes, before it goes. */
    virtual void unloadEvent() { }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::Desktop& m_desktop;
    FormHost* m_host = nullptr;
    QPointer<QWidget> m_window;
    QWidget* m_owner = nullptr;
    QMetaObject::Connection m_ownerGone;
};
