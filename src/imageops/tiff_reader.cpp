#include "imageops/tiff_format.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>

#include "imageops/pixel_rules.h"

namespace zyra {
namespace {

// PackBits turns two bytes into at most 128, so a file of n bytes holds at most 64 n bytes of pixels.
constexpr uint64_t packbits_expansion = 64;

struct field {
  uint16_t type = TIFFTYPE_SHORT;
  uint32_t count = 1;
  uint32_t value = 0;
  uint32_t value_offset = 0;  // where the entry's value field lies in the file
};

// Reads the bytes of a file in its own byte order; every read is checked against the file's end.
class tiff_bytes {
 public:
  tiff_bytes(std::span<const uint8_t> file, bool big_endian) : m_file(file), m_big(big_endian) {}

  bool big_endian() const { return m_big; }
  bool has(uint64_t offset, uint64_t bytes) const { return offset <= m_file.size() && bytes <= m_file.size() - offset; }
  std::optional<uint32_t> u16(uint64_t offset) const { return number(offset, 2); }
  std::optional<uint32_t> u32(uint64_t offset) const { return number(offset, 4); }
  std::span<const uint8_t> bytes(uint64_t offset, uint64_t count) const { return m_file.subspan(offset, count); }
  size_t size() const { return m_file.size(); }

 private:
  std::optional<uint32_t> number(uint64_t offset, int bytes) const {
    if (!has(offset, bytes)) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = m_file[offset + i];
      v |= m_big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return v;
  }

  std::span<const uint8_t> m_file;
  bool m_big;
};

uint32_t type_size(uint16_t type) {
  switch (type) {
    case TIFFTYPE_SHORT:
    case TIFFTYPE_SSHORT:
      return 2;
    case TIFFTYPE_LONG:
    case TIFFTYPE_SLONG:
    case TIFFTYPE_FLOAT:
      return 4;
    case TIFFTYPE_RATIONAL:
    case TIFFTYPE_SRATIONAL:
    case TIFFTYPE_DOUBLE:
      return 8;
    default:
      return 1;
  }
}

// The first value of a field at `offset`: a SHORT lies in the first two bytes, in either byte order.
std::optional<uint32_t> first_value(const tiff_bytes& file, uint16_t type, uint64_t offset) {
  switch (type) {
    case TIFFTYPE_SHORT:
    case TIFFTYPE_SSHORT:
      return file.u16(offset);
    case TIFFTYPE_LONG:
    case TIFFTYPE_SLONG:
      return file.u32(offset);
    case TIFFTYPE_RATIONAL:
    case TIFFTYPE_SRATIONAL:
      return file.has(offset, 8) ? std::optional<uint32_t>(0) : std::nullopt;
    default:
      if (!file.has(offset, 1)) return std::nullopt;
      return file.bytes(offset, 1)[0];
  }
}

bool is_strip_array(uint16_t tag) { return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS; }

// The tags of the directory that the writer fills; the reader ignores every other one.
constexpr tiff_tag directory_tags[] = {
    TIFFTAG_SUBFILETYPE,  TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,  TIFFTAG_BITSPERSAMPLE,
    TIFFTAG_COMPRESSION,  TIFFTAG_PHOTOMETRIC,     TIFFTAG_FILLORDER,    TIFFTAG_STRIPOFFSETS,
    TIFFTAG_ORIENTATION,  TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_ROWSPERSTRIP, TIFFTAG_STRIPBYTECOUNTS,
    TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT,  TIFFTAG_SAMPLEFORMAT,
};

bool is_directory_tag(uint32_t tag) {
  return std::find(std::begin(directory_tags), std::end(directory_tags), tag) != std::end(directory_tags);
}

// Photometric interpretations of colour images: RGB, palette and transparency mask.
constexpr uint32_t TIFF_PHOTOMETRIC_RGB = 2;
constexpr uint32_t TIFF_PHOTOMETRIC_MASK = 4;
// Grey images, white or black as zero: only these have their samples put into this machine's order.
constexpr uint32_t TIFF_PHOTOMETRIC_LAST_GREY = 1;

// A file that leaves SamplesPerPixel at 0 has three samples when it is a colour image, else as many as
// the bytes of its bits.
uint32_t samples_per_pixel(uint32_t stated, uint32_t photometric, uint32_t bits) {
  if (stated != 0) return stated;
  if (photometric >= TIFF_PHOTOMETRIC_RGB && photometric <= TIFF_PHOTOMETRIC_MASK) return 3;
  return (bits + 7) / 8;
}

// The directory's fields that the reader knows, with their defaults for what the file leaves out.
std::optional<std::map<uint16_t, field>> read_directory(const tiff_bytes& file) {
  std::map<uint16_t, field> fields{
      {TIFFTAG_BITSPERSAMPLE, {.value = 8}},
      {TIFFTAG_COMPRESSION, {.value = TIFF_COMPRESSION_NONE}},
      {TIFFTAG_PHOTOMETRIC, {.value = 1}},
      {TIFFTAG_STRIPOFFSETS, {.type = TIFFTYPE_LONG, .value = TIFF_HEADER_BYTES}},
      {TIFFTAG_SAMPLESPERPIXEL, {.value = 1}},
      {TIFFTAG_SAMPLEFORMAT, {.value = TIFF_SAMPLEFORMAT_UINT}},
      {TIFFTAG_IMAGEWIDTH, {}},
      {TIFFTAG_IMAGELENGTH, {}},
  };
  const std::optional<uint32_t> directory = file.u32(4);
  const std::optional<uint32_t> entries = directory ? file.u16(*directory) : std::nullopt;
  if (!entries) return std::nullopt;
  for (uint32_t i = 0; i < *entries; ++i) {
    const uint64_t at = *directory + 2 + 12ull * i;
    const std::optional<uint32_t> tag = file.u16(at), type = file.u16(at + 2), count = file.u32(at + 4);
    if (!tag || !type || !count) return std::nullopt;
    const bool outside = static_cast<uint64_t>(type_size(*type)) * *count > 4;
    const uint64_t field_at = at + 8;
    uint64_t value_at = field_at;
    if (outside) {
      const std::optional<uint32_t> offset = file.u32(at + 8);
      if (!offset) return std::nullopt;
      value_at = *offset;
    }
    std::optional<uint32_t> value =
        (outside && is_strip_array(*tag)) ? std::optional<uint32_t>(0) : first_value(file, *type, value_at);
    if (!value) return std::nullopt;
    if (is_directory_tag(*tag)) {
      fields[static_cast<uint16_t>(*tag)] = {static_cast<uint16_t>(*type), *count, *value,
                                             static_cast<uint32_t>(field_at)};
    }
  }
  return fields;
}

struct pixel_layout {
  int32_t pixeltype;
  uint32_t file_sample;  // bytes of a sample in the file
};

std::optional<pixel_layout> layout_of(uint32_t bits, uint32_t format) {
  if (format == TIFF_SAMPLEFORMAT_FLOAT) {
    if (bits == 64) return pixel_layout{IMGTYPE_F64, 8};
    if (bits == 32) return pixel_layout{IMGTYPE_F64, 4};
    return std::nullopt;
  }
  if (bits > 32) return std::nullopt;
  if (bits > 16) return pixel_layout{IMGTYPE_S32, 4};
  if (bits > 8) return pixel_layout{IMGTYPE_U16, 2};
  return pixel_layout{IMGTYPE_U8, 1};
}

// Appends one strip to `out`, up to `limit` bytes in all; false when the strip lies beyond the file.
bool take_strip(const tiff_bytes& file, uint64_t offset, uint64_t bytes, bool packbits, std::vector<uint8_t>& out,
                size_t limit) {
  if (!file.has(offset, bytes)) return false;
  const std::span<const uint8_t> strip = file.bytes(offset, bytes);
  if (!packbits) {
    out.insert(out.end(), strip.begin(), strip.begin() + std::min<size_t>(strip.size(), limit - out.size()));
    return true;
  }
  for (size_t i = 0; i < strip.size() && out.size() < limit;) {
    const int8_t n = static_cast<int8_t>(strip[i++]);
    if (n >= 0) {
      const size_t run = std::min<size_t>({static_cast<size_t>(n) + 1, strip.size() - i, limit - out.size()});
      out.insert(out.end(), strip.begin() + i, strip.begin() + i + run);
      i += static_cast<size_t>(n) + 1;
    } else if (n != -128 && i < strip.size()) {
      out.insert(out.end(), std::min<size_t>(1 - n, limit - out.size()), strip[i++]);
    }
  }
  return true;
}

// Reads entry i of a strip array, by its stated type; an array of up to four bytes lies in the
// entry's value field itself.
std::optional<uint32_t> strip_value(const tiff_bytes& file, const field& f, uint32_t i) {
  if (f.count == 1) return f.value;
  const uint32_t size = f.type == TIFFTYPE_SHORT ? 2 : 4;
  std::optional<uint32_t> at = f.value_offset;
  if (static_cast<uint64_t>(size) * f.count > 4) at = file.u32(f.value_offset);
  if (!at) return std::nullopt;
  return size == 2 ? file.u16(*at + 2ull * i) : file.u32(*at + 4ull * i);
}

// The strips' bytes, decoded, exactly `expected` of them.
result read_strips(const tiff_bytes& file, const std::map<uint16_t, field>& fields, bool packbits, size_t expected,
                   std::vector<uint8_t>& data) {
  const field& offsets = fields.at(TIFFTAG_STRIPOFFSETS);
  const auto counts = fields.find(TIFFTAG_STRIPBYTECOUNTS);
  data.reserve(expected);
  for (uint32_t i = 0; i < offsets.count && data.size() < expected; ++i) {
    const std::optional<uint32_t> offset = strip_value(file, offsets, i);
    std::optional<uint32_t> bytes;
    if (counts != fields.end()) {
      bytes = strip_value(file, counts->second, i);
    } else if (offsets.count == 1 && offset) {
      bytes = static_cast<uint32_t>(std::min<uint64_t>(file.size() - std::min<uint64_t>(*offset, file.size()),
                                                       packbits ? file.size() : expected));
    }
    if (!offset || !bytes) return CALIBFILE_SHORT;
    // A single uncompressed strip holds the whole image whatever its count says.
    const uint64_t take = (offsets.count == 1 && !packbits) ? expected : *bytes;
    if (!take_strip(file, *offset, take, packbits, data, expected)) return CALIBFILE_SHORT;
  }
  return data.size() < expected ? result(CALIBFILE_SHORT) : result(IMGERR_OK);
}

void swap_samples(std::vector<uint8_t>& data, uint32_t sample) {
  for (size_t i = 0; i + sample <= data.size(); i += sample) std::reverse(data.begin() + i, data.begin() + i + sample);
}

}  // namespace

result calibfile_read_tiff(std::span<const uint8_t> bytes, calibimage& image) {
  if (bytes.size() < 8) return CALIBFILE_SHORT;
  const bool little = bytes[0] == 'I' && bytes[1] == 'I';
  const bool big = bytes[0] == 'M' && bytes[1] == 'M';
  if (!little && !big) return CALIBFILE_NOTTIFF;
  const tiff_bytes file(bytes, big);
  const std::optional<std::map<uint16_t, field>> fields = read_directory(file);
  if (!fields) return CALIBFILE_SHORT;
  const uint32_t width = fields->at(TIFFTAG_IMAGEWIDTH).value;
  const uint32_t height = fields->at(TIFFTAG_IMAGELENGTH).value;
  const uint32_t compression = fields->at(TIFFTAG_COMPRESSION).value;
  const uint32_t photometric = fields->at(TIFFTAG_PHOTOMETRIC).value;
  const uint32_t bits = fields->at(TIFFTAG_BITSPERSAMPLE).value;
  const bool packbits = compression == TIFF_COMPRESSION_PACKBITS;
  const uint32_t samples = samples_per_pixel(fields->at(TIFFTAG_SAMPLESPERPIXEL).value, photometric, bits);
  if ((compression > TIFF_COMPRESSION_NONE && !packbits) || samples > 1) return CALIBFILE_UNSUPPORTED;
  const std::optional<pixel_layout> layout = layout_of(bits, fields->at(TIFFTAG_SAMPLEFORMAT).value);
  if (!layout) return CALIBFILE_UNSUPPORTED;
  if (big && layout->file_sample == 8) return CALIBFILE_UNSUPPORTED;

  const uint64_t expected = static_cast<uint64_t>(width) * height * layout->file_sample;
  if (expected > bytes.size() * (packbits ? packbits_expansion : 1)) return CALIBFILE_SHORT;
  std::vector<uint8_t> data;
  ZYRA_TRY(read_strips(file, *fields, packbits, expected, data));
  if (big && bits > 8 && photometric <= TIFF_PHOTOMETRIC_LAST_GREY) swap_samples(data, layout->file_sample);

  calibimage loaded;
  ZYRA_TRY(loaded.alloc(static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)),
                        static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX)), layout->pixeltype));
  const size_t pixels = static_cast<size_t>(width) * height;
  if (layout->pixeltype == IMGTYPE_F64 && layout->file_sample == 4) {
    for (size_t i = 0; i < pixels; ++i) {
      store_pixel<double>(loaded.data + 8 * i, load_pixel<float>(data.data() + 4 * i));
    }
  } else {
    std::memcpy(loaded.data, data.data(), pixels * layout->file_sample);
  }
  image = std::move(loaded);
  return IMGERR_OK;
}

}  // namespace zyra
