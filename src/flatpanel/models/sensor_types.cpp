/*
 * Turns a sensor type number into a ready model through one constant table. create_sensor_model
 * looks the type up with find_type, calls the row's creator with the row's default in place of an
 * argument of 0, then applies the row's type code and the frame memory that memory_bytes allows.
 * The creator runs first, so what the row sets afterwards replaces what the creator set. An
 * unknown type, or a creator that returns nothing, ends in a null pointer. Apart from
 * make_partial's small table, a new type needs only a new row or a new number in an existing one.
 */
#include "flatpanel/models/sensor_types.h"

#include <array>

#include "flatpanel/models/flexible_factories.h"
#include "flatpanel/models/sensor_factories.h"
#include "flatpanel/models/standard_models.h"
#include "flatpanel/models/switch_models.h"
#include "flatpanel/models/vertical_tap_factories.h"

namespace zyra {

namespace {

using creator = std::unique_ptr<fpssensorinfo> (*)(int32_t type, int32_t argument);

// Which memory codes a type turns into frame memory.
enum class memory_rule { none, up_to_one_gib, up_to_two_gib };

// The rows that start with 216 and 246 fill the eleven places completely. A twelfth type in one
// row does not compile until this number grows.
constexpr std::size_t k_most_types = 11;  // the most types one creator serves

// The table fills this by position, so the order of the fields matters: types, creator, default
// argument, code, memory. Trailing fields may be left out and then keep the values given here.
struct type_row {
  std::array<int32_t, k_most_types> types{};  // unused places hold 0
  creator make;
  int32_t defaultArgument = 0;  // replaces an argument of 0
  int32_t code = 0;             // the type code set afterwards; 0 = the creator's own
  memory_rule memory = memory_rule::none;
};

// The cast to unsigned keeps the bit pattern of the argument, so a table argument of 7 arrives as
// a word with its three lowest bits set.
flags<mode_bit> mask(int32_t argument) { return flags<mode_bit>::from_word(static_cast<uint32_t>(argument)); }
flags<switch_model_flag> model_flags(int32_t argument) {
  return flags<switch_model_flag>::from_word(static_cast<uint32_t>(argument));
}

// The defaults that replace an argument of 0. As bit words, 7 sets the three lowest bits, 15 the
// four lowest and 1 just the lowest.
constexpr int32_t k_mask_three = 7;
constexpr int32_t k_mask_four = 15;
constexpr int32_t k_mask_area = 1;
constexpr int32_t k_flags_standard = 7;
constexpr int32_t k_flags_four = 15;
// These two are passed by the rows of types 197 and 198 whatever argument the caller gives. 0x16
// sets bits 1, 2 and 4, and 0x13 sets bits 0, 1 and 4.
constexpr int32_t k_flags_1216_unbinned = 0x16;
constexpr int32_t k_flags_1216_binned = 0x13;

struct partial_row {
  int32_t type;
  int32_t height;
  double maxFps;
};
// The types here must match those of the table row that uses make_partial. A type listed there but
// not here would yield no model.
constexpr partial_row k_partial_rows[] = {{161, 724, 30}, {162, 616, 35}, {163, 840, 26}};

// The second parameter is unnamed because the creator signature demands it, while the result
// depends on the type alone. Type 162 gives a partial area of 616 lines at up to 35 frames per
// second.
std::unique_ptr<fpssensorinfo> make_partial(int32_t type, int32_t) {
  for (const partial_row& row : k_partial_rows) {
    if (row.type == type) return create_Z50110D_partial(row.height, row.maxFps);
  }
  return nullptr;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer of
// creator. A row that serves several types passes the type on where the creator tells them apart.
// A code of 0 suits creators that set their own: the row of type 158 relies on the
// fpssensorinfo_Z50110D constructor. For type 206 with argument 0, the creator gets the mask 15
// and the model ends with code 183.
const type_row k_type_rows[] = {
    {{151}, [](int32_t, int32_t) { return create_standard_area608(); }, 0, 151},
    {{152}, [](int32_t, int32_t) { return create_standard_area2472(); }, 0, 152},
    {{153}, [](int32_t, int32_t) { return create_standard_bin1032(); }, 0, 153},
    {{154}, [](int32_t, int32_t) { return create_standard_bin2240(); }, 0, 154},
    {{155}, [](int32_t, int32_t) { return create_standard_bin2316(); }, 0, 155},
    {{156}, [](int32_t, int32_t) { return create_standard_bin1216(); }, 0, 156},
    {{158}, [](int32_t, int32_t a) { return create_Z50110D(model_flags(a)); }, k_flags_four},
    {{161, 162, 163}, make_partial},
    {{166}, [](int32_t, int32_t) { return create_standard_line1480(); }, 0, 166},
    {{167}, [](int32_t, int32_t) { return create_standard_line1480(); }, 0, 167, memory_rule::up_to_one_gib},
    {{170, 171, 176, 177, 190, 224},
     [](int32_t t, int32_t) { return create_Z50104D_70(t); },
     0,
     0,
     memory_rule::up_to_one_gib},
    {{173}, [](int32_t, int32_t) { return create_standard_line2232(); }, 0, 173, memory_rule::up_to_one_gib},
    {{178, 192, 236}, [](int32_t t, int32_t a) { return make_fpssensorinfo_178(t, mask(a)); }, k_mask_three, 178},
    {{179}, [](int32_t, int32_t) { return make_fpssensorinfo_179(); }, 0, 178},
    {{180}, [](int32_t, int32_t) { return make_fpssensorinfo_180(); }, 0, 178},
    {{181}, [](int32_t, int32_t) { return make_fpssensorinfo_181(); }, 0, 181},
    {{182}, [](int32_t, int32_t a) { return create_Z50119CK(model_flags(a)); }, k_flags_four, 182},
    {{183}, [](int32_t, int32_t a) { return make_fpssensorinfo_183(mask(a)); }, k_mask_four, 183},
    {{184}, [](int32_t, int32_t) { return create_Z50119CK_1096(); }, 0, 182},
    {{185}, [](int32_t, int32_t a) { return create_Z50111D_40(model_flags(a)); }, k_flags_standard, 185},
    {{189}, [](int32_t, int32_t) { return create_standard_line1480(); }, 0, 189, memory_rule::up_to_one_gib},
    {{191}, [](int32_t, int32_t) { return create_standard_line2232(); }, 0, 191, memory_rule::up_to_one_gib},
    {{193}, [](int32_t, int32_t) { return make_fpssensorinfo_193(); }},
    {{194, 251}, [](int32_t t, int32_t) { return make_fpssensorinfo_194(t); }},
    {{195}, [](int32_t, int32_t) { return make_fpssensorinfo_195(); }, 0, 0, memory_rule::up_to_one_gib},
    {{196, 250}, [](int32_t t, int32_t) { return make_fpssensorinfo_196(t); }},
    {{197}, [](int32_t, int32_t) { return create_Z50119CK_1216(model_flags(k_flags_1216_unbinned)); }},
    {{198}, [](int32_t, int32_t) { return create_Z50119CK_1216(model_flags(k_flags_1216_binned)); }},
    {{199}, [](int32_t, int32_t a) { return make_fpssensorinfo_199(mask(a)); }, k_mask_three, 199},
    {{200}, [](int32_t, int32_t a) { return make_fpssensorinfo_200(mask(a)); }, k_mask_three, 199},
    {{202}, [](int32_t, int32_t) { return make_fpssensorinfo_202(); }, 0, 202},
    {{203, 248}, [](int32_t t, int32_t) { return make_fpssensorinfo_203(t); }, 0, 203},
    {{204}, [](int32_t, int32_t a) { return make_fpssensorinfo_204(mask(a)); }, k_mask_three, 204},
    {{205}, [](int32_t, int32_t) { return make_fpssensorinfo_205(); }},
    {{206}, [](int32_t, int32_t a) { return make_fpssensorinfo_206(mask(a)); }, k_mask_four, 183},
    {{207}, [](int32_t, int32_t a) { return make_fpssensorinfo_207(mask(a)); }, k_mask_area, 199},
    {{208}, [](int32_t, int32_t) { return create_Z50119CK_43(); }, 0, 182},
    {{209, 249}, [](int32_t t, int32_t a) { return create_Z50110D_1240(t, model_flags(a)); }, k_flags_four},
    {{210}, [](int32_t, int32_t) { return make_fpssensorinfo_210(); }},
    {{211, 237, 238}, [](int32_t t, int32_t) { return make_fpssensorinfo_211(t); }},
    {{212}, [](int32_t, int32_t) { return make_fpssensorinfo_212(); }},
    {{213}, [](int32_t, int32_t a) { return make_fpssensorinfo_213(mask(a)); }, k_mask_four, 183},
    {{214}, [](int32_t, int32_t a) { return make_fpssensorinfo_214(mask(a)); }, k_mask_three, 199},
    {{215}, [](int32_t, int32_t) { return create_Z50110D_1400(); }},
    {{216, 223, 227, 229, 230, 231, 232, 233, 241, 242, 243},
     [](int32_t t, int32_t) { return make_fpssensorinfo_216(t); },
     0,
     199},
    {{217}, [](int32_t, int32_t a) { return make_fpssensorinfo_217(mask(a)); }, k_mask_four, 183},
    {{218}, [](int32_t, int32_t) { return make_fpssensorinfo_218(); }},
    {{219}, [](int32_t, int32_t a) { return make_fpssensorinfo_219(mask(a)); }, k_mask_three, 204},
    {{220}, [](int32_t, int32_t a) { return make_fpssensorinfo_220(mask(a)); }, k_mask_four, 183},
    {{221}, [](int32_t, int32_t) { return make_fpssensorinfo_221(); }},
    {{222, 228, 234, 235, 244, 257}, [](int32_t t, int32_t) { return make_fpssensorinfo_222(t); }, 0, 183},
    {{225, 239}, [](int32_t t, int32_t) { return make_fpssensorinfo_225(t); }, 0, 183},
    {{226}, [](int32_t, int32_t) { return make_fpssensorinfo_226(); }, 0, 181},
    {{240},
     [](int32_t, int32_t a) { return make_fpssensorinfo_219(mask(a)); },
     k_mask_three,
     204,
     memory_rule::up_to_one_gib},
    {{246, 247, 255, 256, 260, 268, 275, 276, 277, 278, 285},
     [](int32_t t, int32_t) { return make_fpssensorinfo_246(t); },
     0,
     199,
     memory_rule::up_to_two_gib},
    {{252}, [](int32_t, int32_t) { return make_fpssensorinfo_252(); }, 0, 203},
    {{253, 254, 286}, [](int32_t t, int32_t) { return make_fpssensorinfo_253(t); }, 0, 253},
    {{258, 259}, [](int32_t t, int32_t) { return make_fpssensorinfo_258(t); }, 0, 258, memory_rule::up_to_one_gib},
    {{261},
     [](int32_t, int32_t a) { return make_fpssensorinfo_261(mask(a)); },
     k_mask_three,
     204,
     memory_rule::up_to_one_gib},
    {{262},
     [](int32_t, int32_t a) { return make_fpssensorinfo_262(mask(a)); },
     k_mask_three,
     204,
     memory_rule::up_to_one_gib},
    {{263, 264}, [](int32_t t, int32_t) { return make_fpssensorinfo_263(t); }, 0, 263, memory_rule::up_to_one_gib},
    {{266, 267, 269, 270, 271, 272, 273, 274},
     [](int32_t t, int32_t) { return make_fpssensorinfo_266(t); },
     0,
     265,
     memory_rule::up_to_one_gib},
    {{279, 280}, [](int32_t t, int32_t) { return make_fpssensorinfo_279(t); }, 0, 253, memory_rule::up_to_one_gib},
    {{281, 282, 283, 284},
     [](int32_t t, int32_t) { return make_fpssensorinfo_281(t); },
     0,
     0,
     memory_rule::up_to_one_gib},
};

// A linear search in which the first matching row wins, so a type number belongs in one row only.
// The pointer refers to the constant table and stays valid for the whole run.
const type_row* find_type(int32_t type) {
  for (const type_row& row : k_type_rows) {
    for (int32_t candidate : row.types) {
      // The test against 0 keeps the unused places from matching: without it, type 0 would find
      // the first row with a free place.
      if (candidate != 0 && candidate == type) return &row;
    }
  }
  return nullptr;
}

// Works in double, the type handed to set_memorysize; 2147483648 would not fit a signed 32-bit
// integer. A code outside the enumerators, such as 3 cast from a table value, passes through the
// switch and gives 0.
double memory_bytes(memory_rule rule, memory_code code) {
  constexpr double k_half_gib = 536870912.0;
  constexpr double k_one_gib = 1073741824.0;
  constexpr double k_two_gib = 2147483648.0;
  if (rule == memory_rule::none) return 0;
  switch (code) {
    case memory_code::half_gib:
      return k_half_gib;
    case memory_code::one_gib:
      return k_one_gib;
    case memory_code::two_gib:
      // A code above the rule's limit gives no memory at all and is not cut down to the limit:
      // two_gib under up_to_one_gib yields 0, not one GiB.
      return rule == memory_rule::up_to_two_gib ? k_two_gib : 0;
    case memory_code::none:
      break;
  }
  return 0;
}

}  // namespace

std::unique_ptr<fpssensorinfo> create_sensor_model(int32_t type, int32_t argument, memory_code memory) {
  const type_row* row = find_type(type);
  if (row == nullptr) return nullptr;
  // Only an argument of exactly 0 is replaced. Type 199 with 0 is built with 7, but with 2 it is
  // built with 2.
  std::unique_ptr<fpssensorinfo> model = row->make(type, argument != 0 ? argument : row->defaultArgument);
  if (!model) return nullptr;
  // Has to follow the creator, whose own code it replaces. Several types share a code this way:
  // 200, 207 and 214 end as 199.
  if (row->code != 0) model->set_sensortype(row->code);
  // Runs for rows without memory too, so a size the creator may have set is overwritten with 0
  // there.
  model->set_memorysize(memory_bytes(row->memory, memory));
  return model;
}

}  // namespace zyra
