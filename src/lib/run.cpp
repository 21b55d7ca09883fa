#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

namespace zarnu {
// Placeholder until the desktop shell lands.
void run(int, char**) {
  std::fputs("zarnu-tiv: the desktop shell is not built yet\n", stderr);
  std::exit(1);
}
}  // namespace zarnu
