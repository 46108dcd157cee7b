#include "conv/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  sumi::platform_init_stdio();
  return sumi::driver_main(argc, argv);
}
