/* Asks a window's event loop whether it answers, as a window manager does: a _NET_WM_PING
 * every PERIOD ms until its standard input ends, then prints each ping's round trip in ms,
 * one a line. GTK answers a ping from its main loop, so the round trip is how long the
 * program's main thread kept its window waiting; a ping still unanswered a second after the
 * input ended counts from its send to then.
 * Usage: wm_ping WINDOW PERIOD */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 1;
  const Window window = strtoul(argv[1], NULL, 0);
  const double period = atof(argv[2]);
  const Window root = DefaultRootWindow(d);
  /* The answer goes to the root window, to the clients that watch its children. */
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), ping = XInternAtom(d, "_NET_WM_PING", False);
  enum { most = 4000 };
  double sent[most], answered[most];
  int count = 0;
  double next = now_ms(), end = 0; /* end: a second after the input ended */
  while (!end || now_ms() < end) {
    if (!end && now_ms() >= next && count < most) {
      XEvent e = {0};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = (long)ping;
      e.xclient.data.l[1] = count + 1; /* in the time stamp's place: which ping it answers */
      e.xclient.data.l[2] = (long)window;
      answered[count] = -1;
      sent[count++] = now_ms();
      XSendEvent(d, window, False, NoEventMask, &e);
      XFlush(d);
      next += period;
    }
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != ClientMessage || (Atom)e.xclient.data.l[0] != ping) continue;
      const long n = e.xclient.data.l[1];
      if (n >= 1 && n <= count && answered[n - 1] < 0) answered[n - 1] = now_ms();
    }
    int waiting = 0;
    for (int i = 0; i < count; i++) waiting |= answered[i] < 0;
    if (end && !waiting) break;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    if (!end) FD_SET(STDIN_FILENO, &fds);
    struct timeval wait = {0, 10000};
    if (select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &wait) > 0 && !end && FD_ISSET(STDIN_FILENO, &fds)) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) end = now_ms() + 1000;
    }
  }
  const double stop = now_ms();
  for (int i = 0; i < count; i++) printf("%.1f\n", (answered[i] < 0 ? stop : answered[i]) - sent[i]);
  XCloseDisplay(d);
  return 0;
}
