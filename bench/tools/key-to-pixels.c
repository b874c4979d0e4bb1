// Key press → pixels changed, as a person sees it: a key sent through XTEST to the focused
// window, timed until the X server reports the first damage to that window. The same
// measure for every editor, whatever draws its window.
//
//   key-to-pixels WINDOW PRESSES [GAP_MS]   (DISPLAY from the environment)
//
// Prints one line per press: the milliseconds to the first damage, or "-1" when none came
// within two seconds. Between presses it waits GAP_MS (default 150) and drops the damage
// that arrives meanwhile (the caret, a late repaint), so each press is timed from a quiet
// window.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Waits for a damage event until `deadline`; answers whether one came. Other events are dropped.
static int wait_damage(Display *display, int damage_event, double deadline) {
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) return 1;
    }
    double left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, (int)(left + 1));
  }
}

static void drain(Display *display, Damage damage, int damage_event, double until) {
  while (wait_damage(display, damage_event, until)) XDamageSubtract(display, damage, None, None);
  XDamageSubtract(display, damage, None, None);
  XSync(display, False);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s WINDOW PRESSES [GAP_MS]\n", argv[0]);
    return 2;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  int presses = atoi(argv[2]);
  int gap = argc > 3 ? atoi(argv[3]) : 150;
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "key-to-pixels: cannot open the display\n");
    return 1;
  }
  int damage_event, damage_error, xtest_event, xtest_error, major, minor;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
      !XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
    fprintf(stderr, "key-to-pixels: the X server lacks DAMAGE or XTEST\n");
    return 1;
  }
  Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  drain(display, damage, damage_event, now_ms() + 500);

  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < presses; i++) {
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym((char[]){letters[i % 26], 0}));
    double start = now_ms();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    int seen = wait_damage(display, damage_event, start + 2000);
    printf("%.2f\n", seen ? now_ms() - start : -1.0);
    fflush(stdout);
    drain(display, damage, damage_event, now_ms() + gap);
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
