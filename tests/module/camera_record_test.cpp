// A host creates a record file through the record object, binds it to a camera with the attach
// request, and the camera's frames go into it; the camera lets go of the file when the host
// detaches, closes the camera or the camera goes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "../recording/zyimg_reader.h"
#include "../viewcore/test_view.h"
#include "module/camera_object.h"
#include "module/record_proxy.h"
#include "platform/process.h"
#include "recording/record_file.h"
#include "recording/record_registry.h"
#include "viewcore/record_link.h"

namespace zyra {
namespace {

constexpr int32_t image_width = 8;
constexpr int32_t image_height = 4;
// Two bytes a pixel: 8 pixels make 16 bytes, and 4 rows make a frame of 64.
constexpr int32_t row_bytes = 16;
constexpr int32_t frame_bytes = row_bytes * image_height;
constexpr int32_t frame_header_bytes = 16;  // after the image of every frame
constexpr int32_t record_bytes = frame_bytes + frame_header_bytes;
// Frame 4 takes the slot of frame 0 again.
constexpr int32_t ring_frames = 4;

// A camera view whose ring the test fills: frame n holds the byte n.
class ring_view final : public testing::test_view {
 public:
  // The model and the image size set here are what the first test expects to find in the recorded
  // session.
  ring_view() {
    m_textModel = "Z-RING";
    m_imageFormatCache.image_width = image_width;
    m_imageFormatCache.image_height = image_height;
    m_imageFormatCache.image_row_bytes = row_bytes;
  }
  // Fills the whole record, frame header included, and then notes which frame the slot holds.
  // Frame 5, for example, goes to slot 1 and replaces frame 1.
  void deliver(int32_t frame) {
    const auto slot = static_cast<std::size_t>(frame % ring_frames);
    m_ring[slot].fill(static_cast<uint8_t>(frame));
    m_slotFrames[slot] = frame;
  }
  // Hands out the ring's own memory, so the bytes change once a frame four later is delivered. The
  // stamp is the number of the frame the slot holds now, which can differ from the one asked for;
  // a slot not filled yet gives -1 and still ZYRA_OK.
  result get_framebuffer_withtime(int32_t frame, uint8_t*& pointer, int32_t& bytes, int32_t& stamp, bool) override {
    const auto slot = static_cast<std::size_t>(frame % ring_frames);
    pointer = m_ring[slot].data();
    bytes = record_bytes;
    stamp = m_slotFrames[slot];
    return ZYRA_OK;
  }
  result get_framestamp_direct(int32_t frame, int32_t& stamp, bool) override {
    stamp = m_slotFrames[static_cast<std::size_t>(frame % ring_frames)];
    return ZYRA_OK;
  }

 private:
  std::array<std::array<uint8_t, record_bytes>, ring_frames> m_ring{};
  // Zeros here would claim that frame 0 is in every slot.
  std::array<int32_t, ring_frames> m_slotFrames{-1, -1, -1, -1};
};

// The camera owns the view; the plain pointer only lets a test reach it and is dead once the
// camera is reset.
struct camera_under_test {
  ring_view* view;
  std::unique_ptr<zyraview> camera;
};

camera_under_test open_camera() {
  auto view = std::make_unique<ring_view>();
  // Taken before the move, which leaves the unique_ptr empty.
  ring_view* raw = view.get();
  auto camera = std::make_unique<zyraview>(std::move(view));
  EXPECT_EQ(camera->open_view(nullptr, true).code(), ZYRA_OK);
  return {raw, std::move(camera)};
}

// Sends a request through dispatch as a host does. Cameras and the record object share this entry,
// and the record handle travels in buf2 for both.
int32_t send(zyrabase& target, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{.code = code, .arg = 0, .buf = block, .bufsize = size, .buf2 = handle};
  return target.dispatch(&param);
}

// Gives each test a record object and a folder named after the process, so that test processes
// running side by side do not meet in one file. The destructor's body removes the folder while
// m_proxy still exists, so a test closes its file before it ends.
class camera_record_fixture : public ::testing::Test {
 protected:
  camera_record_fixture()
      : m_folder(std::filesystem::temp_directory_path() /
                 ("zyra_camera_record_" + std::to_string(platform::current_process_id()))) {
    std::filesystem::create_directories(m_folder);
  }
  ~camera_record_fixture() override { std::filesystem::remove_all(m_folder); }

  // Creates the file and returns its handle. The path is kept in the member, so the pointer in the
  // block stays valid during the request and read_file later opens the same file; a second call
  // would make read_file look at the newer one.
  void* create(const std::string& name, int32_t max_frames = 8) {
    m_path = (m_folder / name).string() + ".img";
    zyrarec_create block{.size = sizeof(zyrarec_create), .path = m_path.c_str(), .maxFrames = max_frames};
    EXPECT_EQ(send(m_proxy, ZYRAFN_REC_CREATE, &block, sizeof block, nullptr), ZYRA_OK);
    return block.handle;
  }
  // A null handle detaches the camera from its file.
  int32_t attach(zyrabase& camera, void* handle) { return send(camera, ZYRAFN_CAP_RECORD, nullptr, 0, handle); }
  // What the capture workers do with each frame of a camera bound to `handle`.
  static void record(ring_view& view, void* handle, int32_t first, int32_t count) {
    const std::shared_ptr<recfile> file = record_registry_find(handle);
    ASSERT_TRUE(file);
    for (int32_t frame = first; frame < first + count; ++frame) {
      // The frame must be in the ring, and its stamps set, before it is queued, as the writing may
      // begin at once.
      view.deliver(frame);
      record_set_stamps(*file, 0, 0, stamp_of(frame), time_of(frame));
      ASSERT_EQ(record_queue_frame(*file, frame, record_stamp_bytes(*file)).code(), ZYRA_OK);
    }
    while (record_frame_count(*file) < first + count) std::this_thread::yield();
  }
  static int32_t stamp_of(int32_t frame) { return 1000 + frame; }
  // The frame number sits in the upper half and a fixed 7 in the lower: frame 2 gives 0x200000007.
  // A time cut to 32 bits or with its halves swapped would not match.
  static int64_t time_of(int32_t frame) { return (int64_t{frame} << 32) | 7; }
  // A recorded frame read back through the record object, as a lock or as a copy of the whole
  // image; its pixels must be the frame's bytes and its stamps the ones recorded with it.
  void expect_read_back(void* handle, int32_t frame, bool lock) {
    std::array<uint8_t, 64> block{};
    // The fill value differs from the bytes of the frames read here, 0 to 2, so a pixel that was
    // not copied shows.
    std::vector<uint8_t> image(frame_bytes, 0xCC);
    // A lock passes null and gets a pointer back in the same place; a copy passes the buffer to
    // fill.
    uint8_t* destination = lock ? nullptr : image.data();
    const int32_t fields[] = {static_cast<int32_t>(block.size()), 0, 0, frame};
    std::memcpy(block.data(), fields, sizeof fields);
    std::memcpy(block.data() + 16, &destination, sizeof destination);
    const int32_t region[] = {row_bytes, 0, image_width, image_height, 0, 0};
    std::memcpy(block.data() + 24, region, sizeof region);
    ASSERT_EQ(send(m_proxy, lock ? ZYRAFN_REC_LOCKFRAME : ZYRAFN_REC_COPYFRAME, block.data(),
                   static_cast<int32_t>(block.size()), handle),
              ZYRA_OK)
        << "frame " << frame;
    const uint8_t* pixels = image.data();
    if (lock) std::memcpy(&pixels, block.data() + 16, sizeof pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + frame_bytes), std::vector<uint8_t>(frame_bytes, frame));
    int64_t time = 0;
    int32_t stamp = 0;
    std::memcpy(&time, block.data() + 48, sizeof time);
    std::memcpy(&stamp, block.data() + 56, sizeof stamp);
    EXPECT_EQ(stamp, stamp_of(frame));
    EXPECT_EQ(time, time_of(frame));
  }
  // Reads the file from disk in one go; the test calls it after the file's close request, when the
  // recording is complete.
  testing::zyimg_reader read_file() const {
    std::ifstream in(m_path, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return testing::zyimg_reader(std::move(bytes));
  }

  std::filesystem::path m_folder;
  std::string m_path;
  zyraproxy m_proxy;
};

TEST_F(camera_record_fixture, a_host_records_a_camera_into_a_file_that_a_reader_walks) {
  camera_under_test under = open_camera();
  void* handle = create("run");
  ASSERT_EQ(attach(*under.camera, handle), ZYRA_OK);
  record(*under.view, handle, 0, 3);
  // Frames can be read while the camera is still attached, and again after it has let go, both as
  // a lock and as a copy.
  expect_read_back(handle, 1, true);
  expect_read_back(handle, 2, false);
  ASSERT_EQ(attach(*under.camera, nullptr), ZYRA_OK) << "null lets go";
  expect_read_back(handle, 0, false);
  expect_read_back(handle, 2, true);
  ASSERT_EQ(send(m_proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);

  const testing::zyimg_reader file = read_file();
  // One attach made one session.
  ASSERT_EQ(file.sessions.size(), 1u);
  const testing::zyimg_reader::session& session = file.sessions.front();
  EXPECT_EQ(session.model, "Z-RING");
  ASSERT_EQ(session.views.size(), 1u);
  EXPECT_EQ(session.views[0].width, image_width);
  EXPECT_EQ(session.views[0].height, image_height);
  ASSERT_EQ(session.frames.size(), 3u);
  for (std::size_t frame = 0; frame < session.frames.size(); ++frame)
    EXPECT_EQ(session.frames[frame], std::vector<std::byte>(frame_bytes, static_cast<std::byte>(frame)));
}

// Each refusal is brought about by one condition, which is put right again before the next, so
// that every code has a single cause.
TEST_F(camera_record_fixture, attaching_gives_the_codes_of_a_camera_that_cannot_record_now) {
  camera_under_test first = open_camera();
  camera_under_test second = open_camera();
  void* handle = create("busy");
  // Its address is not null but belongs to no record file, so the attach has to refuse it.
  int32_t not_a_file = 0;
  EXPECT_EQ(attach(*first.camera, &not_a_file), ZYRAERR_INVALIDRECHANDLE);

  first.view->m_moduleOptions |= module_option::no_recording;
  EXPECT_EQ(attach(*first.camera, handle), ZYRAERR_NOTSUPPORT);
  first.view->m_moduleOptions = flags<module_option>{};
  first.view->m_status = 3;
  EXPECT_EQ(attach(*first.camera, handle), ZYRAERR_NOTREADY);
  first.view->m_status = 1;
  EXPECT_EQ(attach(*first.camera, handle), ZYRAERR_BUSY);
  // With status 2 the same camera and handle are accepted below, which shows that the refusals
  // left nothing behind.
  first.view->m_status = 2;

  ASSERT_EQ(attach(*first.camera, handle), ZYRA_OK);
  EXPECT_EQ(attach(*second.camera, handle), ZYRAERR_ALREADYOCCUPIED);
  EXPECT_EQ(attach(*first.camera, nullptr), ZYRA_OK);
  EXPECT_EQ(attach(*second.camera, handle), ZYRA_OK) << "the file is free again";
  EXPECT_EQ(send(m_proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
}

TEST_F(camera_record_fixture, with_aligned_recording_a_session_with_frames_takes_no_second_attach) {
  // Set before the file is created. The test above attaches a second time to a file without this
  // alignment and without frames, and there it is accepted.
  m_proxy.set_record_alignment(512);
  camera_under_test under = open_camera();
  void* handle = create("aligned");
  ASSERT_EQ(attach(*under.camera, handle), ZYRA_OK);
  // One written frame is enough to make the second attach fail.
  record(*under.view, handle, 0, 1);
  ASSERT_EQ(attach(*under.camera, nullptr), ZYRA_OK);
  EXPECT_EQ(attach(*under.camera, handle), ZYRAERR_RECALIGNMENT);
  EXPECT_EQ(send(m_proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
}

TEST_F(camera_record_fixture, a_camera_lets_go_of_its_file_when_it_closes_or_goes) {
  void* handle = create("gone");
  {
    camera_under_test closed = open_camera();
    ASSERT_EQ(attach(*closed.camera, handle), ZYRA_OK);
    record(*closed.view, handle, 0, 2);
    ASSERT_EQ(closed.camera->close_view(true, true).code(), ZYRA_OK);
    // Checked while the camera object still exists, so it is close_view and not the destructor
    // that ended the writing. The handle is still found, because the host has not closed the file.
    EXPECT_FALSE(record_is_writing(*record_registry_find(handle)));
  }
  {
    camera_under_test deleted = open_camera();
    ASSERT_EQ(attach(*deleted.camera, handle), ZYRA_OK) << "the closed camera let go";
    // The camera goes without a detach or a close_view, so its destructor has to free the file.
    deleted.camera.reset();
  }
  camera_under_test last = open_camera();
  EXPECT_EQ(attach(*last.camera, handle), ZYRA_OK) << "the deleted camera let go";
  EXPECT_EQ(attach(*last.camera, nullptr), ZYRA_OK);
  // Closing the file reaches no camera that has gone.
  EXPECT_EQ(send(m_proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
}

}  // namespace
}  // namespace zyra
