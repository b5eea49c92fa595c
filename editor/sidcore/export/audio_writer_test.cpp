/*
 * Checks exported WAV and FLAC files by writing them through AudioFileWriter into a temporary
 * folder and reading them back, byte by byte or with outside command-line tools. The helpers at
 * the top make repeatable samples, open writers and decode little-endian fields. The tests cover
 * the file layouts, marker chunks, the WAV size limit, refused paths and rates, and the rule that
 * an existing file is replaced only by a finished one.
 */
#include "sidcore/base/fixtures.h"
#include "sidcore/export/audio_writer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporter::AudioFileWriter;
using exporter::WavMarker;

namespace {

// A folder named from the process id and a random number, so that parallel runs do not share
// files. Tests declare it before their writers; locals are destroyed in reverse order, so the
// writers are gone before the folder is removed.
struct TempDir {
  fs::path dir;
  TempDir() {
    dir = fs::temp_directory_path() / ("morvane_export_" + std::to_string(::getpid()) + "_" +
                                      std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
  fs::path operator/(const std::string& name) const { return dir / name; }
};

// A file that cannot be opened gives an empty vector rather than an error, so a size or content
// check is what notices it.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads four little-endian bytes: 44 AC 00 00 gives 0xAC44, 44100. There is no bounds check, so
// the caller must know that at + 3 is inside. The top byte is widened first because shifting it as
// an int could reach the sign bit.
uint32_t u32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

std::string text_at(const std::vector<uint8_t>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// Runs a command and gives its standard output and error; the status goes to *status.
std::string run(const std::string& cmd, int* status) {
  // In a piped command this redirection belongs to the last stage only.
  return morvane_testing::run_command(cmd + " 2>&1", status);
}

// A sawtooth rising 37 a sample and wrapping at 2000, plus noise of 0 to 63, so values stay within
// -1000 to 1062. The generator's sequence is fixed by the C++ standard, so equal n and seed give
// equal samples.
std::vector<int16_t> tone(std::size_t n, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::vector<int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(static_cast<int>((i * 37) % 2000) - 1000 +
                                static_cast<int>(rng() % 64));
  return s;
}

AudioFileWriter make(const fs::path& p, bool flac, uint32_t rate = 48000) {
  auto w = AudioFileWriter::create(p, flac, rate);
  // EXPECT is used since gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(w.has_value()) << (w ? "" : w.error());
  return std::move(*w);
}

// Writes the low byte first whatever the host's order, so -1 becomes FF FF. FLAC's MD5 is taken
// over samples in this same layout, which lets the digests be compared.
void write_raw(const fs::path& p, const std::vector<int16_t>& s) {
  std::ofstream out(p, std::ios::binary);
  for (int16_t v : s) {
    const auto u = static_cast<uint16_t>(v);
    out.put(static_cast<char>(u & 0xFF));
    out.put(static_cast<char>(u >> 8));
  }
}

}  // namespace

TEST(WavWriter, HeaderAndSizesWithoutMarkers) {
  TempDir t;
  for (std::size_t n : {0u, 1u, 5000u}) {
    const fs::path p = t / ("plain" + std::to_string(n) + ".wav");
    AudioFileWriter w = make(p, false, 44100);
    ASSERT_TRUE(w.write_samples(tone(n)));
    ASSERT_TRUE(w.finish());
    const auto b = slurp(p);
    // An ASSERT, since the fixed offsets below would run past a shorter vector. One sample gives
    // 46 bytes and a RIFF size of 38, the file without its first 8 bytes.
    ASSERT_EQ(b.size(), 44 + 2 * n);
    EXPECT_EQ(text_at(b, 0, 4), "RIFF");
    EXPECT_EQ(u32(b, 4), 36 + 2 * n);
    EXPECT_EQ(text_at(b, 8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(b[20] | b[21] << 8, 1);  // PCM
    EXPECT_EQ(b[22] | b[23] << 8, 1);  // mono
    EXPECT_EQ(u32(b, 24), 44100u);
    // Bytes a second: 44100 frames of one 2-byte sample.
    EXPECT_EQ(u32(b, 28), 88200u);
    EXPECT_EQ(b[32] | b[33] << 8, 2);
    EXPECT_EQ(b[34] | b[35] << 8, 16);
    EXPECT_EQ(text_at(b, 36, 4), "data");
    EXPECT_EQ(u32(b, 40), 2 * n);
  }
}

TEST(WavWriter, OneMarkerGivesCueAndLabelChunks) {
  TempDir t;
  const fs::path p = t / "m.wav";
  AudioFileWriter w = make(p, false);
  ASSERT_TRUE(w.write_samples(std::vector<int16_t>{1, -1}));
  // Markers may follow the samples because their chunks stand after the data chunk, but they must
  // be set before finishing.
  w.set_markers({{100, "A"}});
  ASSERT_TRUE(w.finish());
  // The RIFF size 0x66 is 102, the 110 bytes of the file less 8. The parts are 44 of header, 4 of
  // samples, 36 of cue chunk and 26 of LIST chunk.
  const std::vector<uint8_t> want = {
      'R', 'I', 'F', 'F', 0x66, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
      1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0,
      0, 0, 1, 0, 0xFF, 0xFF,
      // cue chunk: size 28, one point: id 1, position 100, "data", 0, 0, 100
      'c', 'u', 'e', ' ', 28, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 'd', 'a', 't', 'a',
      0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0,
      // LIST chunk: size 18, "adtl", labl of size 6: id 1, "A", 0 (no pad)
      'L', 'I', 'S', 'T', 18, 0, 0, 0, 'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 6, 0, 0, 0, 1, 0,
      0, 0, 'A', 0};
  EXPECT_EQ(slurp(p), want);
  EXPECT_EQ(want.size(), 110u);
}

TEST(WavWriter, LabelSizesPadsAndIds) {
  struct Case {
    std::string name;
    uint32_t size;   // the labl chunk size
    std::size_t pad;
  };
  // A label's size is 4 for the id, its text and a closing zero; an odd size takes one pad byte
  // that it does not count. "ab" gives 4 + 2 + 1 = 7 and a pad. The last name needs its explicit
  // length to keep the inner zero, and its size of 7 shows that the zero is dropped and both
  // letters remain.
  const Case cases[] = {{"", 5, 1}, {"ab", 7, 1}, {"abc", 8, 0}, {std::string("a\0b", 3), 7, 1}};
  for (const Case& c : cases) {
    const auto chunks = exporter::wav_marker_chunks({{3, c.name}});
    const std::size_t list_at = 36;  // after the 36-byte cue chunk of one point
    ASSERT_EQ(text_at(chunks, list_at, 4), "LIST");
    EXPECT_EQ(u32(chunks, list_at + 16), c.size) << c.name.size();
    EXPECT_EQ(chunks.size(), list_at + 12 + 8 + c.size + c.pad) << c.name.size();
    // Unlike the label's own size, the LIST size counts the pad: for "ab" it is 4 + 8 + 7 + 1 =
    // 20.
    EXPECT_EQ(u32(chunks, list_at + 4), 4 + 8 + c.size + c.pad);
  }
  // Two markers: ids 1 and 2 in list order whatever the positions; positions keep 32 bits.
  const auto two = exporter::wav_marker_chunks({{(uint64_t{1} << 32) + 9, "x"}, {5, "y"}});
  // The point count is at 8 and the 24-byte points start at 12 and 36. Each holds its position
  // twice, 4 and 20 bytes in, and 2^32 + 9 is stored as 9 in both.
  EXPECT_EQ(u32(two, 8), 2u);
  EXPECT_EQ(u32(two, 12), 1u);
  EXPECT_EQ(u32(two, 16), 9u);
  EXPECT_EQ(u32(two, 32), 9u);
  EXPECT_EQ(u32(two, 36), 2u);
  EXPECT_EQ(u32(two, 40), 5u);
}

TEST(WavWriter, OutsideToolsReadSamplesCuesAndLabels) {
  MORVANE_NEED_TOOL("sox");
  MORVANE_NEED_TOOL("sndfile-info");
  TempDir t;
  const fs::path p = t / "judged.wav";
  AudioFileWriter w = make(p, false);
  ASSERT_TRUE(w.write_samples(tone(12345)));
  w.set_markers({{0, "ignored"}});
  w.set_markers({{100, "Intro"}, {6000, "Verse 1"}});  // the second list replaces the first
  ASSERT_TRUE(w.finish());
  int st = 0;
  EXPECT_EQ(run("sox --i -s '" + p.string() + "'", &st), "12345\n");
  EXPECT_EQ(st, 0);
  const std::string info = run("sndfile-info -c '" + p.string() + "'", &st);
  EXPECT_EQ(st, 0) << info;
  EXPECT_NE(info.find("Intro"), std::string::npos) << info;
  EXPECT_NE(info.find("Verse 1"), std::string::npos) << info;
  EXPECT_EQ(info.find("ignored"), std::string::npos) << info;
  EXPECT_NE(info.find("6000"), std::string::npos) << info;
}

TEST(WavWriter, SizeLimitRefusesAndKeepsRefusing) {
  TempDir t;
  const fs::path p = t / "long.wav";
  AudioFileWriter w = make(p, false);
  // A span of 2^31 - 18 samples brings the data to 2^32 - 36 bytes: refused before any is read,
  // so an untouched reserved mapping stands in for the samples.
  const std::size_t n = (std::size_t{1} << 31) - 18;
  // With the 36 header bytes that the RIFF size also counts, this data comes to exactly 2^32, one
  // more than the field holds; one sample fewer would fit. The mapping reserves no swap for its
  // nearly 4 GiB.
  void* m = mmap(nullptr, n * 2, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  const std::span<const int16_t> huge(static_cast<const int16_t*>(m), n);
  EXPECT_EQ(w.write_samples(huge).error(), p.string() + ": longer than a WAV file can hold");
  // One sample would fit by itself, as nothing was accepted before it; the same error shows that
  // the refusal sticks, and finish() must report it too.
  EXPECT_EQ(w.write_samples(std::vector<int16_t>{1}).error(),
            p.string() + ": longer than a WAV file can hold");
  EXPECT_EQ(w.finish().error(), p.string() + ": longer than a WAV file can hold");
  munmap(m, n * 2);
  EXPECT_FALSE(fs::exists(p));
}

TEST(AudioFileWriter, TemporaryNameUntilFinishedAndOldFileSurvives) {
  TempDir t;
  for (bool flac : {false, true}) {
    const fs::path p = t / (flac ? "keep.flac" : "keep.wav");
    { std::ofstream(p) << "the previous good export"; }
    {
      AudioFileWriter w = make(p, flac);
      ASSERT_TRUE(w.write_samples(tone(9000)));
      EXPECT_TRUE(fs::exists(fs::path(p.string() + ".tmp")));
      // Released without finishing: the old file stays, no partial file is left behind.
    }
    std::ifstream in(p);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(s, "the previous good export");
    EXPECT_FALSE(fs::exists(fs::path(p.string() + ".tmp")));
    AudioFileWriter w = make(p, flac);
    ASSERT_TRUE(w.write_samples(tone(10)));
    ASSERT_TRUE(w.finish());
    // The old text is 24 bytes long, so another size shows it was replaced; the WAV here is 44 +
    // 20 = 64 bytes.
    EXPECT_NE(slurp(p).size(), 24u);
    EXPECT_FALSE(fs::exists(fs::path(p.string() + ".tmp")));
  }
}

TEST(AudioFileWriter, MissingFolderIsRefusedWithThePath) {
  TempDir t;
  for (bool flac : {false, true}) {
    const fs::path p = t / "no such folder" / "x.wav";
    auto w = AudioFileWriter::create(p, flac, 48000);
    ASSERT_FALSE(w.has_value());
    // Both formats must pass on the system's reason in the same words.
    EXPECT_EQ(w.error(), p.string() + ": No such file or directory");
  }
}

TEST(AudioFileWriter, SetOfFilesIsCommittedTogetherOrNotAtAll) {
  TempDir t;
  const fs::path a = t / "mix.wav", b = t / "voice1.wav";
  for (const fs::path& p : {a, b}) std::ofstream(p) << "old";
  std::vector<AudioFileWriter> set;
  // The good file goes first, so finish_all() has already finished it when the second one fails;
  // it must still not be moved into place.
  set.push_back(make(a, false));
  set.push_back(make(b, false));
  ASSERT_TRUE(set[0].write_samples(tone(100)));
  const std::size_t n = (std::size_t{1} << 31) - 18;
  void* m = mmap(nullptr, n * 2, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  EXPECT_FALSE(set[1].write_samples(std::span<const int16_t>(static_cast<const int16_t*>(m), n)));
  munmap(m, n * 2);
  EXPECT_FALSE(exporter::finish_all(set));
  // Destroys the writers before the check, so their cleanup is covered too: both files must still
  // be the 3 bytes of "old".
  set.clear();
  for (const fs::path& p : {a, b}) EXPECT_EQ(slurp(p).size(), 3u) << p;
}

TEST(FlacWriter, OutsideToolsCheckStreamCountsAndMd5) {
  MORVANE_NEED_TOOL("flac");
  MORVANE_NEED_TOOL("metaflac");
  MORVANE_NEED_TOOL("sox");
  MORVANE_NEED_TOOL("md5sum");
  TempDir t;
  // Lengths around the 4096-sample block: none, one, a block plus one, exactly two blocks, and 24
  // blocks with 1696 left over.
  for (std::size_t n : {0u, 1u, 4097u, 8192u, 100000u}) {
    const fs::path p = t / ("s" + std::to_string(n) + ".flac");
    const fs::path raw = t / ("s" + std::to_string(n) + ".raw");
    const std::vector<int16_t> s = tone(n, static_cast<uint32_t>(n));
    {
      AudioFileWriter w = make(p, true, 48000);
      // Fed in uneven pieces, as a render feeds it.
      for (std::size_t at = 0; at < n; at += 1000) {
        const std::size_t take = std::min<std::size_t>(1000, n - at);
        ASSERT_TRUE(w.write_samples(std::span<const int16_t>(s.data() + at, take)));
      }
      w.set_markers({{1, "ignored by FLAC"}});
      ASSERT_TRUE(w.finish());
    }
    write_raw(raw, s);
    int st = 0;
    const std::string test = run("flac -t -s '" + p.string() + "'", &st);
    EXPECT_EQ(st, 0) << n << ": " << test;
    const std::string meta = run("metaflac --show-total-samples --show-md5sum --show-min-blocksize "
                                 "--show-max-blocksize --show-sample-rate --show-channels --show-bps '" +
                                     p.string() + "'",
                                 &st);
    const std::string md5 = run("md5sum < '" + raw.string() + "' | cut -d' ' -f1", &st);
    // The digest brings its own newline from cut, so none is added after it. Both block sizes must
    // read 4096 even for one sample: a short last block does not lower the minimum.
    EXPECT_EQ(meta, std::to_string(n) + "\n" + md5 + "4096\n4096\n48000\n1\n16\n") << n;
    // The raw file is empty here, so this pins the reference digest itself to the known MD5 of no
    // bytes.
    if (n == 0) {
      EXPECT_EQ(md5, "d41d8cd98f00b204e9800998ecf8427e\n");
    }
    if (n > 0) {
      const fs::path back = t / ("back" + std::to_string(n) + ".raw");
      // Decodes to signed 16-bit little-endian, the layout write_raw() uses, so the two files can
      // be compared byte for byte.
      run("sox '" + p.string() + "' -t raw -e signed -b 16 -L '" + back.string() + "'", &st);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(slurp(back), slurp(raw)) << n;
    }
  }
}

// The stream holds STREAMINFO alone, marked the last metadata block: libFLAC's default
// VORBIS_COMMENT is not written.
TEST(FlacWriter, TheStreamCarriesStreamInfoAlone) {
  MORVANE_NEED_TOOL("flac");
  MORVANE_NEED_TOOL("metaflac");
  TempDir t;
  for (std::size_t n : {0u, 5000u}) {
    const fs::path p = t / ("m" + std::to_string(n) + ".flac");
    {
      AudioFileWriter w = make(p, true, 44100);
      const std::vector<int16_t> s = tone(n);
      ASSERT_TRUE(w.write_samples(s));
      ASSERT_TRUE(w.finish());
    }
    int st = 0;
    const std::string list = run("metaflac --list '" + p.string() + "'", &st);
    EXPECT_EQ(st, 0) << list;
    // Matches the block's number, type and last flag as one run of text, so the flag cannot come
    // from another block.
    EXPECT_NE(list.find("METADATA block #0\n  type: 0 (STREAMINFO)\n  is last: true"),
              std::string::npos) << list;
    EXPECT_EQ(list.find("METADATA block #1"), std::string::npos) << list;
    EXPECT_EQ(list.find("VORBIS_COMMENT"), std::string::npos) << list;
    const std::string test = run("flac -t -s '" + p.string() + "'", &st);
    EXPECT_EQ(st, 0) << test;
    EXPECT_EQ(run("metaflac --show-total-samples --show-sample-rate '" + p.string() + "'", &st),
              std::to_string(n) + "\n44100\n");
  }
}

// A rate FLAC cannot carry is refused in a sentence naming the file and the rate, and no file
// (nor its temporary) is left behind.
TEST(FlacWriter, ARefusedRateIsASentenceAndLeavesNoFile) {
  TempDir t;
  // FLAC's stream header keeps the rate in 20 bits, at most 1,048,575, so 2,000,000 cannot be
  // stored. The message must group its digits with commas.
  for (const auto& [rate, said] : {std::pair{0u, "0 Hz"}, std::pair{2'000'000u, "2,000,000 Hz"}}) {
    const fs::path p = t / "r.flac";
    auto w = AudioFileWriter::create(p, true, rate);
    ASSERT_FALSE(w) << rate;
    // libFLAC's own status names begin with this prefix and must not reach the user.
    EXPECT_EQ(w.error().find("FLAC__"), std::string::npos) << w.error();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(w.error().rfind(p.string() + ": ", 0), 0u) << w.error();
    EXPECT_NE(w.error().find(std::string("not ") + said), std::string::npos) << w.error();
    // An empty folder rules out the final and the temporary name at once.
    EXPECT_TRUE(fs::is_empty(t.dir)) << rate;
  }
}
