// What a host finds when it walks the camera's properties: the next-id walk lists each property the
// camera has once, within the API level that the host's initialisation chose, each with its
// attributes, its name and the texts of its values; a property above that level is neither listed
// nor answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_modulePath;
using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

constexpr int32_t k_walkLimit = 2000;  // far more properties than any camera has

// One property of the analog camera at each catalogue level a host may see.
struct level_property {
  int32_t id;
  const char* name;
  int32_t level;
};

constexpr level_property k_levelProperties[] = {
    {0x00420130, "BIT PER CHANNEL", 300},
    {0x00400210, "SENSOR MODE", 310},
    {0x00420210, "IMAGE WIDTH", 310},
    {0x00420430, "RECORD FIXED BYTES PER FRAME", 400},
};

// How the host initialises the module, and the API level that gives: the text form alone keeps the
// module's first level, 305; "apiver" asks for 310; the record form always gives 400.
struct init_case {
  const char* name;
  const char* apiver;  // null: the record form
  int32_t level;
};

constexpr init_case k_inits[] = {
    {"the text form without an API version", "", 305},
    {"the text form with the latest API version", "|apiver=latest", 310},
    {"the record form", nullptr, 400},
};

int32_t initialise(const sim::zyra_host& host, const init_case& each) {
  if (each.apiver == nullptr) {
    const zyrainit_hostblock noOptions{};
    return host.initialize(zyrainit_record{sizeof(zyrainit_record), 0, &noOptions, k_modulePath});
  }
  const std::string text = std::string("regpath=") + k_modulePath + each.apiver;
  return host.initialize(text.c_str());
}

std::string name_of(const sim::zyra_host& host, void* camera, int32_t id, int32_t& answer) {
  char text[64] = {};
  zyraprop_name block{id, 0, text, sizeof text, 0};
  answer = request(host, camera, ZYRAFN_PROP_GETNAME, 0, &block, sizeof block);
  return text;
}

// Walks every listed property; each must answer its attributes and a name. What went wrong goes
// to `failure`.
std::set<int32_t> walk(const sim::zyra_host& host, void* camera, std::string& failure) {
  std::set<int32_t> listed;
  int32_t id = 0;
  for (int32_t n = 0; n < k_walkLimit; ++n) {
    int32_t next = 0;
    const int32_t answer = request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next);
    if (answer == ZYRAERR_NOPROPERTYID) return listed;
    if (answer != ZYRA_OK) {
      failure += "the walk after " + hex(id) + " answered " + hex(answer) + "; ";
      return listed;
    }
    if (!listed.insert(next).second) {
      failure += "the walk lists " + hex(next) + " twice; ";
      return listed;
    }
    id = next;
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
    const int32_t got = request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr);
    if (got < 0 || attr.id != id) failure += hex(id) + "'s attributes answer " + hex(got) + "; ";
    int32_t named = 0;
    if (name_of(host, camera, id, named).empty() || named < 0)
      failure += hex(id) + " has no name (" + hex(named) + "); ";
  }
  failure += "the walk does not end; ";
  return listed;
}

TEST(property_levels, the_walk_lists_names_and_answers_only_what_the_hosts_api_level_shows) {
  for (const init_case& each : k_inits) {
    SCOPED_TRACE(each.name);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure = expect_answer("init", initialise(host, each), ZYRA_OK);
      failure += expect_answer("enumerate", host.enumerate(), ZYRA_OK);
      void* camera = nullptr;
      failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
      if (camera == nullptr) return failure + "no camera handle; ";
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      const std::set<int32_t> listed = walk(host, camera, failure);
      for (const level_property& p : k_levelProperties) {
        const bool shown = p.level <= each.level;
        const std::string which = std::string(p.name) + " (level " + std::to_string(p.level) + ")";
        if (listed.contains(p.id) != shown) failure += which + (shown ? " is not listed; " : " is listed; ");
        zyra_propattr attr{.size = sizeof(zyra_propattr), .id = p.id};
        const int32_t got = request(host, camera, ZYRAFN_PROP_GETATTR, p.id, &attr, sizeof attr);
        if (!shown) {
          failure += expect_answer((which + "'s attributes").c_str(), got, ZYRAERR_INVALIDPROPERTY);
          continue;
        }
        int32_t named = 0;
        const std::string name = name_of(host, camera, p.id, named);
        if (name != p.name) failure += which + " is named \"" + name + "\" (" + hex(named) + "); ";
      }
      // A listed mode names its values; the analog camera's one sensor mode is the area.
      if (each.level >= 310) {
        double area = 1;
        char text[64] = {};
        zyraprop_valuetext block{0x00400210, 0, &area, 0, 0, text, sizeof text, 0};
        const int32_t got = request(host, camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block);
        if (got < 0 || std::string(text) != "AREA") failure += "SENSOR MODE 1 reads \"" + std::string(text) + "\"; ";
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure;
    });
  }
}

}  // namespace
}  // namespace zyra
