/* A small X client that offers files as a desktop drag: the e2e test presses the
 * mouse on its window and drags onto the program's window with xdotool.
 * With "--text VALUE" first it offers VALUE as plain text and under the page's
 * own page-template type instead, as another program could. */
#include <gtk/gtk.h>
#include <string.h>

static gchar **uris;
static const gchar *text;

static void on_drag_data_get(GtkWidget *w, GdkDragContext *c, GtkSelectionData *data, guint info, guint time, gpointer u) {
  (void)w; (void)c; (void)info; (void)time; (void)u;
  if (text)
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar *)text, (gint)strlen(text));
  else
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--text") == 0) {
    text = argv[2];
    first = 3;
  }
  uris = g_new0(gchar *, argc);
  for (int i = first; i < argc; i++) uris[i - first] = g_filename_to_uri(argv[i], NULL, NULL);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "kalemo-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 160, 120);
  gtk_window_move(GTK_WINDOW(win), 1450, 100);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("photos"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry files[] = {{"text/uri-list", 0, 0}};
  GtkTargetEntry texts[] = {{"application/x-page-template", 0, 0}, {"text/plain", 0, 1}};
  if (text)
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, texts, 2, GDK_ACTION_COPY);
  else
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, files, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
