// The camera types of the second-generation models. The first row that matches wins, so a model
// with a row of its own stands before the family's pattern, and a family's early firmware before
// its later one.
#include <string>

#include "iidc2/gen2/view_base.h"

namespace zyra {
namespace {

namespace type = gen2_camera_type;

// For rows that hold whatever the firmware: no text or rule is set, so the defaults of
// version_condition apply.
constexpr version_condition any{};
// Being constexpr, it lets the table below be built at compile time from string literals.
constexpr version_condition below(const char* text) { return {.text = text, .rule = version_rule::below}; }

// Order matters most for the Z50159 rows, whose conditions overlap. Version 0.9 meets both limits
// and must reach the 1.0 row first to get variant 3; 1.05 passes that row and gets the early type
// with variant 2; 1.10 falls through to the last row and gets z50159. Z50159-60-50P would also fit
// the family pattern, so below those rows it would lose its own type. Different models may share a
// type, as Z50193-* and Z50202-* do.
constexpr gen2_cameratype_row k_cameraTypes[] = {
    {.pattern = "Z50117-42U", .version = any, .type = type::z50117_42, .variant = 0},
    {.pattern = "Z50117-42U40", .version = any, .type = type::z50117_42, .variant = 0},
    {.pattern = "Z50117-42U40-*", .version = any, .type = type::z50117_42, .variant = 0},
    {.pattern = "Z50159-60-50P", .version = any, .type = type::z50159_60, .variant = 2},
    {.pattern = "Z50159-*", .version = below("1.0"), .type = type::z50159_early, .variant = 3},
    {.pattern = "Z50159-*", .version = below("1.10"), .type = type::z50159_early, .variant = 2},
    {.pattern = "Z50159-*", .version = any, .type = type::z50159, .variant = 2},
    {.pattern = "Z50169-*", .version = any, .type = type::z50169, .variant = 2},
    {.pattern = "Z50183-*", .version = any, .type = type::z50183, .variant = 2},
    {.pattern = "Z50184-*", .version = any, .type = type::z50184, .variant = 2},
    {.pattern = "Z50185-*", .version = any, .type = type::z50185, .variant = 2},
    {.pattern = "Z50101-535", .version = any, .type = type::z50101_535, .variant = 2},
    {.pattern = "Z50197-*", .version = any, .type = type::z50197, .variant = 2},
    {.pattern = "Z50200-*", .version = any, .type = type::z50200, .variant = 0},
    {.pattern = "Z50209-*", .version = any, .type = type::z50209, .variant = 0},
    {.pattern = "Z50210-*", .version = any, .type = type::z50210, .variant = 0},
    {.pattern = "Z50179-1", .version = any, .type = type::z50179_1, .variant = 0},
    {.pattern = "Z50179-2", .version = any, .type = type::z50179_2, .variant = 0},
    {.pattern = "Z50180-*", .version = any, .type = type::z50180, .variant = 0},
    {.pattern = "Z50181-*", .version = any, .type = type::z50181, .variant = 0},
    {.pattern = "Z50187-01", .version = any, .type = type::z50187, .variant = 0},
    {.pattern = "Z50187-02", .version = any, .type = type::z50187, .variant = 0},
    {.pattern = "Z50187-03", .version = any, .type = type::z50187, .variant = 0},
    {.pattern = "Z50193-*", .version = any, .type = type::z50180, .variant = 0},
    {.pattern = "Z50194-*", .version = any, .type = type::z50181, .variant = 0},
    {.pattern = "Z50193", .version = any, .type = type::z50180, .variant = 0},
    {.pattern = "Z50194", .version = any, .type = type::z50181, .variant = 0},
    {.pattern = "Z50202-*", .version = any, .type = type::z50180, .variant = 0},
    {.pattern = "Z50205-*", .version = any, .type = type::z50187, .variant = 0},
    {.pattern = "Z50205", .version = any, .type = type::z50187, .variant = 0},
    {.pattern = "Mems*", .version = any, .type = type::confocal_unit, .variant = 0},
    {.pattern = "Z50188-*", .version = any, .type = type::confocal_unit, .variant = 0},
    {.pattern = "Z50207-*", .version = any, .type = type::confocal_unit, .variant = 0},
};

}  // namespace

// The span views a constant with static storage, so it stays valid after the return, and its
// length follows the table when rows are added.
std::span<const gen2_cameratype_row> gen2_cameratype_rows() { return k_cameraTypes; }

// The camera's version is compared without a leading letter ("V1.05" as "1.05").
gen2_cameratype find_gen2_cameratype(std::string_view model, std::string_view version) {
  // The empty check must come first, since front() on an empty view is undefined. At most one
  // character goes: "V1.05" becomes "1.05", but "Ver1.05" becomes "er1.05".
  if (!version.empty() && (version.front() < '0' || version.front() > '9')) version.remove_prefix(1);
  // A string_view need not end in a null character, so the stripped text is copied to give c_str()
  // a proper end.
  const std::string compared{version};
  const gen2_cameratype_row* row = find_model_row(gen2_cameratype_rows(), model, compared.c_str());
  // An unmatched model or version is no error here; the caller gets a value-initialized result.
  if (row == nullptr) return {};
  // The type alone does not tell the early Z50159 firmwares apart; the variant, 3 or 2, does.
  return {.type = row->type, .variant = row->variant};
}

}  // namespace zyra
