// The property overrides of a site's XML file, applied to every property of the catalogue, as
// writable and without a range until an override gives one, then put back as a group update
// would. The device takes every value it is sent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/xml_document.h"
#include "platform/text.h"
#include "viewcore/property.h"
#include "viewcore/property_catalogue.h"
#include "viewcore/property_table.h"
#include "viewcore/xml_overrides.h"

namespace zyra {
namespace {

class catalogue_camera : public override_target {
 public:
  catalogue_camera() {
    m_table.build([] { return std::make_unique<zyra_propcmd>(); });
    for (size_t i = 0; i < property_slot_count; ++i) {
      if (zyra_property* property = m_table.host(i)) property->set_attribute(prop_attr::readable | prop_attr::writable);
    }
  }

  zyra_property* find_propertybyname(std::string_view name) override {
    for (size_t i = 0; i < property_slot_count; ++i) {
      zyra_property* property = m_table.host(i);
      if (property != nullptr && platform::equal_nocase(property->get_name(), name)) return property;
    }
    return nullptr;
  }
  result prop_setgetvalue(zyra_property& property, double& value) override {
    property.set_value(value);
    value = property.get_elementvalue(0);
    return ZYRA_OK;
  }

 private:
  property_table m_table;
};

}  // namespace
}  // namespace zyra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::qXml document;
  if (!document.load_text(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  zyra::catalogue_camera camera;
  const zyra::kept_overrides kept = zyra::apply_propertyoverrides(document, zyra::open_override_point, camera);
  kept.reapply(camera);
  return 0;
}
