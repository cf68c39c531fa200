#include "base/module_context.h"

namespace zyra {

module_context& module_context::get() {
  // Built on first use, so that any static object of the library may read it.
  static module_context context;
  return context;
}

}  // namespace zyra
