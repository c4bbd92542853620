#pragma once

// Requests of other clients for a selection that we own, checked before Qt answers them. Qt 6.4's
// answer to MULTIPLE copies the requestor's property into an array of whole pairs, so an odd number
// of values writes past the array's end: any client could corrupt our memory.

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QString>

#include <xcb/xcb.h>

namespace platform::x11 {

/** Most target-property pairs that a MULTIPLE request may name; real clients name a handful. */
inline constexpr uint32_t MaxMultiplePairs = 256;

/** What a GetProperty reply said about the property that a MULTIPLE request names. */
struct MultipleProperty
{
    bool exists = false; // the window and the property exist
    xcb_atom_t type = XCB_NONE;
    uint8_t format = 0;
    uint32_t values = 0; // values of `format` bits read
    uint32_t bytesAfter = 0; // bytes beyond what was read (MaxMultiplePairs pairs)
};

/**
 * Why a MULTIPLE request whose property reads as `property` must be refused, or empty when it is
 * well-formed: a list of one to MaxMultiplePairs pairs of 32-bit atoms, of type ATOM_PAIR (ICCCM)
 * or ATOM (as older clients write it).
 */
QString multipleProblem(const MultipleProperty& property, xcb_atom_t atomPair);

/**
 * The check, as a native event filter on Qt's X connection. A malformed SelectionRequest gets a
 * refusal (SelectionNotify without property) and never reaches Qt; a request whose requestor window
 * is gone is dropped; every other request goes on to Qt unchanged.
 */
class SelectionGuard final : public QAbstractNativeEventFilter
{
public:
    /** `conn` is Qt's own connection, on which the requests arrive. */
    explicit SelectionGuard(xcb_connection_t* conn);
    ~SelectionGuard() override;
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /** Requests refused and dropped so far. */
    int refused() const { return m_refused; }
    int dropped() const { return m_dropped; }

private:
    enum class Verdict { Pass, Refuse, Drop };

    Verdict judge(const xcb_selection_request_event_t& request);
    Verdict judgeMultiple(const xcb_selection_request_event_t& request);
    void refuse(const xcb_selection_request_event_t& request);
    void grabServer();
    void ungrabServer();

    xcb_connection_t* m_conn;
    uint32_t m_idBase = 0;
    uint32_t m_idMask = 0;
    xcb_atom_t m_multiple = XCB_NONE;
    xcb_atom_t m_atomPair = XCB_NONE;
    bool m_serverGrabbed = false;
    QElapsedTimer m_grabbedFor;
    int m_refused = 0;
    int m_dropped = 0;
};

} // namespace platform::x11
