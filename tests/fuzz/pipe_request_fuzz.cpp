// The requests of the remote-control pipes, as a client may send them: a property or device-text
// request of at most the bytes a pipe reads, answered for a camera with the permissions the first
// byte chooses, and the master pipe's argument tokens of the same text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"
#include "tests/viewcore/pipe_fake_view.h"
#include "viewcore/pipe_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const uint8_t choice = input.take<uint8_t>();
  const std::string_view request = input.rest_text().substr(0, zyra::pipe_request_limit);

  zyra::test::pipe_fake_view view;
  view.m_open = (choice & 4) == 0;
  const zyra::pipe_reply_style style{
      .permissions = zyra::flags<zyra::pipe_permission>::from_word(choice & 3),
      .successPrefix = (choice & 8) ? "" : "OK",
  };
  const std::string reply = zyra::answer_property_request(&view, style, request);
  if (reply.size() > zyra::pipe_reply_limit) __builtin_trap();  // the client's room

  zyra::pipe_token_reader tokens(request);
  for (std::string token = tokens.next(); !token.empty(); token = tokens.next()) {
    if (token.front() == '$') {
      const int32_t checksum = zyra::identity_checksum(token);
      zyra::receiver_pipe_name(zyra::receiver_base_name(view.identity()), checksum);
    }
  }
  return 0;
}
