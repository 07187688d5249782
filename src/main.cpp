/*
 * Hands the command line to cmd::Execute, whose result becomes the exit status.
 */
#include "cmd/root.h"

int main(int argc, char** argv) {
  return cmd::Execute(TVANE_VERSION, argc, argv);
}
