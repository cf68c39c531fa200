/*
 * Ties byte offsets and mask bits of the two private blocks to the viewdirect members that hold
 * the settings. The tables are constants, so the returned spans stay valid throughout the run.
 */
#include "simpleviews/direct_private_blocks.h"

#include <array>

#include "simpleviews/direct_view.h"

namespace zyra {

namespace {

// write_geometry keeps its proposed values by row index and takes the last row as the grabber
// option, so new rows go before it.
constexpr std::array<private_field, 12> k_geometryFields{{
    {.offset = 16, .bit = 0x1, .member = &viewdirect::m_offsetX},
    {.offset = 20, .bit = 0x2, .member = &viewdirect::m_offsetY},
    {.offset = 24, .bit = 0x4, .member = &viewdirect::m_width},
    {.offset = 28, .bit = 0x8, .member = &viewdirect::m_height},
    {.offset = 32, .bit = 0x10, .member = &viewdirect::m_tapCount},
    {.offset = 36, .bit = 0x20, .member = &viewdirect::m_tapLayout},
    {.offset = 40, .bit = 0x40, .member = &viewdirect::m_tapArrangement},
    {.offset = 44, .bit = 0x80, .member = &viewdirect::m_rowArrangement},
    {.offset = 48, .bit = 0x100, .member = &viewdirect::m_bitDepth},
    {.offset = 52, .bit = 0x200, .member = &viewdirect::m_colorKind},
    {.offset = 56, .bit = 0x400, .member = &viewdirect::m_sensorKind},
    {.offset = 60, .bit = 0x800, .member = &viewdirect::m_grabberOption},
}};

// write_serial prints rows 0 to 3 by position as baud, parity, data bits and stop bits.
constexpr std::array<private_field, 4> k_serialFields{{
    {.offset = 16, .bit = 0x1, .member = &viewdirect::m_serialBaud},
    {.offset = 20, .bit = 0x2, .member = &viewdirect::m_serialParity},
    {.offset = 24, .bit = 0x4, .member = &viewdirect::m_serialDataBits},
    {.offset = 28, .bit = 0x8, .member = &viewdirect::m_serialStopBits},
}};

}  // namespace

std::span<const private_field> geometry_fields() { return k_geometryFields; }
std::span<const private_field> serial_fields() { return k_serialFields; }

}  // namespace zyra
