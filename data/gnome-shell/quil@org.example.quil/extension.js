// What Quil needs of GNOME Shell to type into the window that was in front: a GNOME Wayland
// session tells no client which window has the focus, nor lets one bring another to the front.
// On the session bus, under a name of its own, it answers which window has the focus and whether
// it is the caller's own, says when that changes, and activates a window that Quil saw there.
// Nothing more: no window list, no input. Titles are never logged.
// This is the form of GNOME 43 and 44; 45 and later load extensions as ES modules only and need
// another form of this file, which is not built yet.
const { Gio, GLib, Shell } = imports.gi;
const Main = imports.ui.main;

const BusName = 'org.example.quil.Shell';
const ObjectPath = '/org/example/quil/Shell';
const InterfaceXml = `<node>
  <interface name="org.example.quil.Shell1">
    <method name="FocusedWindow">
      <arg type="s" name="id" direction="out"/>
      <arg type="s" name="title" direction="out"/>
      <arg type="s" name="appId" direction="out"/>
      <arg type="b" name="caller" direction="out"/>
    </method>
    <method name="Activate">
      <arg type="s" name="id" direction="in"/>
      <arg type="b" name="activated" direction="out"/>
    </method>
    <method name="Exists">
      <arg type="s" name="id" direction="in"/>
      <arg type="b" name="exists" direction="out"/>
    </method>
    <signal name="FocusChanged"/>
  </interface>
</node>`;

// The desktop file's id of the window's application, else what the window calls itself.
function appIdOf(window) {
    const app = Shell.WindowTracker.get_default().get_window_app(window);
    if (app && !app.is_window_backed())
        return app.get_id();
    return window.get_gtk_application_id() || window.get_wm_class() || '';
}

// A window that the shell manages, by the id that FocusedWindow gave; null when it is gone.
function findWindow(id) {
    return global.display.list_all_windows().find(w => String(w.get_id()) === id) || null;
}

class QuilShell {
    enable() {
        this._cancellable = new Gio.Cancellable();
        this._impl = Gio.DBusExportedObject.wrapJSObject(InterfaceXml, this);
        this._impl.export(Gio.DBus.session, ObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BusName,
            Gio.BusNameOwnerFlags.NONE, null, null);
        this._window = null;
        this._focusId = global.display.connect('notify::focus-window', () => this._focusChanged());
        this._follow(global.display.focus_window);
    }

    disable() {
        this._cancellable.cancel();
        this._cancellable = null;
        global.display.disconnect(this._focusId);
        this._follow(null);
        Gio.bus_unown_name(this._nameId);
        this._impl.unexport();
        this._impl = null;
    }

    // The focused window's title is part of the answer: its changes are told too.
    _follow(window) {
        if (this._window) {
            this._window.disconnect(this._titleId);
            this._window.disconnect(this._unmanagedId);
            this._window = null;
        }
        if (!window)
            return;
        this._window = window;
        this._titleId = window.connect('notify::title', () => this._impl.emit_signal('FocusChanged', null));
        this._unmanagedId = window.connect('unmanaged', () => this._follow(null));
    }

    _focusChanged() {
        this._follow(global.display.focus_window);
        this._impl.emit_signal('FocusChanged', null);
    }

    FocusedWindowAsync(params, invocation) {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [invocation.get_sender()]),
            new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, this._cancellable, (bus, result) => {
                let callerPid;
                try {
                    [callerPid] = bus.call_finish(result).deepUnpack();
                } catch (e) {
                    invocation.return_gerror(e);
                    return;
                }
                // The focus as it is now, not as it was when the call came.
                const window = global.display.focus_window;
                const answer = window
                    ? [String(window.get_id()), window.get_title() || '', appIdOf(window),
                        window.get_pid() > 0 && window.get_pid() === callerPid]
                    : ['', '', '', false];
                invocation.return_value(new GLib.Variant('(sssb)', answer));
            });
    }

    Activate(id) {
        const window = findWindow(id);
        if (!window)
            return false;
        Main.activateWindow(window, global.get_current_time());
        return true;
    }

    Exists(id) {
        return findWindow(id) !== null;
    }
}

function init() {
    return new QuilShell();
}
