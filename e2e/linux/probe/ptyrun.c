/* ptyrun: runs a program on a new pseudo-terminal of 100x30, as a person
 * at a terminal would, types the given answer once the program has printed
 * a line ending in the prompt text, and copies everything the program
 * printed (control characters and all) to a file, so that a guest scenario
 * can capture the console program's terminal session.
 *
 * Usage: ptyrun OUTPUT PROMPT ANSWER PROGRAM [ARGUMENT...]
 * Exit status: the program's, or 125 when the terminal cannot be set up. */
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: ptyrun OUTPUT PROMPT ANSWER PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  FILE* out = fopen(argv[1], "wb");
  if (out == NULL) {
    perror(argv[1]);
    return 125;
  }
  const char* prompt = argv[2];
  const char* answer = argv[3];
  struct winsize size = {.ws_row = 30, .ws_col = 100};
  int master = -1;
  const pid_t child = forkpty(&master, NULL, NULL, &size);
  if (child < 0) {
    perror("forkpty");
    return 125;
  }
  if (child == 0) {
    execvp(argv[4], argv + 4);
    perror(argv[4]);
    _exit(127);
  }
  /* The last bytes seen, to find the prompt across reads. */
  char tail[256] = {0};
  size_t tailLength = 0;
  int answered = answer[0] == '\0';
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break; /* EIO once the program has closed the terminal */
    fwrite(buffer, 1, (size_t)n, out);
    fflush(out);
    if (answered) continue;
    for (ssize_t i = 0; i < n; ++i) {
      if (tailLength == sizeof tail - 1) {
        memmove(tail, tail + 1, tailLength - 1);
        --tailLength;
      }
      tail[tailLength++] = buffer[i];
      tail[tailLength] = '\0';
    }
    if (strstr(tail, prompt) != NULL) {
      const size_t length = strlen(answer);
      if (write(master, answer, length) != (ssize_t)length || write(master, "\r", 1) != 1) {
        perror("write");
      }
      answered = 1;
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
