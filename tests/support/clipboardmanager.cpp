// A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER, and when a program that owns
// the clipboard ends and asks it to keep the clipboard (SAVE_TARGETS), it fetches every target
// offered and keeps them. It prints "ready" once it owns CLIPBOARD_MANAGER, then one line per
// request to keep the clipboard: "save: T targets, B bytes, text matches|differs|missing", where the
// text is compared with EXPECTED; it never prints what it kept.
//   clipboard_manager EXPECTED
#include "platform/x11/xcbutil.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::x11::Reply;

xcb_connection_t* conn = nullptr;
xcb_window_t window = 0;

xcb_atom_t atom(const char* name)
{
    return platform::x11::internAtom(conn, name);
}

// The SelectionNotify for `target`; nullptr after two seconds.
Reply<xcb_selection_notify_event_t> convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time)
{
    xcb_convert_selection(conn, window, atom("CLIPBOARD"), target, property, time);
    xcb_flush(conn);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(conn)) {
        xcb_generic_event_t* event = xcb_poll_for_event(conn);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (notify->target == target)
                return Reply<xcb_selection_notify_event_t>(notify);
        }
        std::free(event);
    }
    return nullptr;
}

std::string take(xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 22), nullptr));
    if (!r)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       size_t(xcb_get_property_value_length(r.get())));
}

// What GNOME's and Xfce's managers do: the list of targets, then each target but the special ones.
void save(const xcb_selection_request_event_t& request, const std::string& expected)
{
    const xcb_atom_t property = atom("QUIL_MANAGER_SAVED");
    int targets = 0;
    size_t bytes = 0;
    const char* text = "missing";
    const auto list = convert(atom("TARGETS"), property, request.time);
    if (list && list->property != XCB_ATOM_NONE) {
        const std::string atoms = take(property);
        const xcb_atom_t skip[] = {atom("TARGETS"), atom("MULTIPLE"), atom("TIMESTAMP"), atom("SAVE_TARGETS")};
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        for (size_t i = 0; i + 4 <= atoms.size(); i += 4) {
            xcb_atom_t target = 0;
            std::memcpy(&target, atoms.data() + i, 4);
            if (std::find(std::begin(skip), std::end(skip), target) != std::end(skip))
                continue;
            const auto notify = convert(target, property, request.time);
            if (!notify || notify->property == XCB_ATOM_NONE)
                continue;
            const std::string data = take(property);
            ++targets;
            bytes += data.size();
            if (target == utf8)
                text = data == expected ? "matches" : "differs";
        }
    }
    std::printf("save: %d targets, %zu bytes, text %s\n", targets, bytes, text);
    std::fflush(stdout);

    // The program that asked waits for this answer before it ends.
    platform::x11::answerSelectionRequest(conn, request, request.property);
    xcb_flush(conn);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string expected = argc > 1 ? argv[1] : "";
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    xcb_set_selection_owner(conn, window, manager, XCB_CURRENT_TIME);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, manager), nullptr));
    if (!owner || owner->owner != window)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    // Until the test ends it.
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (request->selection == manager && request->target == saveTargets)
                save(*request, expected);
        }
        std::free(event);
    }
    return 0;
}
