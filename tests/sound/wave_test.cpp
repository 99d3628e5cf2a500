// The wave walk: hand-built images for every rule of the chunk walk and its
// bound, and the real waves of the modules as resources.
#include <gtest/gtest.h>

#include "platform/sim.h"
#include "sound/wave.h"
#include "wave_images.h"

namespace {

using soundtest::Body;
using soundtest::BuildImage;
using soundtest::Chunk;
using soundtest::FmtBody;
using soundtest::ImageShape;

// Each bit asks WaveImageParse for one output: a set bit passes a real pointer, a clear bit passes
// null, and only the outputs asked for are checked afterwards. kAll is 1 + 2 + 4 = 7. The bits
// also decide when a walk is complete, so a case with kLength alone expects success without any
// format.
enum Want : unsigned { kFormat = 1, kSamples = 2, kLength = 4, kAll = 7 };
// No chunk has index -1, so the value can stand for an output that must be null.
constexpr int kNone = -1;

struct WalkCase {
    const char* name;
    std::vector<Chunk> chunks;
    ImageShape shape;
    unsigned want;
    // 1 when the walk got all that was asked for, 0 when it did not, and 0 also when nothing was
    // asked for. A 0 does not mean empty outputs: NoData expects 0 with `format` still pointing at
    // chunk 0.
    int result;
    int format_chunk;       // index of the chunk whose body `format` points at, or kNone
    // An empty data chunk is final only when the format is already found. EmptyDataAfterFmt stays
    // at chunk 1 with 0 bytes, while EmptyDataBeforeFmtThenData moves on to the 50 bytes of chunk
    // 2.
    int samples_chunk;      // likewise for `samples`
    // Compared only when kLength is set, so OnlySamplesWanted carries 0 here although its data
    // chunk holds 10 bytes.
    std::uint32_t sample_bytes;
};

// The RIFF size counts from byte 8, so it includes the 4 bytes of the form. RiffSize(4 + 8 + 16)
// is 28 and ends the walk at byte 36, right behind a 16-byte fmt body. BodyPastRiffEnd gives 45
// where 46 would take in the whole data body, one byte too few. The 64-bit parameter lets
// 0xFFFFFFF0 through as a positive number.
ImageShape RiffSize(std::int64_t size) {
    ImageShape s;
    s.riff_size = size;
    return s;
}
// Each case using this changes one of the two ids and keeps the other right, so a failure tells
// which check is broken.
ImageShape Magic(const char* riff, const char* form) {
    ImageShape s;
    s.riff = riff;
    s.form = form;
    return s;
}
// The tail is raw bytes behind the last chunk, too few for an 8-byte chunk header in both cases
// that use it.
ImageShape Tail(soundtest::Bytes tail) {
    ImageShape s;
    s.tail = tail;
    return s;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WalkCase. Failures then show the case name and not a dump of the struct's bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WaveWalk : public testing::TestWithParam<WalkCase> {};

// Builds the image, walks a copy of it and compares the pointers by address, so an output must
// point into the very block that was passed in.
TEST_P(WaveWalk, FindsWhatTheChunksHold) {
    const WalkCase& c = GetParam();
    soundtest::Image image = BuildImage(c.chunks, c.shape);
    // An exact heap block: a read past the image is a sanitizer finding.
    std::vector<std::uint8_t> bytes = image.bytes;

    // Outputs start non-empty, to show that the walk empties them.
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(&c);
    // The address of the case serves only as a non-null value outside the image; it is not read
    // through.
    const BYTE* samples = reinterpret_cast<const BYTE*>(&c);
    DWORD length = 0xDEAD;
    int result = WaveImageParse(bytes.data(), static_cast<DWORD>(bytes.size()), (c.want & kFormat) ? &format : nullptr,
                                (c.want & kSamples) ? &samples : nullptr, (c.want & kLength) ? &length : nullptr);
    EXPECT_EQ(result, c.result);
    // Turns a chunk index into the address of its body. The offset is applied to `bytes`, the copy
    // that was walked, because `image.bytes` is a different block and its addresses would not
    // match.
    auto body = [&](int chunk) -> const void* {
        return chunk == kNone ? nullptr : bytes.data() + image.body_at[static_cast<std::size_t>(chunk)];
    };
    if (c.want & kFormat) {
        EXPECT_EQ(static_cast<const void*>(format), body(c.format_chunk));
    }
    if (c.want & kSamples) {
        EXPECT_EQ(static_cast<const void*>(samples), body(c.samples_chunk));
    }
    if (c.want & kLength) {
        EXPECT_EQ(length, c.sample_bytes);
    }
}

// Rows follow the field order of WalkCase; a third value in a chunk replaces the length written in
// its header. In BodyLengthWrapsAddress the data body starts at 12 + 24 + 8 = 44, and adding
// 0xFFFFFFF8 in 32 bits gives 36, which looks like an end inside the image. In
// SkippedBodyLengthWraps, 0xFFFFFFFF rounded up to even becomes 0 in 32 bits, so a careless step
// would land on the fact body. Both must end the walk, with the format found earlier kept.
const WalkCase kWalkCases[] = {
    {"ClickLayout", {{"fmt ", FmtBody(8, 18)}, {"fact", Body(4)}, {"data", Body(438)}}, {}, kAll, 1, 0, 2, 438},
    {"NoFact", {{"fmt ", FmtBody()}, {"data", Body(100)}}, {}, kAll, 1, 0, 1, 100},
    {"FormatNotWantedShortFmtHarmless", {{"fmt ", FmtBody(16, 10)}, {"data", Body(100)}}, {},
     kSamples | kLength, 1, kNone, 1, 100},
    {"OnlyFormatStopsAtFirstFmt",
     {{"fmt ", FmtBody()}, {"data", Body(4), 0x7FFFFFFF}}, {}, kFormat, 1, 0, kNone, 0},
    {"OnlyFormatShortFmt", {{"fmt ", FmtBody(16, 13)}, {"data", Body(4)}}, {}, kFormat, 0, kNone, kNone, 0},
    {"FmtOfFourteenBytes", {{"fmt ", FmtBody(16, 14)}, {"data", Body(6)}}, {}, kAll, 1, 0, 1, 6},
    {"DataBeforeFmt", {{"data", Body(100)}, {"fmt ", FmtBody()}}, {}, kAll, 1, 1, 0, 100},
    {"NoData", {{"fmt ", FmtBody()}, {"fact", Body(4)}}, {}, kAll, 0, 0, kNone, 0},
    {"EmptyDataAfterFmt", {{"fmt ", FmtBody()}, {"data", {}}, {"data", Body(8)}}, {}, kAll, 1, 0, 1, 0},
    {"EmptyDataBeforeFmtThenData", {{"data", {}}, {"fmt ", FmtBody()}, {"data", Body(50)}}, {}, kAll, 1, 1, 2, 50},
    {"EmptyDataBeforeFmtOnly", {{"data", {}}, {"fmt ", FmtBody()}}, {}, kAll, 0, 1, 0, 0},
    {"SecondFmtSteppedOver", {{"fmt ", FmtBody()}, {"fmt ", FmtBody(16, 8)}, {"data", Body(20)}}, {}, kAll, 1, 0, 2, 20},
    {"SecondDataSteppedOver", {{"data", Body(20)}, {"data", Body(30)}, {"fmt ", FmtBody()}}, {}, kAll, 1, 2, 0, 20},
    {"ShortFmtEndsWalkBeforeGoodOne", {{"fmt ", FmtBody(16, 12)}, {"fmt ", FmtBody()}, {"data", Body(10)}}, {},
     kAll, 0, kNone, kNone, 0},
    {"ShortFmtKeepsDataFoundBefore", {{"data", Body(10)}, {"fmt ", FmtBody(16, 12)}}, {}, kAll, 0, kNone, 0, 10},
    {"OddBodyIsPadded", {{"fmt ", FmtBody()}, {"LIST", Body(5)}, {"data", Body(7)}}, {}, kAll, 1, 0, 2, 7},
    {"OddFmtBodyIsPadded", {{"fmt ", FmtBody(16, 17)}, {"data", Body(3)}}, {}, kAll, 1, 0, 1, 3},
    {"RiffSizeSmallerThanImage", {{"fmt ", FmtBody()}, {"data", Body(10)}}, RiffSize(4 + 8 + 16), kAll, 0, 0,
     kNone, 0},
    {"NotRiff", {{"fmt ", FmtBody()}, {"data", Body(10)}}, Magic("RIFX", "WAVE"), kAll, 0, kNone, kNone, 0},
    {"NotWave", {{"fmt ", FmtBody()}, {"data", Body(10)}}, Magic("RIFF", "AVI "), kAll, 0, kNone, kNone, 0},
    {"NothingWanted", {{"fmt ", FmtBody()}, {"data", Body(10)}}, {}, 0, 0, kNone, kNone, 0},
    {"OnlyLengthWanted", {{"fmt ", FmtBody()}, {"data", Body(10)}}, {}, kLength, 1, kNone, kNone, 10},
    {"OnlySamplesWanted", {{"fmt ", FmtBody()}, {"data", Body(10)}}, {}, kSamples, 1, kNone, 1, 0},
    // The walk ends at the resource's end as well as the RIFF end.
    {"RiffSizeLargerThanImage", {{"fmt ", FmtBody()}, {"data", Body(10)}}, RiffSize(100000), kAll, 1, 0, 1, 10},
    {"RiffSizeLargerNoData", {{"fmt ", FmtBody()}}, RiffSize(0xFFFFFFF0), kAll, 0, 0, kNone, 0},
    {"HeaderCutByEnd", {{"fmt ", FmtBody()}}, Tail({'d', 'a', 't', 'a'}), kAll, 0, 0, kNone, 0},
    {"HeaderCutByRiffEnd", {{"fmt ", FmtBody()}, {"data", Body(10)}}, RiffSize(4 + 8 + 16 + 4), kAll, 0, 0,
     kNone, 0},
    {"BodyPastEnd", {{"fmt ", FmtBody()}, {"data", Body(10), 1000}}, {}, kAll, 0, 0, kNone, 0},
    {"BodyPastRiffEnd", {{"fmt ", FmtBody()}, {"data", Body(10)}}, RiffSize(4 + 8 + 16 + 8 + 9), kAll, 0, 0,
     kNone, 0},
    {"FmtBodyPastEnd", {{"fmt ", FmtBody(), 40}}, {}, kAll, 0, kNone, kNone, 0},
    {"BodyLengthWrapsAddress", {{"fmt ", FmtBody()}, {"data", Body(4), 0xFFFFFFF8}}, {}, kAll, 0, 0, kNone, 0},
    {"SkippedBodyLengthWraps", {{"fmt ", FmtBody()}, {"fact", Body(4), 0xFFFFFFFF}, {"data", Body(4)}}, {}, kAll, 0,
     0, kNone, 0},
    {"EmptyDataCutFromSecond", {{"fmt ", FmtBody()}, {"data", {}}}, Tail({1, 2, 3}), kAll, 1, 0, 1, 0},
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// characters GoogleTest accepts there, with no spaces.
INSTANTIATE_TEST_SUITE_P(Images, WaveWalk, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(WaveWalkBound, TooShortForTheHeaderFindsNothing) {
    soundtest::Image image = BuildImage({{"fmt ", FmtBody()}, {"data", Body(10)}});
    // The RIFF header takes 12 bytes: id, size and form, 4 each. 11 is the longest length that
    // must fail. At 0 the vector is empty and its data() may be null.
    for (DWORD length : {0u, 4u, 8u, 11u}) {
        std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + length);
        const WAVEFORMATEX* format = nullptr;
        const BYTE* samples = nullptr;
        DWORD bytes = 0;
        EXPECT_EQ(WaveImageParse(cut.data(), length, &format, &samples, &bytes), 0) << length;
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(samples, nullptr);
    }
}

// Every length of a well-formed image: cut anywhere, the walk finds only
// chunks that lie wholly inside what is left.
TEST(WaveWalkBound, EveryCutOfAWave) {
    soundtest::Image image = BuildImage({{"fmt ", FmtBody()}, {"fact", Body(4)}, {"data", Body(40)}});
    // The layout is fmt body 20 to 36, fact body 44 to 48 and data body 56 to 96, so data_end is
    // 96 and fmt_end is 36. Each cut keeps the RIFF size of the whole image, which leaves the
    // length argument as the bound under test.
    const std::size_t data_end = image.bytes.size();
    const std::size_t fmt_end = image.body_at[0] + 16;
    // Shorter lengths belong to the test above. The upper bound is included so that the last round
    // walks the whole image.
    for (std::size_t length = 12; length <= data_end; ++length) {
        std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + static_cast<long>(length));
        const WAVEFORMATEX* format = nullptr;
        const BYTE* samples = nullptr;
        DWORD bytes = 0;
        int result = WaveImageParse(cut.data(), static_cast<DWORD>(length), &format, &samples, &bytes);
        // Even at 95, with 39 of the 40 data bytes present, the chunk must not be reported in
        // part.
        EXPECT_EQ(result, length == data_end ? 1 : 0) << length;
        // The format appears from length 36 on, long before the result turns to 1.
        EXPECT_EQ(format != nullptr, length >= fmt_end) << length;
        EXPECT_EQ(bytes, length == data_end ? 40u : 0u) << length;
    }
}

// --- The real waves, as resources -----------------------------------------

struct RealCase {
    // Serves as both the resource name and the test name.
    const char* name;
    DWORD resource_bytes;
    // A fact chunk adds 8 header and 4 body bytes ahead of the data chunk. DOWN has one and
    // FEEDDOWN has none, with the same 312494 sample bytes.
    bool has_fact;
    WORD bits;
    DWORD avg_bytes_per_sec;
    WORD block_align;
    DWORD sample_bytes;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class RealWave : public testing::TestWithParam<RealCase> {};

TEST_P(RealWave, FormatAndSamplesInPlace) {
    const RealCase& c = GetParam();
    HMODULE module = soundtest::RealWaves();
    DWORD resource_bytes = 0;
    // Fetches the resource apart from the lookup under test. The checks below compare addresses,
    // so WaveResourceGet must point into the resource itself; a copy of the wave would fail.
    const BYTE* image = soundtest::ResourceBytes(module, c.name, &resource_bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(resource_bytes, c.resource_bytes);

    const WAVEFORMATEX* format = nullptr;
    const BYTE* samples = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(WaveResourceGet(module, c.name, &format, &samples, &bytes), 1);
    // The format is the first chunk's body; the samples run to the resource's end.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(format), image + 20);
    EXPECT_EQ(samples + bytes, image + resource_bytes);
    EXPECT_EQ(samples, image + resource_bytes - c.sample_bytes);
    EXPECT_EQ(bytes, c.sample_bytes);
    // Must stay ahead of the field checks, which read through the pointer.
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->nChannels, 1);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    EXPECT_EQ(format->nAvgBytesPerSec, c.avg_bytes_per_sec);
    EXPECT_EQ(format->nBlockAlign, c.block_align);
    EXPECT_EQ(format->wBitsPerSample, c.bits);
    // Behind "fmt " comes "fact" (12 bytes) or straight "data".
    DWORD fmt_length = 0;
    // The fmt length lies at byte 16, behind the 12-byte RIFF header and the 4-byte chunk id.
    // Copying it avoids any demand on alignment or type.
    std::memcpy(&fmt_length, image + 16, 4);
    // For CLICK this is 20 + 18 + 12 + 8 = 58, which is also 496 - 438. For FEEDDOWN it is 20 + 16
    // + 0 + 8 = 44.
    EXPECT_EQ(samples - image, static_cast<std::ptrdiff_t>(20 + fmt_length + (c.has_fact ? 12 : 0) + 8));

    // As WaveBufferReload asks: no format.
    const BYTE* again = nullptr;
    DWORD again_bytes = 0;
    EXPECT_EQ(WaveResourceGet(module, c.name, nullptr, &again, &again_bytes), 1);
    EXPECT_EQ(again, samples);
    EXPECT_EQ(again_bytes, bytes);
}

const RealCase kRealCases[] = {
    {"CLICK", 496, true, 8, 22050, 1, 438},          {"FEEDCLICK", 496, true, 8, 22050, 1, 438},
    {"DOWN", 312550, true, 16, 44100, 2, 312494},    {"FEEDDOWN", 312538, false, 16, 44100, 2, 312494},
    {"SPOOL", 352646, true, 16, 44100, 2, 352590},   {"ROAR", 70880, true, 16, 44100, 2, 70824},
};

INSTANTIATE_TEST_SUITE_P(Modules, RealWave, testing::ValuesIn(kRealCases),
                         [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

// CLICK has an 18-byte fmt body, so cbSize at offset 16 lies inside it. In a wave with a 16-byte
// body the same field would overlap the next chunk's id.
TEST(RealWaveLookup, ClickFormatBodyHoldsEighteenBytes) {
    const WAVEFORMATEX* format = nullptr;
    ASSERT_EQ(WaveResourceGet(soundtest::RealWaves(), "CLICK", &format, nullptr, nullptr), 1);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->cbSize, 36);  // where cbSize lies, CLICK holds 36
}

// The outputs start non-empty, so the test shows that a failed lookup clears them and does not
// just leave them alone.
TEST(RealWaveLookup, MissingNameAnswersZeroWithOutputsEmpty) {
    int dummy = 0;
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(&dummy);
    const BYTE* samples = reinterpret_cast<const BYTE*>(&dummy);
    DWORD bytes = 7;
    EXPECT_EQ(WaveResourceGet(soundtest::RealWaves(), "NOSUCH", &format, &samples, &bytes), 0);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(bytes, 0u);
}

#if !defined(_WIN32)
// --- Lookups whose resource calls fail, or whose resource is cut short -----

struct LookupCase {
    const char* name;
    sim::Api failing;       // sim::Api::kCount: none
    const char* resource;
    // Tells whether the resource was found, not whether it held a wave: a failed load or a text
    // resource still expects 1, with empty outputs.
    int result;
    bool format_found;
    // Also decides whether `samples` must be set: 0 here means a null pointer.
    DWORD sample_bytes;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class WaveLookup : public testing::TestWithParam<LookupCase> {
protected:
    // Runs before each test, so every case starts with the same four resources. ROAR is left out
    // on purpose for the Missing case.
    void SetUp() override {
        const soundtest::Bytes click = soundtest::ReadFile(VXR_GAUGES_DIR "/crankswitch/res/click.wav");
        module_.Add("CLICK", click);
        // The first 300 bytes alone, its RIFF size still saying 488.
        module_.Add("CUT", soundtest::Bytes(click.begin(), click.begin() + 300));
        // All 496 bytes, but the resource admits to only 300 of them.
        module_.Add("SHORT", click, 300);
        // 64 bytes are more than the 12-byte header needs, so this is refused for its content and
        // not for its length.
        module_.Add("TEXT", soundtest::Bytes(64, 'x'));
    }
    // Injected failures live outside the fixture and would otherwise carry over into the next
    // test.
    void TearDown() override { sim::ClearFaults(); }
    soundtest::FixtureModule module_;
};

TEST_P(WaveLookup, AnswersByTheResourceAlone) {
    const LookupCase& c = GetParam();
    HMODULE module = module_.Handle();
    // kCount marks a case without a failure and is not passed on as a call to fail.
    if (c.failing != sim::Api::kCount) sim::FailCalls(c.failing);
    int dummy = 0;
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(&dummy);
    const BYTE* samples = reinterpret_cast<const BYTE*>(&dummy);
    DWORD bytes = 5;
    EXPECT_EQ(WaveResourceGet(module, c.resource, &format, &samples, &bytes), c.result);
    EXPECT_EQ(format != nullptr, c.format_found);
    EXPECT_EQ(bytes, c.sample_bytes);
    EXPECT_EQ(samples != nullptr, c.sample_bytes != 0);
}

// In CUT and SHORT the fmt body ends at byte 38 and is found, but the data body runs from 58 to
// 496, past the 300 bytes that count, so no samples are expected.
const LookupCase kLookupCases[] = {
    {"Whole", sim::Api::kCount, "CLICK", 1, true, 438},
    {"NameCaseIgnored", sim::Api::kCount, "click", 1, true, 438},
    {"FindFails", sim::Api::FindResourceA, "CLICK", 0, false, 0},
    {"LoadFails", sim::Api::LoadResource, "CLICK", 1, false, 0},
    {"LockFails", sim::Api::LockResource, "CLICK", 1, false, 0},
    {"SizeUnknown", sim::Api::SizeofResource, "CLICK", 1, false, 0},
    {"CutShort", sim::Api::kCount, "CUT", 1, true, 0},
    {"ResourceShorterThanRiff", sim::Api::kCount, "SHORT", 1, true, 0},
    {"NotAWave", sim::Api::kCount, "TEXT", 1, false, 0},
    {"Missing", sim::Api::kCount, "ROAR", 0, false, 0},
};

// Several cases look up CLICK, so the tests are named by `name` and not by the resource.
INSTANTIATE_TEST_SUITE_P(Resources, WaveLookup, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });
#endif

}  // namespace
