// What the window's page is sent costs the program nothing once the page has it: a long session's stream of
// snapshots leaves the heap where it was. A real web view, so it needs a display (CTest runs it under
// xvfb-run; without a display it is skipped).

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>

#include "gtk/gtk_shell.hpp"
#include "tq/shell/protocol.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TQ_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ_HEAP_FROM_SANITIZER 1
#endif
#endif
#ifdef TQ_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace tq::shell::gtk {
namespace {

// Bytes the program has allocated and not freed.
std::int64_t heap_in_use() {
#ifdef TQ_HEAP_FROM_SANITIZER
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

// A page of the program's kind in a web view: its global takes each message and counts it.
class Page {
  public:
    Page() {
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        window_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<Page*>(self)->loaded_ = true;
                         }),
                         this);
        webkit_web_view_load_html(
            view_,
            "<!doctype html><script>window.__TQ_SHELL__={pending:[],count:0,"
            "receive(text){this.count+=JSON.parse(text).kind==='channel'?1:0;}};</script>",
            "https://page.invalid/");
        while (!loaded_)
            g_main_context_iteration(nullptr, TRUE);
    }
    ~Page() { gtk_widget_destroy(window_); }

    WebKitWebView* view() const { return view_; }

    // How many channel messages the page has taken so far.
    int count() {
        struct Ask {
            bool done = false;
            int count = -1;
        } ask;
        webkit_web_view_evaluate_javascript(
            view_, "window.__TQ_SHELL__.count", -1, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Ask*>(data);
                if (JSCValue* value =
                        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                    a->count = jsc_value_to_int32(value);
                    g_object_unref(value);
                }
                a->done = true;
            },
            &ask);
        while (!ask.done)
            g_main_context_iteration(nullptr, TRUE);
        return ask.count;
    }

    // Turns the main loop until the page has taken `total` messages in all.
    void wait_for(int total) {
        while (count() < total) {
            for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
                g_main_context_iteration(nullptr, FALSE);
        }
    }

  private:
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
};

// A snapshot-sized channel message: a meter of many rows, about half a megabyte of text.
std::string snapshot_message(std::uint64_t index) {
    std::string rows;
    for (int i = 0; rows.size() < 512 * 1024; ++i) {
        if (!rows.empty()) rows += ',';
        rows += R"({"source":{"kind":"player","name":"Passer)" + std::to_string(i) +
                R"("},"damage":123456.0,"heal":0.0,"dps":812.5,"spells":[]})";
    }
    return channel_message(1, index, R"({"type":"snapshot","snapshot":{"damageMeter":[)" + rows + "]}}");
}

TEST(PageMessages, AStreamOfSnapshotsLeavesTheHeapWhereItWas) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display to open a web view on";
    Page page;
    auto sink = std::make_shared<ViewSink>();
    sink->view = page.view();
    std::uint64_t sent = 0;
    std::size_t bytes = 0;
    // Ten at a time, each batch taken by the page before the next: the worker's one snapshot a second.
    auto send = [&](int batches) {
        for (int b = 0; b < batches; ++b) {
            for (int i = 0; i < 10; ++i) {
                std::string text = snapshot_message(sent++);
                bytes += text.size();
                sink->post(std::move(text));
            }
            page.wait_for(static_cast<int>(sent));
        }
    };
    // The engine's first messages of this size set up what it keeps for them.
    send(2);
    const std::int64_t before = heap_in_use();
    bytes = 0;
    send(12);
    const std::int64_t grown = heap_in_use() - before;
    // What was sent, 60 MB, stays with the page; the program keeps well under a tenth of it.
    EXPECT_LT(grown, static_cast<std::int64_t>(bytes / 10))
        << "the heap grew by " << grown / 1024 << " KiB while " << bytes / 1024 << " KiB were sent";
    sink->view = nullptr;
}

}  // namespace
}  // namespace tq::shell::gtk
