/*
 * Program entry point: hands the arguments to run, which never returns.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { zarnu::run(argc, argv); }
