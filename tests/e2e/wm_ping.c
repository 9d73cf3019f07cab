/* Asks a window's event loop whether it answers, as a window manager does: a _NET_WM_PING
 * every PERIOD ms for DURATION ms, and prints each ping's round trip in ms, one a line.
 * GTK answers a ping from its main loop, so the round trip is how long the program's main
 * thread kept its window waiting; a ping unanswered by the end counts from its send to then.
 * Usage: wm_ping WINDOW PERIOD DURATION */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc != 4) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 1;
  const Window window = strtoul(argv[1], NULL, 0);
  const double period = atof(argv[2]), duration = atof(argv[3]);
  const Window root = DefaultRootWindow(d);
  /* The answer goes to the root window, to the clients that watch its children. */
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), ping = XInternAtom(d, "_NET_WM_PING", False);
  enum { most = 1000 };
  double sent[most], answered[most];
  int count = 0;
  const double start = now_ms();
  double next = start;
  /* A last moment after the run for the answers still on their way. */
  const double end = start + duration + 1000;
  while (now_ms() < end) {
    if (now_ms() >= next && next < start + duration && count < most) {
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
    if (!waiting && next >= start + duration) break;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    struct timeval wait = {0, 10000};
    select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &wait);
  }
  const double stop = now_ms();
  for (int i = 0; i < count; i++) printf("%.1f\n", (answered[i] < 0 ? stop : answered[i]) - sent[i]);
  XCloseDisplay(d);
  return 0;
}
