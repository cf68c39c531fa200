// Host text commands of the combined camera. A "/0", "/1" or "/2" behind the command word chooses
// the camera that gets it and every later command without one; the choice is the module's, shared
// by every combined camera, as hosts that drive two pairs expect.
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>

#include "multiview/combined_view.h"
#include "platform/text.h"

namespace zyra {
namespace {

// Table index of the camera that gets text commands.
std::atomic<int32_t> g_textTarget{0};

constexpr size_t k_longestSuffixedCommand = 256;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void viewmulti::reset_textcommand_target() { g_textTarget.store(0); }

result viewmulti::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (command == nullptr || command[0] == '\0') return ZYRAERR_INVALIDPARAM;
  std::string text(command);
  size_t word = 0;
  while (word < text.size() && !is_space(text[word]) && text[word] != '/') ++word;
  if (word == 0) return ZYRAERR_INVALIDPARAM;
  if (word < text.size() && text[word] == '/') {
    const char digit = word + 1 < text.size() ? text[word + 1] : '\0';
    if (digit != '0' && digit != '1' && digit != '2') return ZYRAERR_INVALIDVIEW;
    if (word + 2 < text.size() && !is_space(text[word + 2])) return ZYRAERR_INVALIDVIEW;
    if (text.size() > k_longestSuffixedCommand) return ZYRAERR_NOMEMORY;
    g_textTarget.store(digit == '2' ? 1 : 0);
    text.erase(word, 2);
  }
  const int32_t target = g_textTarget.load();
  if (result answer = subview(target).exec_textcommand(text.c_str(), reply, reply_size); answer.code() != 0)
    return answer;
  if (!platform::equal_nocase(text, "VER")) return ZYRAERR_NONE;
  constexpr int32_t k_moduleVersion = 0x04000107;
  if (reply != nullptr && reply_size > 0) {
    reply[0] = '\0';
    viewbase::get_devicestring(k_moduleVersion, reply, reply_size).ignore();  // no version: an empty text
  }
  return ZYRA_OK;
}

}  // namespace zyra
