// X requests that one program sends over a quiet period, counted with the server's RECORD extension
// on every connection of that program: the connections that own a window with its _NET_WM_PID,
// and the one that holds Quil's instance claim when there is one.
//   xrequests <pid> <seconds>
#include <xcb/record.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t FromClient = 1;
constexpr uint8_t EndOfData = 5;

xcb_atom_t atom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

std::vector<uint32_t> property32(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* r
        = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, type, 0, 65536), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
        values.assign(data, data + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xrequests <pid> <seconds>\n");
        return 2;
    }
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const int seconds = std::atoi(argv[2]);
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const uint32_t mask = setup->resource_id_mask;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    std::set<uint32_t> bases;
    const xcb_atom_t wmPid = atom(conn, "_NET_WM_PID");
    for (const uint32_t w : property32(conn, root, atom(conn, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        const std::vector<uint32_t> p = property32(conn, w, wmPid, XCB_ATOM_CARDINAL);
        if (!p.empty() && p.front() == pid)
            bases.insert(w & ~mask);
    }
    if (bases.empty()) {
        std::fprintf(stderr, "xrequests: no window of process %u\n", pid);
        return 1;
    }
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom(conn, "_QUIL_INSTANCE")), nullptr);
    if (owner && owner->owner != XCB_NONE)
        bases.insert(owner->owner & ~mask);
    std::free(owner);

    xcb_record_range_t range;
    std::memset(&range, 0, sizeof range);
    range.core_requests = {1, 127};
    range.ext_requests = {{128, 255}, {0, 65535}};
    const xcb_record_context_t context = xcb_generate_id(conn);
    xcb_record_client_spec_t every = XCB_RECORD_CS_ALL_CLIENTS;
    if (xcb_generic_error_t* e
        = xcb_request_check(conn, xcb_record_create_context_checked(conn, context, 0, 1, 1, &every, &range))) {
        std::fprintf(stderr, "xrequests: RECORD refused the context (error %d)\n", e->error_code);
        return 1;
    }

    std::atomic<long> requests{0};
    std::thread reader([&] {
        xcb_connection_t* data = xcb_connect(nullptr, nullptr);
        const auto cookie = xcb_record_enable_context(data, context);
        while (xcb_record_enable_context_reply_t* r = xcb_record_enable_context_reply(data, cookie, nullptr)) {
            const uint8_t category = r->category;
            if (category == FromClient && bases.count(r->xid_base)) {
                // A reply may carry several requests: each says its length in 4-byte units.
                const uint8_t* bytes = xcb_record_enable_context_data(r);
                const int length = xcb_record_enable_context_data_length(r);
                for (int offset = 0; offset + 4 <= length;) {
                    uint32_t units = bytes[offset + 2] | bytes[offset + 3] << 8;
                    if (units == 0 && offset + 8 <= length) // BIG-REQUESTS
                        std::memcpy(&units, bytes + offset + 4, 4);
                    ++requests;
                    offset += units ? static_cast<int>(units * 4) : length;
                }
            }
            std::free(r);
            if (category == EndOfData)
                break;
        }
        xcb_disconnect(data);
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    xcb_request_check(conn, xcb_record_disable_context_checked(conn, context));
    reader.join();
    xcb_record_free_context(conn, context);
    xcb_disconnect(conn);
    std::printf("%ld requests in %d s = %.2f per second\n", requests.load(), seconds, double(requests) / seconds);
    return 0;
}
