#pragma once

namespace zarnu {
// The process's spine: configures everything and runs the window event loop.
// Never returns; the process ends from inside the loop.
[[noreturn]] void run(int argc, char** argv);
}
