/* A stand-in for the desktop's session manager in e2e tests: owns org.gnome.SessionManager on
 * the session bus and prints each Inhibit and Uninhibit call on its own line of standard output
 * ("ready", "inhibit FLAGS REASON", "uninhibit"), so a test can tell what an app asked of it. */
#include <gio/gio.h>
#include <stdio.h>

/* GDBus checks each incoming call against this description before running the handler, so a wrong
   signature gets an error reply and call() can unpack its arguments unchecked. The format strings
   in call() have to match the types given here. */
static const char kInterface[] =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='Inhibit'><arg type='s' name='app_id' direction='in'/>"
    "<arg type='u' name='toplevel_xid' direction='in'/><arg type='s' name='reason' direction='in'/>"
    "<arg type='u' name='flags' direction='in'/><arg type='u' name='cookie' direction='out'/></method>"
    "<method name='Uninhibit'><arg type='u' name='cookie' direction='in'/></method>"
    "<method name='IsInhibited'><arg type='u' name='flags' direction='in'/>"
    "<arg type='b' name='inhibited' direction='out'/></method>"
    "</interface></node>";

static guint next_cookie = 1;
static guint active = 0;

/* Serves the three methods described above; the last branch can only be IsInhibited, since GDBus
   refuses undeclared names. */
static void call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                 const char *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (g_strcmp0(method, "Inhibit") == 0) {
    const char *app_id, *reason;
    guint32 xid, flags;
    /* The & makes these strings borrowed from parameters, so they are not freed here. */
    g_variant_get(parameters, "(&su&su)", &app_id, &xid, &reason, &flags);
    printf("inhibit %u %s\n", flags, reason);
    /* Standard output into a pipe is block buffered; without the flush a waiting test would not
       see the line yet. */
    fflush(stdout);
    active++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_cookie++));
  } else if (g_strcmp0(method, "Uninhibit") == 0) {
    printf("uninhibit\n");
    fflush(stdout);
    /* The count is unsigned: an Uninhibit at 0 would wrap it round, and IsInhibited would then
       answer true. */
    if (active) active--;
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active > 0));
  }
}

static const GDBusInterfaceVTable kVTable = {call, NULL, NULL, {0}};

static void acquired(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

/* Runs once the bus is connected but before the name is requested, so the object already answers
   by the time "ready" is printed. */
static void bus(GDBusConnection *connection, const char *name, gpointer data) {
  (void)name;
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  g_dbus_connection_register_object(connection, "/org/gnome/SessionManager", info->interfaces[0], &kVTable,
                                    data, NULL, NULL);
  g_dbus_node_info_unref(info);
}

/* Also called when there is no bus connection or the name already has an owner. */
static void lost(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection;
  fprintf(stderr, "could not own %s\n", name);
  g_main_loop_quit(data);
}

int main(void) {
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, bus, acquired, lost,
                 loop, NULL);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  /* Only lost() quits the loop, so getting here means failure. */
  return 1;
}
