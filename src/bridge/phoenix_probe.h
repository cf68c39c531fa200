// The cameras on Phoenix boards, found at module initialisation through the boards' own serial
// ports before any bridge library is loaded. The ports with a camera stay open, claimed against
// other processes, until enumeration or uninitialisation releases them with the library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/module_context.h"
#include "base/result.h"
#include "bridge/serial_port.h"

namespace zyra {

struct phoenix_ports {
  bool probed = false;  // the list exists: initialisation does not probe again
  std::vector<std::unique_ptr<portbase3>> ports;
  std::vector<std::string> models;  // the model on each kept port
  bool allLineSensors = false;      // every camera found is a first-generation line sensor
};

// Probes the boards once; ZYRAERR_CONFLICTCOMMPORT when two boards name the same COM port.
result probe_phoenix_boards(phoenix_ports& found, grabber_mode mode);
// Closes and deletes the ports and unloads the library.
void release_phoenix_ports(phoenix_ports& found);

}  // namespace zyra
