/* maxrss [-s STATUS] RUNS COMMAND [ARGS...]: runs COMMAND RUNS times, one
   after another, with its standard output on /dev/null, and prints the
   smallest, median and largest peak resident set size of the runs in KiB,
   then the median count of minor page faults, from wait4's rusage. A run
   counts only when it exits with STATUS (default 0): the form, ended with
   Ctrl-C, exits with 130.

   A child's peak counts the pages it inherits from this process at fork, so
   this program is linked statically and kept small; measuring the hello
   program the same way shows that floor. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static int compareLong(const void* a, const void* b) {
  long x = *(const long*)a, y = *(const long*)b;
  return (x > y) - (x < y);
}

/* The peak RSS in KiB of one run, or -1 when it could not run or failed;
 *faults gets its minor page faults. */
static long runOnce(char** argv, int expected, long* faults) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) return -1;
  *faults = usage.ru_minflt;
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  int expected = 0;
  if (argc > 2 && strcmp(argv[1], "-s") == 0) {
    expected = atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || atoi(argv[1]) < 1) {
    fputs("usage: maxrss [-s STATUS] RUNS COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  int runs = atoi(argv[1]);
  long* peaks = calloc((size_t)runs, sizeof *peaks);
  long* faults = calloc((size_t)runs, sizeof *faults);
  if (peaks == NULL || faults == NULL) return 2;
  for (int i = 0; i < runs; ++i) {
    peaks[i] = runOnce(argv + 2, expected, &faults[i]);
    if (peaks[i] < 0) {
      fprintf(stderr, "maxrss: %s did not run or did not exit with %d\n", argv[2], expected);
      return 1;
    }
  }
  qsort(peaks, (size_t)runs, sizeof *peaks, compareLong);
  qsort(faults, (size_t)runs, sizeof *faults, compareLong);
  printf("%ld %ld %ld %ld\n", peaks[0], peaks[runs / 2], peaks[runs - 1], faults[runs / 2]);
  free(peaks);
  free(faults);
  return 0;
}
