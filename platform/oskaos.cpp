// The platform's operating-system layer.
#include "platform/oskaos.h"

#include <unistd.h>

namespace OSKA_OS {

int access(const char* path, int mode, const char* /*encoding*/) {
  if (path == nullptr) return -1;
  return ::access(path, mode) == 0 ? 0 : -1;
}

}  // namespace OSKA_OS
