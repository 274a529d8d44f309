// The image knows no board, so its console goes nowhere. A sink for a real port takes this file's
// place; it may use no global data.

#include "boot/halt.h"

void boot_console_put(char /*character*/) {}
