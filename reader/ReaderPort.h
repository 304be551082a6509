// What the pages learn of the reader's port beyond the answer texts: that the
// device went away, and why a port did not open. The reader library
// implements these beside the operations of Velmar_dll.h, and the tests'
// scripted library stands in for them.
#pragma once

#include <string>

// Whether an operation has found the reader's device gone away (unplugged,
// hung up) since the last OpenCom. The library has then closed the port:
// that operation and every one after it get the 0x2E frame.
bool ReaderPortGone();

// Why the last OpenCom failed, for people: the device and the reason, with
// what to do about it, for example "/dev/ttyUSB0: busy (open in another
// program)".
std::string OpenComFailureReason();
