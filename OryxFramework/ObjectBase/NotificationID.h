#pragma once
// Notification identifiers: names interned in one process-wide registry. The
// identifier used at run time is the address of the registry's copy of the
// name, so two identifiers are equal exactly when their pointers are.
#include "Utilities/Storage/StringFwd.h"

namespace Oryx {

// The interned pointer of `name`, registering it on first use. An interned
// pointer is returned unchanged; names are compared case-sensitively. A null
// or empty name gives null.
const char16_t* RegisterNotificationID(const char16_t* name);

// The name of an interned identifier; the empty string for a pointer the
// registry did not hand out (identity is compared, not text).
String GetNotificationName(const char16_t* id);

} // namespace Oryx
