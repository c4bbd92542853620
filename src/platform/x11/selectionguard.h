#pragma once

// Requests of other clients for a selection that we own, checked before Qt answers them. Qt 6.4's
// answer to MULTIPLE copies the requestor's property into an array of whole pairs, so an odd number
// of values writes past the array's end: any client could corrupt our memory. Qt also reads that
// property again after any check of ours, and writes every pair's data in full, however many pairs
// name a large copy. So MULTIPLE is answered here, from a single read, within a bound.

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QString>

#include <xcb/xcb.h>

#include <vector>

namespace platform::x11 {

/** Most target-property pairs that a MULTIPLE request may name; real clients name a handful. */
inline constexpr uint32_t MaxMultiplePairs = 256;

/** Most bytes of data that one answer to MULTIPLE writes, all its pairs together. */
inline constexpr qsizetype MaxMultipleBytes = 4 * 1024 * 1024;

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
 * Which pairs of a MULTIPLE request get their data, from the size of each pair's data in bytes
 * (negative: a target that we cannot convert). In order, a pair is converted when its data fits
 * one request (`maxPiece` bytes) and, with the pairs converted before it, `budget` bytes; the
 * requestor learns of every other one as refused.
 */
std::vector<bool> multipleConverted(const std::vector<qsizetype>& sizes, qsizetype budget, qsizetype maxPiece);

/**
 * The check, as a native event filter on Qt's X connection. A malformed SelectionRequest gets a
 * refusal (SelectionNotify without property) and never reaches Qt; a request whose requestor window
 * is gone is dropped; a well-formed MULTIPLE is answered here; every other request goes on to Qt
 * unchanged. No request holds the server: other clients go on while we answer.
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
    enum class Verdict { Pass, Refuse, Drop, Answered };

    Verdict judge(const xcb_selection_request_event_t& request);
    Verdict answerMultiple(const xcb_selection_request_event_t& request);
    void refuse(const xcb_selection_request_event_t& request);
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    xcb_atom_t intern(const QString& name);

    xcb_connection_t* m_conn;
    uint32_t m_idBase = 0;
    uint32_t m_idMask = 0;
    xcb_atom_t m_multiple = XCB_NONE;
    xcb_atom_t m_atomPair = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_timestamp = XCB_NONE;
    xcb_atom_t m_saveTargets = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_NONE;
    xcb_atom_t m_text = XCB_NONE;
    QHash<QString, xcb_atom_t> m_atoms; // the formats of our copies, interned once
    bool m_ending = false;
    int m_refused = 0;
    int m_dropped = 0;
};

} // namespace platform::x11
