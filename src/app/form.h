#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class appQuilClass;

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

    /** Receives the registry before every showing. */
    virtual void SetSettings(appQuilClass& app) = 0;

    /** The form's window; touching it builds the window and runs the Load steps when it is not loaded. */
    QWidget* window();

    /** Whether the window exists now (built and not closed since). */
    bool isLoaded() const;

    /** Shows the window modeless, with `owner` as its owner window, or without one. */
    void Show(QWidget* owner = nullptr);

    /** Closes the window as the close box does: the Unload steps run and the window goes. */
    void Unload();

    /** The window that owns this form's window since the last Show, or nullptr. */
    QWidget* owner() const { return m_owner; }

protected:
    /** Builds the window and its controls as the layout gives them; the form keeps ownership of nothing else. */
    virtual QWidget* build() = 0;
    /** The Load event: runs right after build(). */
    virtual void Load() { }
    /** The Unload event: runs when the window closes, before it goes. */
    virtual void unloadEvent() { }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QWidget* m_owner = nullptr;
    QMetaObject::Connection m_ownerGone;
};
