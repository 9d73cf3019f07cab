// A file manager on the test's session bus that takes its time: it owns
// org.freedesktop.FileManager1 and answers ShowItems only after the seconds given as its
// argument, as a file manager still starting up does. Prints "ready" once it owns the name.
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

static const char introspection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

static guint delay_seconds = 3;

static gboolean answer_later(gpointer data) {
  g_dbus_method_invocation_return_value((GDBusMethodInvocation *)data, NULL);
  return G_SOURCE_REMOVE;
}

static void on_call(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *interface,
                    const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)method, (void)parameters, (void)data;
  // Not g_timeout_add_seconds: it rounds to the second and may fire up to a second early.
  g_timeout_add(delay_seconds * 1000, answer_later, invocation);
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static void on_bus(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)name;
  GDBusNodeInfo *info = (GDBusNodeInfo *)data;
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, NULL,
                                    NULL, NULL);
}

static void on_name(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_lost(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  exit(1);
}

int main(int argc, char **argv) {
  if (argc > 1) delay_seconds = (guint)atoi(argv[1]);
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
