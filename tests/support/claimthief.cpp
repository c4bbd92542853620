// A client that goes after Quil's single-instance claim on X11, as any program on the desktop may,
// with a look-alike keypad of its own: a managed window titled "Quil" with Quil's window class. It
// prints "ready <look-alike window id>" once it has struck, "lost" each time it loses the claim,
// "retaken" each time it takes it back, and "focused" each time its look-alike gets the focus.
//   claimthief squat     owns the claim before Quil starts and names the look-alike in it
//   claimthief steal     takes the claim from the running Quil and names the look-alike in it
//   claimthief fight     the same, and takes the claim back whenever it loses it
//   claimthief rewrite   leaves the claim to Quil, but rewrites its window property to name the look-alike
#include "platform/x11/xcbutil.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_connection_t* conn = nullptr;

xcb_atom_t atom(const char* name)
{
    return platform::x11::internAtom(conn, name);
}

xcb_window_t owner(xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* r
        = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr);
    const xcb_window_t w = r ? r->owner : xcb_window_t{XCB_NONE};
    std::free(r);
    return w;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const std::string mode = argv[1];
    if (mode != "squat" && mode != "steal" && mode != "fight" && mode != "rewrite")
        return 2;
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_atom_t selection = atom("_QUIL_INSTANCE");
    const xcb_atom_t published = atom("_QUIL_INSTANCE_WINDOW");
    const xcb_atom_t utf8 = atom("UTF8_STRING");

    // The look-alike keypad, managed by the window manager like the real one.
    const xcb_window_t fake = xcb_generate_id(conn);
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, fake, root, 40, 40, 200, 160, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, fake, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, "Quil");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, fake, atom("_NET_WM_NAME"), utf8, 8, 4, "Quil");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, fake, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 10, "quil\0Quil\0");
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, fake, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(conn, fake);

    // The window that owns the claim, as Quil's does.
    const xcb_window_t claim = xcb_generate_id(conn);
    xcb_create_window(conn, 0, claim, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    if (mode == "rewrite") {
        const xcb_window_t quil = owner(selection);
        if (!quil)
            return 1;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, quil, published, XCB_ATOM_WINDOW, 32, 1, &fake);
    } else {
        if (mode == "squat" && owner(selection))
            return 1;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, claim, published, XCB_ATOM_WINDOW, 32, 1, &fake);
        xcb_set_selection_owner(conn, claim, selection, XCB_CURRENT_TIME);
        // Quil may take a stolen claim back before we look: only a squatter checks.
        if (mode == "squat" && owner(selection) != claim)
            return 1;
    }
    xcb_flush(conn);
    say("ready " + std::to_string(fake));

    int retakes = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_CLEAR) {
            say("lost");
            // Bounded, so that a test that goes wrong still ends.
            if (mode == "fight" && ++retakes <= 20) {
                xcb_set_selection_owner(conn, claim, selection, XCB_CURRENT_TIME);
                xcb_flush(conn);
                say("retaken");
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            platform::x11::answerSelectionRequest(conn, *request, XCB_NONE);
            xcb_flush(conn);
        } else if (type == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            if (focus->event == fake && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                say("focused");
        }
        std::free(event);
    }
    return 0;
}
