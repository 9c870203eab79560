// What the runtime connects to every web view: file drops sent to the pages as events (the dropped
// paths admitted for reading), and the navigation policy that keeps a window on the application's
// own pages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>


#include "drop_session.hpp"
#include "fw/plugins/drag_drop.hpp"
#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins::detail {

namespace {

// The MIME target for file lists; a drag is only taken over by this code when its source offers
// this target.
constexpr const char* uri_list_target = "text/uri-list";

// Main thread only.
std::map<std::string, GtkWindow*, std::less<>>& windows_by_label() {
    // The std::less<> comparator allows gtk_window_for to look up a std::string_view label without
    // building a std::string.
    static std::map<std::string, GtkWindow*, std::less<>> windows;
    return windows;
}

// Per-view drag state: the GTK drag signals all receive the same instance as user data, the
// DropSession decides what each step means, and this class turns those decisions into GTK calls
// and emitted events.
class ViewDrops {
public:
    explicit ViewDrops(App& app) : app_(app) {}

    static void connect(App& app, WebKitWebView* view) {
        // Heap-owned for the life of the view; freed only by the idle callback queued on the
        // view's destroy signal.
        auto* drops = new ViewDrops(app);
        auto* widget = GTK_WIDGET(view);
        g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), drops);
        g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), drops);
        g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), drops);
        g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), drops);
        g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             // Settling leaves still hold the session; they run before this ends.
                             g_idle_add_full(G_PRIORITY_LOW,
                                             +[](gpointer d) -> gboolean {
                                                 // G_PRIORITY_LOW runs after the G_PRIORITY_DEFAULT
                                                 // idles queued by on_leave, so those still find the
                                                 // instance alive.
                                                 delete static_cast<ViewDrops*>(d);
                                                 return G_SOURCE_REMOVE;
                                             },
                                             data, nullptr);
                         }),
                         drops);
    }

private:
    static GdkAtom uri_list() { return gdk_atom_intern_static_string(uri_list_target); }

    static bool carries_uris(GdkDragContext* context) {
        for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
            if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
        }
        return false;
    }

    static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                              gpointer data) {
        auto* self = static_cast<ViewDrops*>(data);
        // Pass returns FALSE so other handlers deal with the drag; every other step claims it with
        // a copy action, and FetchFiles requests the file list, which arrives later in on_data.
        auto step = self->session_.motion(context, carries_uris(context));
        if (step == DropSession::Motion::Pass) return FALSE;
        if (step == DropSession::Motion::FetchFiles) gtk_drag_get_data(widget, context, uri_list(), time);
        if (step == DropSession::Motion::Over) self->send({drag_over_event, nullptr});
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
        auto* self = static_cast<ViewDrops*>(data);
        // A leave the session does not claim is left to the other handlers.
        if (!self->session_.leave(context)) return;
        // Keeps handlers that come later in this emission from seeing a leave the session has
        // claimed.
        g_signal_stop_emission_by_name(widget, "drag-leave");
        struct Pending {
            ViewDrops* self;
            GdkDragContext* context;
        };
        // Settling is deferred to an idle callback, so a drop that follows on the same context
        // reaches the session first and settle_leave can decide whether a leave event is still
        // needed.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer d) -> gboolean {
                // Owns the Pending record so it is freed whether or not anything is sent.
                std::unique_ptr<Pending> pending(static_cast<Pending*>(d));
                if (auto send = pending->self->session_.settle_leave(pending->context)) {
                    pending->self->send(std::move(*send));
                }
                return G_SOURCE_REMOVE;
            },
            new Pending{self, context}, nullptr);
    }

    static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                            gpointer data) {
        auto* self = static_cast<ViewDrops*>(data);
        // The data requested here comes back through on_data, where the session learns that these
        // files were dropped.
        if (!self->session_.drop(context)) return FALSE;
        gtk_drag_get_data(widget, context, uri_list(), time);
        return TRUE;
    }

    static void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                        guint, guint time, gpointer data) {
        auto* self = static_cast<ViewDrops*>(data);
        // An empty result means the data is not for this session, and the emission goes on to
        // other handlers.
        auto received = self->session_.received(context, file_paths(selection));
        if (!received) return;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        if (!received->send) return;
        if (received->dropped) {
            // Paths are admitted for reading before the event is sent, so a page reacting to the
            // drop can already read them.
            self->admit(received->send->payload["paths"]);
            // Reports success with FALSE for delete, so the source keeps its files.
            gtk_drag_finish(context, TRUE, FALSE, time);
        }
        self->send(std::move(*received->send));
    }

    static std::vector<std::string> file_paths(GtkSelectionData* selection) {
        std::vector<std::string> paths;
        gchar** uris = gtk_selection_data_get_uris(selection);
        for (gchar** uri = uris; uri && *uri; ++uri) {
            // URIs that g_filename_from_uri cannot turn into a local path are skipped.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
        return paths;
    }

    void admit(const json& paths) {
        auto* scope = read_scope(app_);
        // Without a read scope the event is still sent, but no path is admitted.
        if (!scope) return;
        for (const auto& path : paths) scope->admit_dropped(path.get<std::string>());
    }

    void send(DropSession::Send send) { app_.emit(send.event, send.payload); }

    App& app_;
    DropSession session_;
};

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves any other decision type to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    // Only about:blank and the application's own pages load; any other target is logged, ignored,
    // and TRUE tells WebKit the decision is made.
    if (target == "about:blank" || is_own_page(target)) return FALSE;
    std::fprintf(stderr, "navigation to %s refused: not a page of the application\n", std::string(target).c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A second window under the same label replaces the first in the map.
void remember_window(std::string label, GtkWindow* window) {
    windows_by_label()[label] = window;
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
            auto& windows = windows_by_label();
            auto it = windows.find(*static_cast<std::string*>(data));
            // The check that the entry still maps to this window keeps an older window's destroy
            // from erasing a newer one with the same label.
            if (it != windows.end() && it->second == GTK_WINDOW(widget)) windows.erase(it);
        }),
        new std::string(std::move(label)), +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
        GConnectFlags(0));
}

}  // namespace

void attach_web_view(App& app, const WindowConfig& config, GtkWindow* window, WebKitWebView* view) {
    remember_window(config.label, window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    // Drop handling is connected only when the window's config asks for it; the navigation policy
    // applies to every view.
    if (config.drag_drop) ViewDrops::connect(app, view);
}

GtkWindow* gtk_window_for(std::string_view label) {
    auto& windows = windows_by_label();
    auto it = windows.find(label);
    // Gives nullptr for a label never remembered or whose window has been destroyed.
    return it == windows.end() ? nullptr : it->second;
}

}  // namespace fw::plugins::detail
