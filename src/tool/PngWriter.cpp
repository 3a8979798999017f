#include "tool/PngWriter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// Screens and pages are large flat areas of few colours, and a row is often
// the row above it again. One deflate block with the fixed codes, whose
// matches are runs of the byte before (distance 1) and runs of the row above
// (distance of one row), packs them to a few per cent at a speed no general
// compressor reaches: compressing was most of the time lyratool render took.

namespace {

// The CRC of PNG chunks, four bytes a step through four tables.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  static uint32_t table[4][256];
  if (table[0][1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
      for (int t = 1; t < 4; ++t)
        table[t][n] = table[0][table[t - 1][n] & 0xFF] ^ (table[t - 1][n] >> 8);
    }
  }
  uint32_t crc = ~0u;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    crc ^= static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
           static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    crc = table[3][crc & 0xFF] ^ table[2][crc >> 8 & 0xFF] ^ table[1][crc >> 16 & 0xFF] ^
          table[0][crc >> 24];
  }
  for (; i < count; ++i) crc = table[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* bytes, size_t count) {
  constexpr uint32_t Base = 65521;
  constexpr size_t Largest = 5552 / 8 * 8;  // sums that cannot overflow before the modulo
  uint32_t a = 1, b = 0;
  while (count > 0) {
    size_t n = count < Largest ? count : Largest;
    count -= n;
    size_t i = 0;
    // Eight bytes at a time: their sum goes into a, and b takes a eight
    // times over plus each byte weighted by how often it would have been
    // added, so that the byte sums do not wait for each other.
    for (; i + 8 <= n; i += 8) {
      const uint8_t* x = bytes + i;
      uint32_t sum = x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7];
      uint32_t weighted =
          8u * x[0] + 7u * x[1] + 6u * x[2] + 5u * x[3] + 4u * x[4] + 3u * x[5] + 2u * x[6] + x[7];
      b += 8 * a + weighted;
      a += sum;
    }
    for (; i < n; ++i) {
      a += bytes[i];
      b += a;
    }
    bytes += n;
    a %= Base;
    b %= Base;
  }
  return b << 16 | a;
}

void AppendBigEndian(std::string& out, uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

void AppendChunk(std::string& out, const char type[5], const std::string& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.append(type, 4);
  out += data;
  AppendBigEndian(out,
                  Crc32(reinterpret_cast<const uint8_t*>(out.data() + start), 4 + data.size()));
}

// Bits leave least significant first, as deflate wants them.
struct BitWriter {
  std::string& Out;
  uint64_t Bits = 0;
  int Count = 0;
  void Put(uint32_t value, int count) {
    Bits |= static_cast<uint64_t>(value) << Count;
    Count += count;
    if (Count >= 32) {
      char word[4] = {static_cast<char>(Bits), static_cast<char>(Bits >> 8),
                      static_cast<char>(Bits >> 16), static_cast<char>(Bits >> 24)};
      Out.append(word, 4);
      Bits >>= 32;
      Count -= 32;
    }
  }
  void Finish() {
    while (Count > 0) {
      Out += static_cast<char>(Bits);
      Bits >>= 8;
      Count -= 8;
    }
    Count = 0;
    Bits = 0;
  }
};

uint32_t Reversed(uint32_t code, int length) {
  uint32_t result = 0;
  for (int i = 0; i < length; ++i) result |= (code >> i & 1) << (length - 1 - i);
  return result;
}

// A symbol of the fixed literal/length code, its bits already reversed.
struct Code {
  uint16_t Bits;
  uint8_t Length;
};

struct FixedCodes {
  Code Symbol[288];
  Code LengthSymbol[259];  // for match lengths 3 to 258: symbol and extra bits at once
  FixedCodes() {
    for (int s = 0; s < 288; ++s) {
      int length = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      int first = s < 144 ? 0x30 : s < 256 ? 0x190 - 144 : s < 280 ? -256 : 0xC0 - 280;
      Symbol[s] = {static_cast<uint16_t>(Reversed(static_cast<uint32_t>(first + s), length)),
                   static_cast<uint8_t>(length)};
    }
    static const uint16_t lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                            67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int code = 0; code < 29; ++code) {
      int end = code == 28 ? 259 : lengthBase[code] + (1 << lengthExtra[code]);
      for (int length = lengthBase[code]; length < end && length <= 258; ++length) {
        const Code& symbol = Symbol[257 + code];
        uint32_t extra = static_cast<uint32_t>(length - lengthBase[code]);
        LengthSymbol[length] = {static_cast<uint16_t>(symbol.Bits | extra << symbol.Length),
                                static_cast<uint8_t>(symbol.Length + lengthExtra[code])};
      }
    }
  }
};

// The distance code of distance (1 to 32768) with its extra bits, reversed
// code first: at most 5 + 13 bits.
void DistanceCode(uint32_t distance, uint32_t& bits, int& length) {
  uint32_t code = 0, base = 1, extra = 0;
  while (true) {
    uint32_t size = 1u << extra;
    if (distance < base + size) break;
    base += size;
    ++code;
    if (code >= 4 && code % 2 == 0) ++extra;
  }
  bits = Reversed(code, 5) | (distance - base) << 5;
  length = 5 + static_cast<int>(extra);
}

// How many bytes from at on equal those distance before them, at most most.
inline size_t RunLength(const uint8_t* data, size_t at, size_t distance, size_t most) {
  size_t n = 0;
  while (n + 8 <= most) {
    uint64_t here, there;
    std::memcpy(&here, data + at + n, 8);
    std::memcpy(&there, data + at + n - distance, 8);
    if (here != there) return n + static_cast<size_t>(__builtin_ctzll(here ^ there) / 8);
    n += 8;
  }
  while (n < most && data[at + n] == data[at + n - distance]) ++n;
  return n;
}

// The zlib stream of raw: one final block with the fixed codes.
void Deflate(const uint8_t* raw, size_t count, size_t rowBytes, std::string& out) {
  static const FixedCodes codes;
  out += '\x78';
  out += '\x01';
  BitWriter writer{out};
  writer.Put(3, 3);  // the last block, fixed codes
  uint32_t nearBits = 0, rowBits = 0;
  int nearLength = 0, rowLength = 0;
  DistanceCode(1, nearBits, nearLength);
  const bool rowsReach = rowBytes <= 32768;
  if (rowsReach) DistanceCode(static_cast<uint32_t>(rowBytes), rowBits, rowLength);
  size_t at = 0;
  while (at < count) {
    size_t most = count - at < 258 ? count - at : 258;
    // Most bytes of a picture's text and curves start no run: two byte
    // comparisons settle them before any run is measured.
    bool nearRun = at >= 1 && most >= 3 && raw[at] == raw[at - 1] && raw[at + 1] == raw[at];
    bool rowRun = rowsReach && at >= rowBytes && most >= 3 && raw[at] == raw[at - rowBytes] &&
                  raw[at + 1] == raw[at + 1 - rowBytes];
    size_t near = nearRun ? RunLength(raw, at, 1, most) : 0;
    size_t row = rowRun ? RunLength(raw, at, rowBytes, most) : 0;
    size_t length = near > row ? near : row;
    if (length < 3) {
      const Code& literal = codes.Symbol[raw[at]];
      writer.Put(literal.Bits, literal.Length);
      ++at;
      continue;
    }
    const Code& symbol = codes.LengthSymbol[length];
    writer.Put(symbol.Bits, symbol.Length);
    if (near > row) {
      writer.Put(nearBits, nearLength);
    } else {
      writer.Put(rowBits, rowLength);
    }
    at += length;
  }
  writer.Put(codes.Symbol[256].Bits, codes.Symbol[256].Length);
  writer.Finish();
  AppendBigEndian(out, Adler32(raw, count));
}

// All of a row's indices ORed together: at least the largest of them.
uint8_t RowBits(const uint8_t* indices, int width) {
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  Bytes bits = {};
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    Bytes sixteen;
    std::memcpy(&sixteen, indices + x, 16);
    bits |= sixteen;
  }
  uint8_t all = 0;
  for (int lane = 0; lane < 16; ++lane) all = static_cast<uint8_t>(all | bits[lane]);
  for (; x < width; ++x) all = static_cast<uint8_t>(all | indices[x]);
  return all;
}

// Packs one row of indices, one a byte, into bitDepth bits each, the first
// pixel in the high bits as PNG wants them; an index too large for the bit
// depth leaves a wrong byte, which the caller never writes. Returns the
// row's indices ORed together.
uint8_t PackRow(const uint8_t* indices, int width, int bitDepth, uint8_t* packed) {
  if (bitDepth == 8) {
    std::memcpy(packed, indices, static_cast<size_t>(width));
    return RowBits(indices, width);
  }
  if (bitDepth == 4) {
    int pairs = width / 2;
    int i = 0;
    // Sixteen pixels into eight bytes at once: each pair as a 16-bit lane,
    // the first pixel in its low byte.
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    typedef uint8_t Bytes __attribute__((vector_size(8)));
    Lanes bits = {};
    for (; i + 8 <= pairs; i += 8) {
      Lanes x;
      std::memcpy(&x, indices + 2 * i, 16);
      bits |= x;
      Lanes both = ((x & 0xFF) << 4) | (x >> 8);
      Bytes eight = __builtin_convertvector(both, Bytes);
      std::memcpy(packed + i, &eight, 8);
    }
    uint16_t all = 0;
    for (int lane = 0; lane < 8; ++lane) all = static_cast<uint16_t>(all | bits[lane]);
    uint8_t rest = 0;
    for (; i < pairs; ++i) {
      rest = static_cast<uint8_t>(rest | indices[2 * i] | indices[2 * i + 1]);
      packed[i] = static_cast<uint8_t>(indices[2 * i] << 4 | indices[2 * i + 1]);
    }
    if (width % 2 != 0) {
      rest = static_cast<uint8_t>(rest | indices[width - 1]);
      packed[pairs] = static_cast<uint8_t>(indices[width - 1] << 4);
    }
    return static_cast<uint8_t>(all | all >> 8 | rest);
  }
  const int perByte = 8 / bitDepth;
  const size_t bytes = static_cast<size_t>((width + perByte - 1) / perByte);
  std::memset(packed, 0, bytes);
  for (int x = 0; x < width; ++x) {
    int shift = 8 - bitDepth * (x % perByte + 1);
    packed[x / perByte] = static_cast<uint8_t>(packed[x / perByte] | indices[x] << shift);
  }
  return RowBits(indices, width);
}

}  // namespace

bool EncodePalettePng(int width, int height, const uint8_t* indices, const uint32_t* paletteRgb,
                      int paletteSize, std::string& png, std::string& error) {
  png.clear();
  if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) {
    error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
            " cannot be written";
    return false;
  }
  if (paletteSize < 1 || paletteSize > 256) {
    error = "a palette of " + std::to_string(paletteSize) + " colours cannot be written";
    return false;
  }
  const int bitDepth = paletteSize <= 2 ? 1 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 4 : 8;
  const size_t packedBytes = (static_cast<size_t>(width) * static_cast<size_t>(bitDepth) + 7) / 8;
  const size_t rowBytes = packedBytes + 1;  // each row after its filter type, 0: none
  const size_t rawBytes = rowBytes * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> raw(new uint8_t[rawBytes]);  // every byte is set below
  uint8_t all = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw.get() + static_cast<size_t>(y) * rowBytes;
    row[0] = 0;
    all = static_cast<uint8_t>(
        all | PackRow(indices + static_cast<size_t>(y) * static_cast<size_t>(width), width,
                      bitDepth, row + 1));
  }
  // Every index ORed together is at least the largest: when that fits the
  // palette, all do, and only otherwise is each one looked at.
  if (all >= paletteSize) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t k = 0; k < pixels; ++k) {
      if (indices[k] >= paletteSize) {
        error = "pixel index " + std::to_string(indices[k]) + " is outside the palette";
        return false;
      }
    }
  }

  png.reserve(1024 + rawBytes / 8);
  png.append("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  header += static_cast<char>(bitDepth);
  header.append("\x03\0\0\0", 4);  // palette colours; deflate, no filters, no interlace
  AppendChunk(png, "IHDR", header);
  std::string palette;
  for (int n = 0; n < paletteSize; ++n) {
    palette += static_cast<char>(paletteRgb[n] >> 16);
    palette += static_cast<char>(paletteRgb[n] >> 8);
    palette += static_cast<char>(paletteRgb[n]);
  }
  AppendChunk(png, "PLTE", palette);
  std::string data;
  data.reserve(rawBytes / 8 + 64);
  Deflate(raw.get(), rawBytes, rowBytes, data);
  AppendChunk(png, "IDAT", data);
  AppendChunk(png, "IEND", "");
  return true;
}
