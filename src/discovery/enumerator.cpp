/*
 * Opens the channels of the loaded bridge libraries, queries them for cameras and returns the list
 * of views found. enumerate() builds a run for the request, whose steps pass results on through
 * the slots, viewCount and multichannelCandidate and so depend on their order: create, two query
 * passes, join, pair, take, close. Queries are started first and collected later, since one may
 * run on its slot's own thread. The enumerator owns the channel, sub-channel and joined bridges
 * and keeps them between calls, while slots get plain pointers to them. A call that ends with no
 * camera releases them all and unloads the libraries.
 */
#include "discovery/enumerator.h"

#include <cstring>
#include <string_view>

#include "base/registry.h"
#include "bridge/model_probe.h"
#include "discovery/camera_pairing.h"
#include "discovery/view_factory.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr const char* k_inquiryTimeoutValue = "initialize.inquiry.timeout";
constexpr const char* k_disableConnector2 = "disable.connector2";
constexpr int32_t k_cableMaskAll = 15;
// 6 is binary 0110 and drops bits 0 and 3 of the full mask, so a cable status of 9 passes 15 (9 &
// 15 = 9) but not this mask (9 & 6 = 0).
constexpr int32_t k_cableMaskWithoutConnector2 = 6;
constexpr int32_t k_defaultInquiryTimeoutMs = 300;
constexpr int32_t k_joinWithMatchedChannel = 2;
constexpr int32_t k_joinByModel = 0;
// A sub-channel whose camera id names a port of its own is a camera of another channel.
constexpr char k_portSeparator = ':';
constexpr const char* k_nullCameraName = "NUL";
constexpr size_t k_blockOptionRecordOffset = 8;
constexpr size_t k_recordOptionPointerOffset = 16;

constexpr const char* k_settingsSubkey = "Settings";
constexpr const char* k_inhibitNobuffering = "inhibit.nobuffering";
constexpr const char* k_recordAlignment = "zyrarec.alignment";

bool names_a_port(std::string_view cameraId) { return cameraId.find(k_portSeparator) != std::string_view::npos; }

// Copies the bytes instead of dereferencing a cast pointer, so the address needs no pointer
// alignment. Null is not caught here; extended_option_pointer() tests block and record first.
const void* read_pointer(const void* at) {
  const void* pointer = nullptr;
  std::memcpy(&pointer, at, sizeof pointer);
  return pointer;
}

}  // namespace

// Takes two hops and stops at the first null. Sizes cannot be checked: the block must have a
// readable pointer at its offset, and so must the record.
const void* extended_option_pointer(const void* block) {
  if (block == nullptr) return nullptr;
  const void* record = read_pointer(static_cast<const uint8_t*>(block) + k_blockOptionRecordOffset);
  if (record == nullptr) return nullptr;
  return read_pointer(static_cast<const uint8_t*>(record) + k_recordOptionPointerOffset);
}

// One enumeration: its slots, one a channel and then one a sub-channel, and the steps on them.
struct camera_enumerator::run {
  struct slot_place {
    int32_t channel;
    int32_t subchannel;  // -1 for the channel's own slot
  };

  // Both references must outlive the run, and m_channels must keep its size meanwhile, since
  // places stores indexes into it.
  camera_enumerator& owner;
  const enumeration_request& request;
  qRegistry moduleKey;
  // Entry i of slots belongs to entry i of places. With two channels, the second having two
  // sub-channels, places holds (0,-1), (1,-1), (1,0), (1,1).
  std::vector<std::unique_ptr<qThread_querycamera>> slots;
  std::vector<slot_place> places;
  // A gate for take_cameras() rather than an exact number of views, because sub-channels of a
  // leading channel are counted even without one.
  int32_t viewCount = 0;
  // Set by first-pass views alone; while it is false, join_channels() does nothing.
  bool multichannelCandidate = false;

  run(camera_enumerator& enumerator, const enumeration_request& asked)
      : owner(enumerator), request(asked), moduleKey(asked.moduleKeyPath.c_str()) {}

  channel_entry& channel_of(size_t slot) { return owner.m_channels[static_cast<size_t>(places[slot].channel)]; }
  grabbridge* bridge_of(size_t slot) {
    const slot_place place = places[slot];
    channel_entry& channel = owner.m_channels[static_cast<size_t>(place.channel)];
    if (place.subchannel < 0) return channel.bridge.get();
    return channel.subchannels[static_cast<size_t>(place.subchannel)].get();
  }
  // For a sub-channel slot the question goes to the bridge of its parent channel, not to its own.
  bool leads(size_t slot) {
    grabbridge* bridge = channel_of(slot).bridge.get();
    return bridge != nullptr && bridge->get_item1000042() != 0;
  }

  void create_slots() {
    // At least one of the two option sources is null, which is how view_factory::effective_kind()
    // tells a plain enumeration from an extended one.
    slot_settings settings{
        .enumerationText = request.extended ? nullptr : request.enumerationText,
        .extendedOptions = request.extended ? extended_option_pointer(request.enumerationBlock) : nullptr,
        .overrideXml = request.overrideXml,
        .allLineSensors = request.allLineSensors,
        .inquiryTimeoutMs = moduleKey.get_dword(nullptr, k_inquiryTimeoutValue, k_defaultInquiryTimeoutMs),
        .moduleOptions = request.moduleOptions,
        .drivers = request.drivers,
    };
    // The channel slots must all go in before the first sub-channel slot: the passes and
    // subchannel_slots() take a slot number below the channel count as the channel's own number.
    for (size_t channel = 0; channel < owner.m_channels.size(); ++channel)
      places.push_back({.channel = static_cast<int32_t>(channel), .subchannel = -1});
    for (size_t channel = 0; channel < owner.m_channels.size(); ++channel)
      for (size_t sub = 0; sub < owner.m_channels[channel].subchannels.size(); ++sub)
        places.push_back({.channel = static_cast<int32_t>(channel), .subchannel = static_cast<int32_t>(sub)});
    for (size_t slot = 0; slot < places.size(); ++slot) {
      slots.push_back(std::make_unique<qThread_querycamera>());
      slots.back()->configure(settings);
    }
  }

  // Starts a query without collecting it. A null bridge, such as close_unused_channels() leaves
  // behind in an earlier enumeration, is passed over.
  void start_query(size_t slot) {
    grabbridge* bridge = bridge_of(slot);
    if (bridge == nullptr) return;
    const channel_entry& channel = channel_of(slot);
    slots[slot]->query(channel.library->get_option_text().c_str(), channel.indexInLibrary, bridge, nullptr);
  }

  std::vector<size_t> subchannel_slots(size_t channelSlot) {
    std::vector<size_t> found;
    for (size_t slot = owner.m_channels.size(); slot < places.size(); ++slot)
      if (static_cast<size_t>(places[slot].channel) == channelSlot) found.push_back(slot);
    return found;
  }

  void first_pass() {
    // Whether a channel leads is asked of its bridge once: an answer that changed between the
    // queries and their collection would leave a query running while the pairing reads its view.
    std::vector<size_t> leading;
    for (size_t slot = 0; slot < owner.m_channels.size(); ++slot) {
      if (!leads(slot)) continue;
      leading.push_back(slot);
      const std::vector<size_t> subs = subchannel_slots(slot);
      // In selector mode the sub-channels are queried in place of their channel. One whose camera
      // id holds a colon gets no query, yet is still counted below. A channel without sub-channels
      // is queried itself in either mode.
      if (request.selectorMode && !subs.empty()) {
        for (size_t sub : subs)
          if (!names_a_port(channel_text(*bridge_of(sub), GRABSTR_CAMERAID, GRABSTR_SHORT_BYTES))) start_query(sub);
      } else {
        start_query(slot);
      }
    }
    // Collecting begins after the queries of all leading channels have been started, so that
    // queries on separate threads overlap instead of adding up their timeouts.
    for (size_t slot : leading) {
      collect(slot);
      for (size_t sub : subchannel_slots(slot)) {
        slots[sub]->wait();
        slots[sub]->apply_options();
        ++viewCount;  // a sub-channel is a camera with or without a view
      }
    }
  }

  void collect(size_t slot) {
    // The dereference below relies on apply_options() returning a view whenever wait() answered
    // true.
    if (!slots[slot]->wait()) return;
    ++viewCount;
    viewbase* view = slots[slot]->apply_options();
    if (multigrabber_model_kind(*view) != multigrabber_kind::none) multichannelCandidate = true;
  }

  // Gives channels without a view another chance, both those that do not lead and those whose
  // first query found nothing. The cable status must share a bit with the mask, a camera must be
  // present and control_1b30() must succeed before the query starts. Sub-channel slots are not
  // visited.
  void second_pass() {
    const int32_t mask =
        moduleKey.get_dword(nullptr, k_disableConnector2, 0) != 0 ? k_cableMaskWithoutConnector2 : k_cableMaskAll;
    // Only slots started here are waited for, so a view of the first pass is not counted twice.
    std::vector<size_t> started;
    for (size_t slot = 0; slot < owner.m_channels.size(); ++slot) {
      grabbridge* bridge = bridge_of(slot);
      // A slot that found its camera in the first pass keeps it.
      if (bridge == nullptr || slots[slot]->view() != nullptr) continue;
      if ((bridge->get_cable_status() & mask) == 0 || bridge->get_camera_present() == 0) continue;
      if (bridge->control_1b30().failed()) continue;
      start_query(slot);
      started.push_back(slot);
    }
    for (size_t slot : started)
      if (slots[slot]->wait()) ++viewCount;
  }

  // Two channels that carry halves of one camera become one joined channel of the primary slot.
  void join_channels() {
    if (!multichannelCandidate) return;
    for (size_t slot = 0; slot < owner.m_channels.size(); ++slot) {
      viewbase* view = slots[slot]->view();
      if (view == nullptr) continue;
      const multigrabber_kind kind = multigrabber_model_kind(*view);
      if (kind == multigrabber_kind::none) continue;
      // A head on matched channels has its other half on the first channel that answers to it;
      // when the two cannot be joined, both stay the cameras they were and no later channel is
      // tried. Halves paired by their model texts look on until one pair joins.
      for (size_t later = slot + 1; later < owner.m_channels.size(); ++later) {
        const join_outcome outcome = try_join(slot, later, kind);
        // The search has to end here: try_join() may have made the later slot the primary, and
        // then this slot has lost its view.
        if (outcome == join_outcome::joined) break;
        if (outcome == join_outcome::refused && kind == multigrabber_kind::matched_channel) break;
      }
    }
  }

  // no_partner says that the later channel is not the other half; refused says that it is, but
  // that no joined bridge could be opened.
  enum class join_outcome { no_partner, joined, refused };

  // Tests whether two slots are halves, settles which is the primary and opens the joined bridge.
  // The slots are changed only once that bridge exists, so a refusal leaves both as they were.
  join_outcome try_join(size_t slot, size_t later, multigrabber_kind kind) {
    grabbridge* bridge = bridge_of(slot);
    grabbridge* other = bridge_of(later);
    if (bridge == nullptr || other == nullptr) return join_outcome::no_partner;
    size_t primary = slot;
    size_t partner = later;
    int32_t joinKind = k_joinWithMatchedChannel;
    if (kind == multigrabber_kind::matched_channel) {
      if (!other->matches_channel(bridge, 1)) return join_outcome::no_partner;
    } else {
      viewbase* otherView = slots[later]->view();
      bool first = false;
      if (otherView == nullptr || multigrabber_model_kind(*otherView) == multigrabber_kind::none ||
          !models_pair(*slots[slot]->view(), *otherView, first))
        return join_outcome::no_partner;
      // When first is false the later slot leads. With slot 0 and later 2, slot 2 becomes the
      // primary and takes the joined bridge, and slot 0 loses its view.
      if (!first) std::swap(primary, partner);
      joinKind = k_joinByModel;
    }
    std::unique_ptr<grabbridge> joined =
        request.chain->open_multi_bridge(bridge_of(primary), bridge_of(partner), joinKind, request.site);
    if (joined == nullptr) return join_outcome::refused;
    // The slot gets a plain pointer. The bridge keeps its address when its unique_ptr moves into
    // m_joinedBridges, which keeps it alive after this run.
    slots[primary]->replace_grab(joined.get());
    owner.m_joinedBridges.push_back(std::move(joined));
    slots[partner]->drop_view();
    // Halves paired by model both have a view, so one is taken off. A matched partner is accepted
    // without a look at its view, and the count stays.
    if (kind != multigrabber_kind::matched_channel) --viewCount;
    return join_outcome::joined;
  }

  bool is_channel_slot(size_t slot) const { return places[slot].subchannel < 0; }

  // Cameras on paired channels become one combined view, or companions of each other.
  void pair_cameras() {
    if (request.drivers == nullptr || !request.drivers->can_combine()) return;
    std::vector<pairing_slot> pairing;
    // A slot without a view counts as not leading, and its bridge is not asked.
    for (size_t slot = 0; slot < slots.size(); ++slot)
      pairing.push_back({.slot = slots[slot].get(),
                         .bridge = bridge_of(slot),
                         .ownChannel = is_channel_slot(slot),
                         .leads = slots[slot]->view() != nullptr && leads(slot)});
    // The zyra:: qualifier is needed, as the plain name would find this member function. The
    // call's return value is taken off the count.
    viewCount -= zyra::pair_cameras(pairing, request.drivers->multiview(), request.multiviewMask);
  }

  // A sub-channel without a camera of its own is driven directly, named by its camera id.
  void give_subchannel_view(size_t slot, std::vector<discovered_camera>& cameras) {
    if (!request.selectorMode || is_channel_slot(slot) || slots[slot]->view() != nullptr) return;
    const driver_row* direct = request.drivers != nullptr ? request.drivers->find(driver_key::direct) : nullptr;
    if (direct == nullptr) return;
    grabbridge* bridge = bridge_of(slot);
    std::string name;
    if (bridge != nullptr) {
      name = channel_text(*bridge, GRABSTR_CAMERAID, GRABSTR_CHANNEL_ID_BYTES);
    } else {
      grabbridge* channel = channel_of(slot).bridge.get();
      if (channel == nullptr) return;
      grab_channel_info info{};
      channel->get_channel_info(&info).ignore();  // no information: no serial lines
      name = (info.feature_mask & k_serialLineFeatures) != 0
                 ? k_nullCameraName
                 : channel_text(*channel, GRABSTR_CAMERAID, GRABSTR_TEXT_BYTES);
      if (name != k_nullCameraName && !names_a_port(name)) return;
      bridge = channel;
    }
    std::unique_ptr<viewbase> view = direct->create({.keyText = channel_of(slot).library->get_option_text().c_str(),
                                                     .grabber = bridge,
                                                     .cameraKind = GRABKIND_DIRECT,
                                                     .model = name});
    // A driver that returns no view adds no entry, so the list holds no null view, which
    // link_companions() depends on.
    if (view != nullptr) cameras.push_back({.camera = {.view = std::move(view)}});
  }

  std::vector<discovered_camera> take_cameras() {
    std::vector<discovered_camera> cameras;
    if (viewCount <= 0) return cameras;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      slot_camera camera = slots[slot]->take_camera(0);
      if (camera.view != nullptr) cameras.push_back({.camera = std::move(camera)});
      give_subchannel_view(slot, cameras);
    }
    // This comes after the list is complete: companion is an index into it, so removing or
    // reordering entries later would make it name another camera.
    link_companions(cameras);
    return cameras;
  }

  // Turns m_companion pointers into list indexes. If entry 0 names the view of entry 1, its
  // companion becomes 1; a null pointer, or one to a view outside the list, matches nothing and
  // leaves -1.
  static void link_companions(std::vector<discovered_camera>& cameras) {
    for (size_t index = 0; index < cameras.size(); ++index) {
      const viewbase* companion = cameras[index].camera.view->m_companion;
      for (size_t other = 0; other < cameras.size(); ++other)
        if (other != index && cameras[other].camera.view.get() == companion)
          cameras[index].companion = static_cast<int32_t>(other);
    }
  }

  // Channels that found no camera are closed; a channel whose slot took a joined bridge stays.
  void close_unused_channels() {
    // Queries must be finished before a bridge is deleted, as a slot's thread could still be using
    // it.
    for (auto& slot : slots) slot->wait();
    for (size_t channel = 0; channel < owner.m_channels.size(); ++channel) {
      channel_entry& entry = owner.m_channels[channel];
      if (entry.bridge == nullptr) continue;
      // The first slot that has the channel's bridge as its grabber decides. If there is none,
      // first stays null and the channel is left open.
      const qThread_querycamera* first = nullptr;
      for (const auto& slot : slots)
        if (slot->grabber() == entry.bridge.get()) {
          first = slot.get();
          break;
        }
      if (first == nullptr || first->in_use()) continue;
      entry.bridge->end_channel(true).ignore();  // the bridge is deleted anyway
      // The entry stays in the table with a null bridge, so the positions of the other channels do
      // not shift.
      entry.bridge.reset();
    }
  }

  // Gives 512 or 8. In an extended enumeration only exactly 512 counts: a stored 4096 gives 8. A
  // missing value gives 512, or 8 when inhibit.nobuffering is nonzero, while a stored 512 holds
  // even then.
  uint32_t record_alignment() {
    if (!request.extended) return k_defaultRecordAlignment;
    qRegistry settings((request.moduleKeyPath + "\\" + k_settingsSubkey).c_str());
    const int32_t fallback = settings.get_dword(nullptr, k_inhibitNobuffering, 0) == 0
                                 ? static_cast<int32_t>(k_unbufferedRecordAlignment)
                                 : 0;
    const int32_t alignment = settings.get_dword(nullptr, k_recordAlignment, fallback);
    return alignment == static_cast<int32_t>(k_unbufferedRecordAlignment) ? k_unbufferedRecordAlignment
                                                                          : k_defaultRecordAlignment;
  }
};

camera_enumerator::~camera_enumerator() { release_channels(); }

// Falls below channel_count() once close_unused_channels() has emptied entries.
int32_t camera_enumerator::open_channel_count() const {
  int32_t open = 0;
  for (const channel_entry& channel : m_channels) open += channel.bridge != nullptr ? 1 : 0;
  return open;
}

// Joined bridges go first because they were opened over channel bridges. Within an entry, members
// are destroyed in reverse order, so the sub-channels go before the channel's bridge.
void camera_enumerator::release_channels() {
  m_joinedBridges.clear();
  m_channels.clear();
}

// A null handle is skipped, so position and index can differ: if index 1 of three fails, positions
// 0 and 1 hold indexes 0 and 2.
void camera_enumerator::open_subchannels(channel_entry& channel) {
  const int32_t count = channel.bridge->get_item1001222();
  for (int32_t index = 0; index < count; ++index) {
    void* handle = channel.bridge->request_1c40(index);
    if (handle == nullptr) continue;
    channel.subchannels.push_back(
        std::make_unique<grabbridge>(channel.bridge->entry(), index, reinterpret_cast<uint64_t>(handle)));
  }
}

result camera_enumerator::open_channels(const enumeration_request& request) {
  int32_t total = 0;
  for (const std::unique_ptr<bridge_library>& library : request.chain->libraries())
    total += std::max(library->get_channel_count(), 0);
  if (total == 0) return ZYRAERR_NOGRABBER;
  for (const std::unique_ptr<bridge_library>& library : request.chain->libraries()) {
    const int32_t count = library->get_channel_count();
    // The count is read anew and may have grown; total holds the list to the first sum. index
    // counts within its library: with libraries of two and one channels, the third entry has index
    // 0.
    for (int32_t index = 0; index < count && static_cast<int32_t>(m_channels.size()) < total; ++index) {
      std::unique_ptr<grabbridge> bridge = library->open_channel(index);
      if (bridge == nullptr) continue;
      bridge->set_channel_number(index);
      m_channels.push_back({.library = library.get(), .indexInLibrary = index, .bridge = std::move(bridge)});
      if (request.selectorMode) open_subchannels(m_channels.back());
    }
  }
  // This is success even if no channel could be opened; the run then has no slots and enumerate()
  // answers ZYRAERR_NOCAMERA.
  return ZYRA_OK;
}

enumeration_outcome camera_enumerator::enumerate(const enumeration_request& request) {
  enumeration_outcome outcome;
  const result loaded = request.chain->load_result();
  // Channels kept from an earlier enumeration are used again without reopening, and the answer
  // stays ZYRA_OK.
  if (loaded.succeeded() && m_channels.empty()) outcome.answer = open_channels(request);
  if (loaded.succeeded() && outcome.answer.succeeded()) {
    // The run is confined to this block so that its slots are destroyed before the bridges they
    // point to can be released below.
    run pass(*this, request);
    pass.create_slots();
    pass.first_pass();
    pass.second_pass();
    pass.join_channels();
    pass.pair_cameras();
    outcome.cameras = pass.take_cameras();
    pass.close_unused_channels();
    outcome.recordAlignment = pass.record_alignment();
  }
  if (!outcome.cameras.empty()) return outcome;
  // Nothing found: the channels and the libraries go, and the next enumeration starts afresh.
  release_channels();
  request.chain->unload_all(false);
  // The earliest cause is reported: a failed load, then a failed opening, and only then the lack
  // of a camera.
  outcome.answer = loaded.failed() ? loaded : outcome.answer.failed() ? outcome.answer : result{ZYRAERR_NOCAMERA};
  return outcome;
}

}  // namespace zyra
