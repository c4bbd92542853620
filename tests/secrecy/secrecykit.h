#pragma once

// A PIN typed by the real quil in direct mode into a real target application, while keyloggers
// of several kinds watch the same X server as ordinary clients: what reached the target, and what
// each logger caught.

#include "platform/desktop.h"
#include "targetapp.h"

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace secrecy {

/** One keylogger, started as its own process. */
class Snooper
{
public:
    enum Kind {
        Xi2Raw, // xinput test-xi2 --root: XInput 2 raw and device events
        Xi1Device, // xinput test on the XTest keyboard: XInput 1 device events
        RecordDevice, // cnee --record --keyboard: XRecord device events
        KeyPressCore, // selects core KeyPress events on every window
        KeyPressXi2, // selects XInput 2 KeyPress events on every window
        KeymapPoll, // polls QueryKeymap
        SelectionWatch, // XFixes selection owner changes, then fetches the text
        RecordDelivered, // XRecord, key events delivered to any client
        RecordRequests, // XRecord, SendEvent requests of any client
    };
    static QList<Kind> all();
    static QString name(Kind kind);

    explicit Snooper(Kind kind);
    ~Snooper();
    Snooper(const Snooper&) = delete;
    Snooper& operator=(const Snooper&) = delete;

    Kind kind() const { return m_kind; }
    bool running() const { return m_process.state() == QProcess::Running; }
    /** True once the log shows the canary that secrecy::deliverPin() plays before the delivery. */
    bool sawCanary() const;
    /** Marks the end of the log so far: keyCodes() and texts() report only what comes later. */
    void mark();
    /** Keycodes of the key presses caught since the mark, in order. */
    QList<int> keyCodes() const;
    /** Selection texts fetched since the mark. */
    QStringList texts() const;
    void stop();

private:
    QStringList lines(bool sinceMark) const;
    static QList<int> pressedKeys(Kind kind, const QStringList& log);

    Kind m_kind;
    mutable QProcess m_process;
    mutable QByteArray m_log;
    qsizetype m_mark = 0;
};

/** What one snooper made of a delivery. */
struct Sighting
{
    bool blind = false; // missed the canary: the logger cannot see this target's keys at all
    QString digits; // digits of the key presses caught (US layout), in order
    int otherKeys = 0; // other key presses caught
    bool pinInText = false; // a selection text held a digit of the PIN
    bool seenPin(const QString& pin) const;
    bool seenAnything() const { return !digits.isEmpty() || otherKeys > 0 || pinInText; }
};

struct Delivery
{
    QString failure; // why the delivery could not be run; empty when it ran
    QString pin; // the digits clicked, in order
    QStringList received; // what the target's field took
    QStringList expected; // End and each digit of the PIN
    platform::DeliveryPath path = platform::DeliveryPath::Injected; // as the X11 backend reports it for the target
    QMap<Snooper::Kind, Sighting> sightings;
};

/**
 * Starts quil in direct mode from a temporary application folder, a target of `kind`, and the
 * snoopers; plays a canary for the snoopers to catch (a held Shift key, an activation message and
 * a selection text; a snooper that misses it is blind), aims quil at the target and clicks
 * `digits` keys of the keypad. Runs under the US layout, which it sets.
 */
Delivery deliverPin(testsupport::TargetApp::Kind kind, bool password, const QList<Snooper::Kind>& snoopers,
                    int digits = 4);

} // namespace secrecy
