#include "platform/console.h"

int main() {
  vl::console::outf("Vantrell {}", VL_APP_VERSION);
  return 0;
}
