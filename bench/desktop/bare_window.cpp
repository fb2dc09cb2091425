// The baseline of the start-up benchmark: a bare GTK window with a web view that serves the same embedded
// page through the same kind of scheme, with none of the shell's components, scripts or checks.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "app/embedded_assets.hpp"

namespace {

// Shows one web view in a window and answers each tq-app request from the embedded assets, or with
// a not-found error. main registers the scheme with the context before it loads the start page,
// and WebKit then calls serve for the page and whatever it fetches through the scheme. With
// --automation as the first argument, automation_started waits for a driver session and
// automation_view hands it the view that main already made. Closing the window ends the main loop.
void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto answer = tq::app::embedded_assets().serve(path ? path : "/");
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::string(std::move(answer->bytes));
    GInputStream* stream =
        g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
    // The stream reads the string's buffer without copying it, so the string lives on the heap and
    // is deleted only when the stream is finalised.
    g_object_set_data_full(G_OBJECT(stream), "bytes", bytes,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    std::string type(answer->mime);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()), type.c_str());
    g_object_unref(stream);
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), view);
}

}  // namespace

int main(int argc, char** argv) {
    // Read before gtk_init, which may take arguments out of argv.
    bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "tq-app", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tq-app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tq-app");
    // Both properties can be set only at construction, hence g_object_new.
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                automation ? TRUE : FALSE, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), view);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 840);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Swapped so that the window is what gets destroyed; its destroy signal then quits the main
    // loop.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tq-app://localhost/");
    gtk_main();
    return 0;
}
