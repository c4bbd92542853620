#pragma once

// Small RAII helpers for xcb replies, with X errors trapped at the call site.

#include <xcb/xcb.h>

// The test suite's small X clients use these helpers without Qt: they log nothing.
#ifdef QT_CORE_LIB
#include <QLoggingCategory>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef QT_CORE_LIB
Q_DECLARE_LOGGING_CATEGORY(lcX11)
#endif

namespace platform::x11 {

/**
 * Says at debug level which request an X error answered (the step that sent it, where the caller
 * names it, and its major and minor opcode) and why. A window that vanished meanwhile is an
 * everyday BadWindow (3).
 */
inline void sayError(const xcb_generic_error_t* error, const char* step = nullptr)
{
#ifdef QT_CORE_LIB
    if (!error)
        return;
    const char* prefix = step ? step : "";
    const char* colon = step ? ": " : "";
    // BadValue's field holds the value that the server refused, which may be the code of the key
    // being typed: it is not said.
    if (error->error_code == XCB_VALUE)
        qCDebug(lcX11, "%s%sX request %u.%u failed: error %u", prefix, colon, unsigned(error->major_code),
                unsigned(error->minor_code), unsigned(error->error_code));
    else
        qCDebug(lcX11, "%s%sX request %u.%u failed: error %u, resource 0x%x", prefix, colon,
                unsigned(error->major_code), unsigned(error->minor_code), unsigned(error->error_code),
                unsigned(error->resource_id));
#else
    (void)error;
    (void)step;
#endif
}

/** Says the error as sayError() does, then frees it. */
inline void dropError(xcb_generic_error_t* error, const char* step = nullptr)
{
    sayError(error, step);
    std::free(error);
}

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

/** An xcb reply or event, freed when it goes out of scope. */
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

/**
 * Collects the reply of `cookie`. An X error (a window that vanished meanwhile answers BadWindow)
 * is freed here and gives an empty reply: it never reaches an error handler or the event queue.
 * `step` names the request in the log.
 */
template <typename T, typename Cookie>
Reply<T> fetch(xcb_connection_t* conn, Cookie cookie, T* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
               const char* step = nullptr)
{
    xcb_generic_error_t* error = nullptr;
    T* reply = replyFn(conn, cookie, &error);
    dropError(error, step);
    return Reply<T>(reply);
}

/** The atom of `name`, interned if need be; XCB_ATOM_NONE when the server does not answer. */
inline xcb_atom_t internAtom(xcb_connection_t* conn, const char* name)
{
    auto r = fetch(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name),
                   xcb_intern_atom_reply, "xcb_intern_atom");
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

/**
 * Answers a selection request: the data is in `property` of the requestor, or XCB_NONE refuses it.
 * Checked and discarded, so that a requestor gone meanwhile leaves no error in the event queue.
 */
inline void answerSelectionRequest(xcb_connection_t* conn, const xcb_selection_request_event_t& request,
                                   xcb_atom_t property)
{
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    // The event is 32 bytes on the wire, as xcb_send_event expects.
    char wire[32] = {};
    std::memcpy(wire, &answer, sizeof answer);
    xcb_discard_reply(conn, xcb_send_event_checked(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire).sequence);
}

/** True when the checked request of `cookie` went through without an X error; `step` names it in the log. */
inline bool succeeded(xcb_connection_t* conn, xcb_void_cookie_t cookie, const char* step = nullptr)
{
    xcb_generic_error_t* error = xcb_request_check(conn, cookie);
    const bool ok = error == nullptr;
    dropError(error, step);
    return ok;
}

/** A checked request, with the step that sent it for the log. */
struct Checked
{
    xcb_void_cookie_t cookie;
    const char* step = nullptr;
};

/** True when every checked request went through; collects them all, so that none is left pending. */
inline bool allSucceeded(xcb_connection_t* conn, const std::vector<Checked>& requests)
{
    bool ok = true;
    for (const Checked& request : requests)
        ok = succeeded(conn, request.cookie, request.step) && ok;
    return ok;
}

/** The 32-bit values of a property reply of format 32; empty for another format or no reply. */
inline std::vector<uint32_t> values32(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<uint32_t>(data, data + count);
}

/**
 * Whether one client made both windows: the server hands each client a range of ids of its own, the
 * same size for every client, so that the bits above the range's mask name the client.
 */
inline bool sameClient(xcb_connection_t* conn, xcb_window_t a, xcb_window_t b)
{
    const uint32_t mask = xcb_get_setup(conn)->resource_id_mask;
    return (a & ~mask) == (b & ~mask);
}

/** Holds the server for this connection alone while it lives: no other client's request runs meanwhile. */
class ServerGrab
{
public:
    explicit ServerGrab(xcb_connection_t* conn)
        : m_conn(conn)
    {
        xcb_grab_server(m_conn);
    }
    ~ServerGrab()
    {
        xcb_ungrab_server(m_conn);
        xcb_flush(m_conn);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* m_conn;
};

} // namespace platform::x11
