/* A folder as slow as a stuck network mount, for e2e tests: every file the given process opens
 * in FOLDER (the folder itself included) waits until this program is told to let it through.
 * Uses fanotify permission events, so it needs CAP_SYS_ADMIN (root).
 *
 *   slow_folder FOLDER PID
 *
 * Prints "ready" once the folder is slow, then "held" for each open it holds. A line on standard
 * input (or its end) lets every held open and every later one through; then it prints "released"
 * and exits. Opens by other processes pass at once. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fanotify.h>
#include <unistd.h>

#define MAX_HELD 256

static int answer(int group, int fd, unsigned response) {
  struct fanotify_response reply = {.fd = fd, .response = response};
  const int written = write(group, &reply, sizeof reply) == (ssize_t)sizeof reply;
  close(fd);
  return written;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: slow_folder FOLDER PID\n");
    return 2;
  }
  const pid_t target = (pid_t)atoi(argv[2]);
  const int group = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
  if (group < 0 || fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                                 argv[1]) != 0) {
    fprintf(stderr, "slow_folder: fanotify: %s\n", strerror(errno));
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  int held[MAX_HELD];
  int count = 0;
  int holding = 1;
  struct pollfd watched[2] = {{.fd = group, .events = POLLIN}, {.fd = STDIN_FILENO, .events = POLLIN}};
  for (;;) {
    if (poll(watched, holding ? 2 : 1, holding ? -1 : 0) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (holding && watched[1].revents) {
      holding = 0;
      for (int i = 0; i < count; i++) answer(group, held[i], FAN_ALLOW);
      count = 0;
      printf("released\n");
      fflush(stdout);
      return 0;  /* closing the group lets every later open through */
    }
    if (!(watched[0].revents & POLLIN)) continue;
    char buffer[4096] __attribute__((aligned(__alignof__(struct fanotify_event_metadata))));
    ssize_t length = read(group, buffer, sizeof buffer);
    if (length <= 0) continue;
    for (struct fanotify_event_metadata *event = (struct fanotify_event_metadata *)buffer;
         FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
      if (event->fd < 0) continue;
      if (event->pid != target || count == MAX_HELD) {
        answer(group, event->fd, FAN_ALLOW);
        continue;
      }
      held[count++] = event->fd;
      printf("held\n");
      fflush(stdout);
    }
  }
}
