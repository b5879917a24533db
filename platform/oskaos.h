// The platform's operating-system layer.
//
// Thread safety: safe to call from several threads at once.
#ifndef COMMON_CLIENT_PLATFORM_OSKAOS_H_
#define COMMON_CLIENT_PLATFORM_OSKAOS_H_

#include "platform/export.h"

namespace OSKA_OS {

// POSIX access(2) on `path` with `mode`: 0 when allowed, -1 otherwise (also
// for a null path). `encoding` names the path's encoding; paths are passed
// to the system unchanged, so only "UTF-8" or null are expected.
OSKA_PLATFORM_API int access(const char* path, int mode, const char* encoding);

}  // namespace OSKA_OS

#endif  // COMMON_CLIENT_PLATFORM_OSKAOS_H_
