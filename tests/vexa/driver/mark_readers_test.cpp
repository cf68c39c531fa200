// Every mark that a model setup gives a camera is read where it was written. Each simulated camera
// type is identified and set up as the view does it; the marks it then carries in the camera
// state's option words and in its commands' synchronisation options and own options must each be
// tested by some branch of the driver, and every mark that a branch of the driver tests must be
// written by a setup or by the driver. The branches are found in the driver's sources, by the
// name of the mark: a mark written into one word and read from another has no reader by its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/model_tables.h"
#include "vexa_view_fixture.h"

namespace zyra {
namespace {

namespace fs = std::filesystem;

// Where a word of marks lives in the camera state, by the enumeration that names its bits.
struct mark_word {
  const char* names;
  std::function<uint32_t(vexa_camstate&)> bits;
};

const std::vector<mark_word>& camera_words() {
  static const std::vector<mark_word> words = {
      {"capability", [](vexa_camstate& c) { return c.m_capFlags.value(); }},
      {"setup_option", [](vexa_camstate& c) { return c.m_setupOptionBits.value(); }},
      {"view_option", [](vexa_camstate& c) { return c.m_viewFlags.value(); }},
      {"area_option", [](vexa_camstate& c) { return c.m_areaOptionBits.value(); }},
      {"capture_option", [](vexa_camstate& c) { return c.m_captureOptionBits.value(); }},
      {"calib_option", [](vexa_camstate& c) { return c.m_calibOptionBits.value(); }},
      {"hln_option", [](vexa_camstate& c) { return c.m_hlnOptionBits.value(); }},
      {"readout_option", [](vexa_camstate& c) { return c.m_readoutOptions.value(); }},
      {"amd_restore", [](vexa_camstate& c) { return c.m_amdRestoreBits.value(); }},
      {"output_option", [](vexa_camstate& c) { return c.m_optionBits.value(); }},
      {"trigger_option", [](vexa_camstate& c) { return c.m_triggerOptionBits.value(); }},
      {"feature_option", [](vexa_camstate& c) { return c.m_featureOptions.value(); }},
      {"start_control", [](vexa_camstate& c) { return c.m_startControlBits.value(); }},
      {"readback_option", [](vexa_camstate& c) { return c.m_readbackFlags.value(); }},
      {"host_correction", [](vexa_camstate& c) { return c.m_hostCorrectionBits.value(); }},
      {"size_option", [](vexa_camstate& c) { return c.m_sizeOptionBits.value(); }},
      {"mst_option", [](vexa_camstate& c) { return c.m_mstFlags.value(); }},
      {"timing_option", [](vexa_camstate& c) { return c.m_timingFlags.value(); }},
      {"count_range", [](vexa_camstate& c) { return c.m_countRangeFlags.value(); }},
  };
  return words;
}

// The marks of a command: its synchronisation options and the view's mark among its own options
// (the other bits of those are the command's working state).
constexpr uint32_t k_viewMark = static_cast<uint32_t>(cmd_option::view_mark);

// The commands that a branch of the driver tests by their member, so that the test can find them.
const std::map<std::string, std::function<command&(vexa_camstate&)>>& named_commands() {
  static const std::map<std::string, std::function<command&(vexa_camstate&)>> commands = {
      {"m_cmdAMD", [](vexa_camstate& c) -> command& { return c.m_cmdAMD; }},
      {"m_cmdCEG2", [](vexa_camstate& c) -> command& { return c.m_cmdCEG2; }},
  };
  return commands;
}

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The bits of each enumeration of marks, by name, as its header declares them: those of the
// camera's words, the synchronisation options, and the view's mark among a command's options.
std::map<std::string, std::map<std::string, uint32_t>> declared_marks() {
  const fs::path commands = fs::path(ZYRA_SOURCE_DIR) / "src/vexa/commands";
  std::map<std::string, std::map<std::string, uint32_t>> marks;
  const std::regex enumeration(R"(enum class (\w+) : uint32_t \{([^}]*)\})");
  const std::regex enumerator(R"((\w+) = (0x[0-9A-Fa-f]+|[0-9]+))");
  for (const char* header : {"state_bits.h", "command.h"}) {
    const std::string text = text_of(commands / header);
    for (std::sregex_iterator e(text.begin(), text.end(), enumeration), end; e != end; ++e) {
      const std::string body = (*e)[2];
      for (std::sregex_iterator b(body.begin(), body.end(), enumerator); b != end; ++b)
        marks[(*e)[1]][(*b)[1]] = static_cast<uint32_t>(std::stoul((*b)[2], nullptr, 0));
    }
  }
  std::erase_if(marks, [](const auto& names) {
    return names.first != "sync_option" && names.first != "cmd_option" &&
           std::ranges::none_of(camera_words(), [&](const mark_word& word) { return names.first == word.names; });
  });
  std::erase_if(marks["cmd_option"], [](const auto& mark) { return mark.second != k_viewMark; });
  return marks;
}

// A use of a mark in the driver's sources: which mark, on which command when the branch names one
// ("" for any), and where.
struct mark_use {
  std::string names;
  std::string mark;
  std::string member;
  std::string where;
};

struct mark_uses {
  std::vector<mark_use> reads;
  std::vector<mark_use> writes;
};

// Whether the mark at `at` in `line` is tested, written or cleared: by the nearest call or
// operator before it, else as the folder's habit has it (a setup writes, a driver branch reads).
enum class mark_access { read, write, clear };

mark_access access_at(const std::string& line, size_t at, bool setup) {
  struct operation {
    const char* text;
    mark_access access;
  };
  constexpr operation operations[] = {{"has(", mark_access::read},  {"has_any(", mark_access::read},
                                      {"set(", mark_access::write}, {"|=", mark_access::write},
                                      {"= ", mark_access::write},   {"clear(", mark_access::clear},
                                      {"if (", mark_access::read},  {"return ", mark_access::read}};
  size_t nearest = std::string::npos;
  mark_access access = setup ? mark_access::write : mark_access::read;
  const std::string before = line.substr(0, at);
  for (const operation& each : operations) {
    const size_t found = before.rfind(each.text);
    if (found != std::string::npos && (nearest == std::string::npos || found > nearest)) {
      nearest = found;
      access = each.access;
    }
  }
  return access;
}

// The uses of the marks in src/vexa, each by its access. The headers that declare the marks and
// their accessors are no branch.
mark_uses find_uses(const std::map<std::string, std::map<std::string, uint32_t>>& declared) {
  const fs::path vexa = fs::path(ZYRA_SOURCE_DIR) / "src/vexa";
  const std::regex token(R"(\b(\w+)::(\w+)\b)");
  const std::regex member_read(R"((m_cmd\w+)\.(?:is_state_flag_set\(\)|m_\w+\.has\(\w+::\w+\)))");
  const std::regex member_write(R"((m_cmd\w+)\.m_\w+\.set\(\w+::\w+\))");
  const std::set<std::string> declaring = {"state_bits.h", "command.h"};
  mark_uses uses;
  for (const auto& entry : fs::recursive_directory_iterator(vexa)) {
    const std::string extension = entry.path().extension().string();
    if ((extension != ".cpp" && extension != ".h") || declaring.contains(entry.path().filename().string())) continue;
    const bool setup = entry.path().parent_path().filename() == "setups";
    std::istringstream lines(text_of(entry.path()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (line.find("//") == line.find_first_not_of(' ')) continue;
      const std::string where = fs::relative(entry.path(), vexa).string() + ":" + std::to_string(number);
      std::smatch member;
      std::string read_member;
      std::string write_member;
      if (std::regex_search(line, member, member_read)) read_member = member[1];
      if (std::regex_search(line, member, member_write)) write_member = member[1];
      for (std::sregex_iterator t(line.begin(), line.end(), token), end; t != end; ++t) {
        const auto names = declared.find((*t)[1]);
        if (names == declared.end() || !names->second.contains((*t)[2])) continue;
        const mark_access access = access_at(line, static_cast<size_t>(t->position()), setup);
        if (access == mark_access::write) uses.writes.push_back({names->first, (*t)[2], write_member, where});
        if (access == mark_access::read) uses.reads.push_back({names->first, (*t)[2], read_member, where});
      }
      if (line.find("is_state_flag_set()") != std::string::npos)
        uses.reads.push_back({"cmd_option", "view_mark", read_member, where});
    }
  }
  return uses;
}

// The marks that a camera type carries once the view identified and set it up.
struct carried_mark {
  std::string names;
  uint32_t bit = 0;
  const command* cmd = nullptr;  // a mark of a command
};

// The identity that the bridge's identification gives a simulated model: its camera type by the
// model text, or by the model that the camera names as its origin where the type asks for that.
// Nothing for a model that the module does not offer.
std::optional<camera_identity> identify(const sim::vexa_model& model) {
  const std::string firmware(model.firmware.empty() ? std::string_view("1.00") : model.firmware);
  std::optional<camera_type> type = find_camera_type(model.model, firmware.c_str());
  if (!type.has_value()) return std::nullopt;
  camera_identity identity{};
  std::memcpy(identity.model, model.model.data(), std::min(model.model.size(), sizeof identity.model - 1));
  std::memcpy(identity.version, firmware.data(), std::min(firmware.size(), sizeof identity.version - 1));
  if ((type->flags & k_identAskOriginModel) != 0) {
    const auto origin = std::ranges::find(model.commands, std::string_view("ORG"), &sim::vexa_command_row::name);
    if (origin == model.commands.end()) return std::nullopt;
    std::memcpy(identity.originModel, origin->value.data(),
                std::min(origin->value.size(), sizeof identity.originModel - 1));
    type = find_camera_type(origin->value, firmware.c_str());
    if (!type.has_value()) return std::nullopt;
  }
  identity.type = type->type;
  identity.typeFlags = static_cast<int32_t>(type->flags);
  return identity;
}

// Models that answer like the others but whose type asks for no channel, or has no setup: the
// module never offers them, and the view does not set them up.
constexpr std::string_view k_unoffered[] = {"Z6101-95-12ERSP1", "Z6116-90", "Z6123-900", "Z6102-90"};

struct typed_camera : vexa_view_fixture {
  explicit typed_camera(const sim::vexa_model& model) : vexa_view_fixture(model) {}
  void TestBody() override {}

  bool set_up(const camera_identity& identity) { return make_view(false).init_camera_info(options, identity, nullptr); }
};

std::vector<carried_mark> marks_of(vexa_camstate& camera) {
  std::vector<carried_mark> carried;
  for (const mark_word& word : camera_words()) {
    const uint32_t bits = word.bits(camera);
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
      if ((bits & bit) != 0) carried.push_back({word.names, bit});
  }
  for (command* cmd : camera.commands()) {
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
      if ((cmd->m_syncOptions.value() & bit) != 0) carried.push_back({"sync_option", bit, cmd});
    if ((cmd->m_options.value() & k_viewMark) != 0) carried.push_back({"cmd_option", k_viewMark, cmd});
  }
  return carried;
}

std::string name_of(const std::map<std::string, std::map<std::string, uint32_t>>& declared, const std::string& names,
                    uint32_t bit) {
  if (const auto found = declared.find(names); found != declared.end()) {
    for (const auto& [mark, value] : found->second)
      if (value == bit) return mark;
  }
  return {};
}

// Marks that the driver tests, as its feature groups and camera state are specified, though no
// camera type that is set up here writes them: the camera-state record has some setups set them
// and only the view test them, and the setups of the types served today set none of them.
bool read_for_other_setups(const std::string& names, const std::string& mark) {
  static const std::set<std::pair<std::string, std::string>> marks = {
      {"capability", "smd_before_subarray"},
      {"capability", "grabber_named_size"},
      {"capability", "not_ready"},
      {"area_option", "line_binning"},
      {"feature_option", "mono_format_mark"},
      {"start_control", "keep_output_defaults"},
      // The EM gain warning and its protection reset that the view's word grants at identification.
      {"view_option", "view_capability_0x2000"},
      {"view_option", "view_capability_0x4000"},
  };
  return marks.contains({names, mark});
}

// Marks that setups store as their models have them though no branch tests them: the model block
// of the TDI base setup and the view mark of the Z6101-64-24W, which no feature group reads.
bool stored_for_no_branch(const std::string& names, const std::string& mark) {
  static const std::set<std::pair<std::string, std::string>> marks = {
      {"capability", "model_block_0x400"},
      {"setup_option", "view_mark"},
  };
  return marks.contains({names, mark});
}

TEST(mark_readers, every_mark_a_simulated_camera_type_carries_is_read_and_every_mark_read_is_written) {
  // A cross-compiled test program may run where the sources are out of its reach.
  if (!fs::exists(fs::path(ZYRA_SOURCE_DIR) / "src/vexa/commands/state_bits.h")) GTEST_SKIP() << "no sources";
  const auto declared = declared_marks();
  ASSERT_TRUE(declared.contains("capability") && declared.contains("sync_option")) << "no marks declared";
  const mark_uses uses = find_uses(declared);
  ASSERT_FALSE(uses.reads.empty()) << "no branch reads a mark";

  std::set<std::string> failures;
  // The marks carried by the commands that branches test by name, as "mark@member".
  std::set<std::string> carried_on_members;
  size_t typed = 0;
  for (const sim::vexa_model& model : sim::vexa_models()) {
    if (std::ranges::find(k_unoffered, model.model) != std::end(k_unoffered)) continue;
    const std::optional<camera_identity> identity = identify(model);
    if (!identity.has_value()) {
      failures.insert(std::string(model.model) + " has no camera type");
      continue;
    }
    typed_camera camera(model);
    if (!camera.set_up(*identity)) {
      failures.insert(std::string(model.model) + " is not set up");
      continue;
    }
    ++typed;
    vexa_camstate& state = camera.view->camera();
    std::map<const command*, std::string> members;
    for (const auto& [member, find] : named_commands()) members[&find(state)] = member;
    for (const carried_mark& mark : marks_of(state)) {
      const std::string name = name_of(declared, mark.names, mark.bit);
      const std::string member = mark.cmd != nullptr && members.contains(mark.cmd) ? members[mark.cmd] : "";
      const bool read = std::ranges::any_of(uses.reads, [&](const mark_use& use) {
        return use.names == mark.names && use.mark == name && (use.member.empty() || use.member == member);
      });
      if (name.empty() || (!read && !stored_for_no_branch(mark.names, name))) {
        failures.insert(std::string(model.model) + " carries " + mark.names +
                        "::" + (name.empty() ? "(unnamed bit)" : name) +
                        (mark.cmd != nullptr ? std::string(" on ") + std::string(mark.cmd->name()) : "") +
                        ", which no branch reads");
      }
      if (!member.empty()) carried_on_members.insert(mark.names + "::" + name + "@" + member);
    }
  }
  EXPECT_GT(typed, 20u) << "the simulated camera types were not set up";

  for (const mark_use& read : uses.reads) {
    if (!read.member.empty() && !named_commands().contains(read.member)) {
      failures.insert(read.where + " tests a mark of " + read.member + ", which this test does not know");
      continue;
    }
    const bool written = std::ranges::any_of(uses.writes, [&](const mark_use& write) {
      return write.names == read.names && write.mark == read.mark &&
             (read.member.empty() || write.member.empty() || write.member == read.member);
    });
    const bool written_on_member =
        read.member.empty() || carried_on_members.contains(read.names + "::" + read.mark + "@" + read.member) ||
        std::ranges::any_of(uses.writes, [&](const mark_use& write) {
          return write.names == read.names && write.mark == read.mark && write.member == read.member;
        });
    if ((!written || !written_on_member) && !read_for_other_setups(read.names, read.mark)) {
      failures.insert(read.where + " reads " + read.names + "::" + read.mark +
                      (read.member.empty() ? "" : " of " + read.member) + ", which nothing writes there");
    }
  }
  std::string all;
  for (const std::string& failure : failures) all += failure + "\n";
  EXPECT_EQ(all, "");
}

}  // namespace
}  // namespace zyra
