// A session start tells the host's recorder trace the alignment the module asks for, the camera's
// when one is asked for, and the file's create flags.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/api_trace.h"
#include "record_fakes.h"
#include "recording/record_file.h"
#include "zyra/host.h"

namespace zyra {
namespace {

// The recorder sink is module-wide, so the host object lives as long as the program.
struct value_recorder {
  zyratrace_object object{&k_functions, ZYRATRACE_VERSION_110};
  std::map<int32_t, int32_t> values;  // item id → value

  static int32_t receive(zyratrace_object* self, const void* record) {
    auto* host = reinterpret_cast<value_recorder*>(self);
    int32_t id = 0;
    int32_t value = 0;
    std::memcpy(&id, static_cast<const std::byte*>(record) + 36, sizeof id);
    std::memcpy(&value, static_cast<const std::byte*>(record) + 40, sizeof value);
    host->values[id] = value;
    return 1;
  }
  static constexpr zyratrace_functions k_functions{nullptr, &value_recorder::receive};
};

value_recorder& recorder() {
  static value_recorder host;
  return host;
}

constexpr int32_t requested_alignment_item = 0x440001;
constexpr int32_t camera_alignment_item = 0x440002;
constexpr int32_t create_flags_item = 0x440083;

TEST(session_trace, a_session_start_traces_the_alignments_and_the_create_flags) {
  ASSERT_TRUE(register_recorder_sink(&recorder().object));
  struct traced {
    int32_t requested;
    std::map<int32_t, int32_t> values;
  };
  for (const traced& one :
       {traced{0, {{requested_alignment_item, 0}, {create_flags_item, 0}}},
        traced{512, {{requested_alignment_item, 512}, {camera_alignment_item, 8}, {create_flags_item, 0}}}}) {
    testing::memory_file file;
    recfile record(testing::memory_opener(file));
    record.request_alignment(one.requested);
    ASSERT_EQ(record.recfile_create({.path = record_path{std::string("run.img")}, .maxFrames = 4}).code(), ZYRA_OK);
    testing::scripted_source camera(4, 64, 0);
    ASSERT_EQ(record.recfile_attach_camera(&camera).code(), ZYRA_OK);
    record_source_description description;
    description.views.push_back({.pixelType = 1, .width = 8, .height = 8, .rowBytes = 8, .frameBytes = 64});
    recorder().values.clear();
    ASSERT_EQ(record.recfile_start_session(description).code(), ZYRA_OK);
    EXPECT_EQ(recorder().values, one.values) << "requested " << one.requested;
    ASSERT_EQ(record.recfile_close().code(), ZYRA_OK);
  }
}

}  // namespace
}  // namespace zyra
