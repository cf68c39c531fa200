/* Compiles the bridge contract as C, so that its layout checks run in a C compiler too, and hands
 * the sizes it sees to the C++ side of the test. */
#include "zyra/bridge.h"

size_t bridge_header_c_size(int which);

size_t bridge_header_c_size(int which) {
  switch (which) {
    case 0:
      return sizeof(grab_alloc_buffers);
    case 1:
      return sizeof(grab_attach_userbuffers);
    case 2:
      return sizeof(grab_copy_frame);
    case 3:
      return offsetof(grab_alloc_buffers, region_list);
    default:
      return sizeof(grab_named_param_request);
  }
}
