#include "lib/run.hpp"

int main(int argc, char** argv) { zarnu::run(argc, argv); }
