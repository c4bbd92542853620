#pragma once

#include "platform/desktop.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class QMimeData;

namespace platform {

/**
 * The clipboard through the toolkit, with one mark beside the text: `markFormat` holding
 * `markValue`. Once another program takes the clipboard, the toolkit serves our copy to nobody.
 */
class QtSecretClipboard final : public SecretClipboard
{
public:
    /**
     * The mark that KDE's clipboard, CopyQ and the other managers on X11 and wlroots honour: they
     * keep the copy out of their history.
     */
    QtSecretClipboard();
    QtSecretClipboard(QString markFormat, QByteArray markValue);
    ~QtSecretClipboard() override;

    bool putSecretText(const QString& text) override;
    bool holdsSecretText() override;
    bool clearSecretText() override;

private:
    void emptyClipboard();
    void finishWhenActive();

    QString m_markFormat;
    QByteArray m_markValue;
    // The toolkit deletes the data once another program takes the clipboard: the pointer then
    // turns null, and a copy of ours can no longer be mistaken for another.
    QPointer<QMimeData> m_copy;
    // A Wayland compositor (GNOME's) takes a change of the clipboard only from the program with the
    // keyboard focus: a clear that came while we had none is finished when we have it again. Set
    // while such a clear waits.
    QMetaObject::Connection m_activation;
};

} // namespace platform
