/*
 * Readies the standard streams, expands the arguments, then exits with the driver's result.
 */
#include "conv/driver.h"
#include "expand/tokenize.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  sumi::platform_init_stdio();
  sumi::expand_command_line(&argc, &argv);
  return sumi::driver_main(argc, argv);
}
