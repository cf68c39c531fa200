#include "platform/pipes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "platform/time.h"

namespace zyra::platform {
namespace {

constexpr const char* pipe_name = "\\\\.\\pipe\\zyra_platform_test";

std::span<const std::byte> bytes_of(const char* text) { return std::as_bytes(std::span(text, std::strlen(text))); }

std::string read_text(message_pipe& pipe, std::size_t room = 64) {
  std::vector<std::byte> buffer(room);
  std::optional<std::size_t> got = pipe.read(buffer);
  if (!got) return "<nothing>";
  return {reinterpret_cast<const char*>(buffer.data()), *got};
}

TEST(MessagePipe, ServerAndClientExchangeWholeMessages) {
  message_pipe server;
  ASSERT_TRUE(server.create_server(pipe_name, 2, 1024));
  std::thread client_side([] {
    message_pipe client;
    ASSERT_TRUE(client.connect(pipe_name, 5000));
    ASSERT_TRUE(client.write(bytes_of("zyra.get exposure")));
    ASSERT_TRUE(client.write(bytes_of("second")));
    EXPECT_EQ(read_text(client), "OK 0.01");
  });
  ASSERT_TRUE(server.accept());
  EXPECT_EQ(read_text(server), "zyra.get exposure") << "one message a read, not a stream";
  EXPECT_EQ(read_text(server, 3), "sec") << "a longer message is cut to the buffer";
  ASSERT_TRUE(server.write(bytes_of("OK 0.01")));
  client_side.join();
  EXPECT_EQ(read_text(server), "<nothing>") << "the client has gone";
  server.disconnect();
}

// A test program's pipes live in a name space of its own, which shows in the system's name: a client
// outside it does not reach them, one inside reaches them under their plain names.
TEST(MessagePipe, ANameSpaceKeepsItsPipesApart) {
  set_pipe_name_space("zyra_space_");
  EXPECT_EQ(spaced_pipe_name(pipe_name), "\\\\.\\pipe\\zyra_space_zyra_platform_test");
  EXPECT_EQ(spaced_pipe_name("plain"), "plain") << "only names of the system's form";
  message_pipe server;
  ASSERT_TRUE(server.create_server(pipe_name, 1, 1024));
  set_pipe_name_space("");
  message_pipe outside;
  EXPECT_FALSE(outside.connect(pipe_name, 10));
  set_pipe_name_space("zyra_space_");
  message_pipe inside;
  EXPECT_TRUE(inside.connect(pipe_name, 5000));
  set_pipe_name_space("");
}

// A name of any length, however deep the folder that holds the pipes, makes a pipe; two long names
// that differ only at their ends stay two pipes.
TEST(MessagePipe, ALongNameMakesAPipeOfItsOwn) {
  constexpr std::size_t k_longName = 200;
  const std::string stem = "\\\\.\\pipe\\zyra$" + std::string(k_longName, 'x');
  const std::string first = stem + "@1";
  const std::string second = stem + "@2";
  message_pipe server;
  ASSERT_TRUE(server.create_server(first.c_str(), 1, 1024));
  message_pipe other;
  EXPECT_FALSE(other.connect(second.c_str(), 10)) << "a name that differs at its end is another pipe";
  std::thread client_side([&] {
    message_pipe client;
    ASSERT_TRUE(client.connect(first.c_str(), 5000));
    ASSERT_TRUE(client.write(bytes_of("zyra.get exposure")));
  });
  ASSERT_TRUE(server.accept());
  EXPECT_EQ(read_text(server), "zyra.get exposure");
  client_side.join();
  server.disconnect();
}

// The server replies and lets its client go at once; the client reads the reply afterwards.
TEST(MessagePipe, AReplyOutlivesTheServersDisconnect) {
  message_pipe server;
  ASSERT_TRUE(server.create_server(pipe_name, 1, 1024));
  std::thread client_side([] {
    message_pipe client;
    ASSERT_TRUE(client.connect(pipe_name, 5000));
    ASSERT_TRUE(client.write(bytes_of("zyra.get exposure")));
    sleep_ms(50);
    EXPECT_EQ(read_text(client), "OK 0.01") << "the disconnect threw the reply away";
  });
  ASSERT_TRUE(server.accept());
  EXPECT_EQ(read_text(server), "zyra.get exposure");
  ASSERT_TRUE(server.write(bytes_of("OK 0.01")));
  server.disconnect();
  client_side.join();
}

// A client that sends and leaves before the server accepts it is still met, as a connection that
// reads its message and then nothing; a client after it is served as well.
TEST(MessagePipe, AClientThatLeftBeforeTheAcceptIsStillMet) {
  message_pipe server;
  ASSERT_TRUE(server.create_server(pipe_name, 1, 1024));
  {
    message_pipe leaving;
    ASSERT_TRUE(leaving.connect(pipe_name, 5000));
    ASSERT_TRUE(leaving.write(bytes_of("first")));
  }
  EXPECT_TRUE(server.accept());
  EXPECT_EQ(read_text(server), "first");
  EXPECT_EQ(read_text(server), "<nothing>");
  server.disconnect();
  std::thread later([] {
    message_pipe client;
    ASSERT_TRUE(client.connect(pipe_name, 5000));
    ASSERT_TRUE(client.write(bytes_of("second")));
  });
  EXPECT_TRUE(server.accept());
  EXPECT_EQ(read_text(server), "second");
  later.join();
  server.disconnect();
}

TEST(MessagePipe, InstancesOfOneNameAreLimited) {
  message_pipe first;
  message_pipe second;
  message_pipe third;
  ASSERT_TRUE(first.create_server(pipe_name, 2, 1024));
  ASSERT_TRUE(second.create_server(pipe_name, 2, 1024));
  EXPECT_FALSE(third.create_server(pipe_name, 2, 1024));
  first.close();
  EXPECT_TRUE(third.create_server(pipe_name, 2, 1024));
}

TEST(MessagePipe, CancelEndsABlockedAcceptAndTheCallsAfterIt) {
  message_pipe server;
  ASSERT_TRUE(server.create_server(pipe_name, 1, 1024));
  std::thread canceller([&] {
    sleep_ms(5);
    server.cancel();
  });
  EXPECT_FALSE(server.accept());
  canceller.join();
  EXPECT_FALSE(server.accept());
}

TEST(MessagePipe, ConnectWithoutAServerGivesUp) {
  message_pipe client;
  EXPECT_FALSE(client.connect("\\\\.\\pipe\\zyra_nobody_listens", 10));
  EXPECT_FALSE(client.is_open());
  EXPECT_FALSE(client.write(bytes_of("x")));
}

}  // namespace
}  // namespace zyra::platform
