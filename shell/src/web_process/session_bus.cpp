// Loaded into the web view's process when it starts. The settings the web process reads (the desktop's
// proxy settings among them) keep the session bus open through GLib's shared connection, and that
// connection ends its process when the bus goes away. At a logout the bus ends before the window has been
// asked to close, and the page would go with it before it saved what it shows. Here the shared connection
// is taken once and told to stay quiet when the bus ends; the web process then ends with the window, as
// it does for every other end.

#include <gio/gio.h>

#include <cstring>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(void*) {
    // Where the session names no bus, none is started for this.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    constexpr char autolaunch[] = "autolaunch:";
    const bool named = address && std::strncmp(address, autolaunch, sizeof autolaunch - 1) != 0;
    g_free(address);
    if (!named) return;
    // The reference is kept for the process's life: the shared connection lives only while someone holds
    // it, and one made anew later would end the process again.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
        g_dbus_connection_set_exit_on_close(bus, FALSE);
}
