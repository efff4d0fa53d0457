/* alternate: times whole processes against a reference on a noisy machine.

     alternate [-r ROUNDS] [-w WARMUP] [-b BLOCKS] [-s SEED] [-c NAME]... [-o FILE]
               -- NAME PROGRAM [ARG...] [-- NAME PROGRAM [ARG...]]...

   Every round runs each command once, in an order shuffled anew for the
   round, so that a slow spell of the machine falls on all of them alike.
   WARMUP rounds (default 20) come first and are not counted. Each run is
   started with posix_spawn, its standard input and output on /dev/null, its
   standard error inherited, and waited for with wait4; the wall time runs
   from just before the spawn until wait4 returns. A run that does not exit
   with status 0 stops the measurement.

   Prints a Markdown table: per command the median wall time with its 10th and
   90th percentiles, the mean user and system time, the median count of minor
   page faults, and the ratio of its median to the median of each reference
   (-c NAME, default the first command). The spread of a ratio is the lowest
   and the highest ratio of medians over BLOCKS (default 10) consecutive
   slices of the rounds. -o writes every counted run as a line of
   tab-separated values (round, command, ms, user ms, sys ms, faults).

   Peak memory is left to maxrss.c: the peak RSS a child reports includes the
   pages of the process that spawned it, and this one grows with the rounds. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { MAX_COMMANDS = 32, MAX_REFERENCES = 4 };

struct Run {
  double ms, user_ms, sys_ms;
  long faults;
};

struct Command {
  const char* name;
  char** argv;
  struct Run* runs;  // one per counted round, in round order
};

static struct Command commands[MAX_COMMANDS];
static int command_count;

static void die(const char* what) {
  fprintf(stderr, "alternate: %s\n", what);
  exit(2);
}

static double ms_between(const struct timespec* a, const struct timespec* b) {
  return (double)(b->tv_sec - a->tv_sec) * 1e3 + (double)(b->tv_nsec - a->tv_nsec) / 1e6;
}

static double timeval_ms(const struct timeval* t) {
  return (double)t->tv_sec * 1e3 + (double)t->tv_usec / 1e3;
}

/* One run of `c`; exits when it cannot be started or does not exit with 0. */
static struct Run run_once(const struct Command* c, const posix_spawn_file_actions_t* actions) {
  struct timespec start, end;
  struct rusage usage;
  pid_t pid;
  int status;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int err = posix_spawn(&pid, c->argv[0], actions, NULL, c->argv, environ);
  if (err != 0) {
    fprintf(stderr, "alternate: %s: %s\n", c->argv[0], strerror(err));
    exit(1);
  }
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) die("wait4 failed");
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "alternate: %s (%s) did not exit with status 0 (wait status %d)\n", c->name,
            c->argv[0], status);
    exit(1);
  }
  struct Run r = {ms_between(&start, &end), timeval_ms(&usage.ru_utime),
                  timeval_ms(&usage.ru_stime), usage.ru_minflt};
  return r;
}

/* xorshift64*: a fixed seed gives the same orders again. */
static uint64_t rng_state;
static uint64_t next_random(void) {
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 2685821657736338717ULL;
}

static void shuffle(int* order, int n) {
  for (int i = n - 1; i > 0; --i) {
    int j = (int)(next_random() % (uint64_t)(i + 1));
    int t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

static int compare_double(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The median of values[0..n), sorting them. */
static double median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, compare_double);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* The value below which `fraction` of the sorted values lie (nearest rank). */
static double percentile(const double* sorted, int n, double fraction) {
  int i = (int)(fraction * (n - 1) + 0.5);
  return sorted[i];
}

/* The median of one field over the runs [from, to) of `c`. */
enum Field { MS, FAULTS };
static double field_median(const struct Command* c, int from, int to, enum Field f,
                           double* scratch) {
  for (int i = from; i < to; ++i) {
    const struct Run* r = &c->runs[i];
    scratch[i - from] = f == MS ? r->ms : (double)r->faults;
  }
  return median(scratch, to - from);
}

static int find_command(const char* name) {
  for (int i = 0; i < command_count; ++i) {
    if (strcmp(commands[i].name, name) == 0) return i;
  }
  return -1;
}

static int positive(const char* text) {
  char* end;
  long v = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 10000000)
    die("counts must be positive numbers");
  return (int)v;
}

int main(int argc, char** argv) {
  int rounds = 1000, warmup = 20, blocks = 10;
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  const char* reference_names[MAX_REFERENCES];
  int reference_count = 0;
  const char* tsv_path = NULL;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) die("an option lacks its value");
    const char* v = argv[i + 1];
    if (strcmp(argv[i], "-r") == 0)
      rounds = positive(v);
    else if (strcmp(argv[i], "-w") == 0)
      warmup = v[0] == '0' && v[1] == '\0' ? 0 : positive(v);
    else if (strcmp(argv[i], "-b") == 0)
      blocks = positive(v);
    else if (strcmp(argv[i], "-s") == 0)
      seed = strtoull(v, NULL, 0) | 1;
    else if (strcmp(argv[i], "-o") == 0)
      tsv_path = v;
    else if (strcmp(argv[i], "-c") == 0 && reference_count < MAX_REFERENCES)
      reference_names[reference_count++] = v;
    else
      die("usage: alternate [-r N] [-w N] [-b N] [-s SEED] [-c NAME]... [-o FILE] -- NAME PROGRAM "
          "[ARG...]...");
  }
  // Split the rest at "--": each part is a name and a command line.
  while (i < argc && strcmp(argv[i], "--") == 0) {
    argv[i++] = NULL;  // ends the argument vector of the command before it
    if (i + 1 >= argc || strcmp(argv[i + 1], "--") == 0) die("each -- needs a NAME and a PROGRAM");
    if (command_count == MAX_COMMANDS) die("too many commands");
    commands[command_count].name = argv[i];
    commands[command_count].argv = &argv[i + 1];
    ++command_count;
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
  }
  if (command_count == 0) die("no commands");
  if (blocks > rounds) blocks = rounds;
  int references[MAX_REFERENCES];
  if (reference_count == 0) reference_names[reference_count++] = commands[0].name;
  for (int r = 0; r < reference_count; ++r) {
    references[r] = find_command(reference_names[r]);
    if (references[r] < 0) die("a reference (-c) names no command");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  for (int c = 0; c < command_count; ++c) {
    commands[c].runs = calloc((size_t)rounds, sizeof(struct Run));
    if (!commands[c].runs) die("out of memory");
  }
  double* scratch = calloc((size_t)rounds, sizeof(double));
  if (!scratch) die("out of memory");
  rng_state = seed;
  int order[MAX_COMMANDS];
  for (int c = 0; c < command_count; ++c) order[c] = c;
  for (int round = -warmup; round < rounds; ++round) {
    shuffle(order, command_count);
    for (int k = 0; k < command_count; ++k) {
      struct Command* c = &commands[order[k]];
      struct Run r = run_once(c, &actions);
      if (round >= 0) c->runs[round] = r;
    }
  }

  if (tsv_path) {
    FILE* tsv = fopen(tsv_path, "w");
    if (!tsv) die("cannot write the -o file");
    fputs("round\tcommand\tms\tuser_ms\tsys_ms\tfaults\n", tsv);
    for (int round = 0; round < rounds; ++round) {
      for (int c = 0; c < command_count; ++c) {
        const struct Run* r = &commands[c].runs[round];
        fprintf(tsv, "%d\t%s\t%.4f\t%.3f\t%.3f\t%ld\n", round, commands[c].name, r->ms, r->user_ms,
                r->sys_ms, r->faults);
      }
    }
    if (fclose(tsv) != 0) die("cannot write the -o file");
  }

  printf(
      "%d rounds after %d warm-up rounds, seed %#llx; spread: lowest-highest ratio over %d blocks "
      "of rounds\n\n",
      rounds, warmup, (unsigned long long)seed, blocks);
  printf("| command | median ms | p10 ms | p90 ms | user ms | sys ms | minor faults |");
  for (int r = 0; r < reference_count; ++r)
    printf(" / %s | spread |", commands[references[r]].name);
  printf("\n|---|---:|---:|---:|---:|---:|---:|");
  for (int r = 0; r < reference_count; ++r) printf("---:|---|");
  printf("\n");
  for (int c = 0; c < command_count; ++c) {
    const struct Command* cmd = &commands[c];
    double user = 0, sys = 0;
    for (int k = 0; k < rounds; ++k) {
      user += cmd->runs[k].user_ms;
      sys += cmd->runs[k].sys_ms;
    }
    double med = field_median(cmd, 0, rounds, MS, scratch);  // leaves scratch sorted
    double p10 = percentile(scratch, rounds, 0.1), p90 = percentile(scratch, rounds, 0.9);
    double faults = field_median(cmd, 0, rounds, FAULTS, scratch);
    printf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.0f |", cmd->name, med, p10, p90,
           user / rounds, sys / rounds, faults);
    for (int r = 0; r < reference_count; ++r) {
      const struct Command* ref = &commands[references[r]];
      double ratio = med / field_median(ref, 0, rounds, MS, scratch);
      double low = 0, high = 0;
      for (int b = 0; b < blocks; ++b) {
        int from = (int)((long)rounds * b / blocks), to = (int)((long)rounds * (b + 1) / blocks);
        double x =
            field_median(cmd, from, to, MS, scratch) / field_median(ref, from, to, MS, scratch);
        if (b == 0 || x < low) low = x;
        if (b == 0 || x > high) high = x;
      }
      printf(" %.3f | %.3f-%.3f |", ratio, low, high);
    }
    printf("\n");
  }
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
