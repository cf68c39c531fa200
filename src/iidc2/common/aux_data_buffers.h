// The auxiliary data buffers of an IIDC2 camera, alike in both generations: the host chooses how
// many (4 to 32), each holds 128 KiB, and neither reaches a camera register.
#pragma once

#include "base/result.h"
#include "viewcore/property.h"

namespace zyra {

// AUX DATA BUFFER COUNT writable over its range, AUX DATA BUFFER SIZE a fixed figure.
void publish_auxdatabuffers(zyra_property& count, zyra_property& size);

// A set of either property: the count is stored as it is, the size is not the host's to change.
result set_auxdatabuffer(zyra_property& property, const zyra_property& count, const zyra_property& size, double value);

}  // namespace zyra
