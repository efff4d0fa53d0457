/* The floor for `pellorin load` on an existing tree: a statically linked C
   program making the system calls that `pellorin load` makes once its
   C library has started (`strace -f pellorin load`): SIGXFSZ ignored, a
   status query of the configuration home and of its three directories, two
   of config.toml (without and with following a link; it exists, so it is not
   written), one of each of the 11 candidates of the settings search (all
   missing), then the line on standard output through stdio (a status query
   of the descriptor and one write). scripts/bench compares the two with
   strace. Built with cc -O2 -static by scripts/bench. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char* const tree[] = {"", "/logs", "/hosts", "/config"};
static const char* const extensions[] = {"json", "toml", "yaml",   "yml", "properties", "props",
                                         "prop", "hcl",  "dotenv", "env", "ini"};

static void query(const char* home, const char* rest, int follow) {
  char path[4096];
  struct stat st;
  snprintf(path, sizeof path, "%s/.pellorin%s", home, rest);
  (void)(follow ? stat(path, &st) : lstat(path, &st));
}

int main(void) {
  const char* home = getenv("HOME");
  if (home == NULL || strlen(home) > 3000) return 1;
  signal(SIGXFSZ, SIG_IGN);
  for (size_t i = 0; i < sizeof tree / sizeof *tree; ++i) query(home, tree[i], 1);
  query(home, "/config/config.toml", 0);
  query(home, "/config/config.toml", 1);
  for (size_t i = 0; i < sizeof extensions / sizeof *extensions; ++i) {
    char rest[64];
    snprintf(rest, sizeof rest, "/config/.config.%s", extensions[i]);
    query(home, rest, 1);
  }
  fputs("load called\n", stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
