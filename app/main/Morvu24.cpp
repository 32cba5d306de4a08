// Morvu24: the recorder program.
#include <csignal>
#include <cstdio>
#include <unistd.h>

static volatile std::sig_atomic_t quitRequested = 0;
static void OnSignal(int) { quitRequested = 1; }

int main() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("Morvu24 started; press Ctrl-C to quit.\n");
  while (!quitRequested) pause();
  std::printf("Morvu24 ended.\n");
  return 0;
}
