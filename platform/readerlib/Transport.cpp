/*
 * Maps each opening result to a fixed phrase; the strings are literals, so callers may keep the
 * pointer and must not free it.
 */
#include "platform/readerlib/Transport.h"

namespace readerlib {

const char* describe(OpenResult result)
{
    switch (result) {
    case OpenResult::Opened:
        return "opened";
    case OpenResult::Missing:
        return "no such device";
    case OpenResult::PermissionDenied:
        return "permission denied";
    case OpenResult::Busy:
        return "busy";
    case OpenResult::NotASerialDevice:
        return "not a serial device";
    // Shares the final return with any value outside the enumeration.
    case OpenResult::CannotOpen:
        break;
    }
    return "cannot open";
}

} // namespace readerlib
