// Writes the hand-built edge-case images into a seed folder for the fuzz
// target (the real waves are copied in beside them).
#include <cstdio>
#include <string>

#include "wave_images.h"

using namespace soundtest;

// Builds twelve small wave images in memory, then writes each under its name, with ".wav" added,
// into the one folder given as argument. It answers 2 for a wrong argument count and 1 as soon as
// a file cannot be opened, which leaves the files before it in place. The folder must already
// exist, as fopen makes none.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    ImageShape small;
    // Form tag, "fmt " header and 16-byte body: 28 in all. The 18 bytes of the "data" chunk that
    // follows lie beyond the declared size.
    small.riff_size = 4 + 8 + 16;
    ImageShape large;
    large.riff_size = 0xFFFFFFF0;
    ImageShape cut;
    // A chunk id with no length field after it.
    cut.tail = {'d', 'a', 't', 'a'};
    const std::pair<const char*, Image> images[] = {
        {"click_layout", BuildImage({{"fmt ", FmtBody(8, 18)}, {"fact", Body(4)}, {"data", Body(438)}})},
        {"data_first", BuildImage({{"data", Body(100)}, {"fmt ", FmtBody()}})},
        {"empty_data_first", BuildImage({{"data", {}}, {"fmt ", FmtBody()}, {"data", Body(50)}})},
        {"empty_data_after", BuildImage({{"fmt ", FmtBody()}, {"data", {}}})},
        {"short_fmt", BuildImage({{"fmt ", FmtBody(16, 12)}, {"fmt ", FmtBody()}, {"data", Body(10)}})},
        {"second_chunks", BuildImage({{"fmt ", FmtBody()}, {"fmt ", FmtBody(16, 8)}, {"data", Body(20)}, {"data", Body(4)}})},
        {"odd_body", BuildImage({{"fmt ", FmtBody()}, {"LIST", Body(5)}, {"data", Body(7)}})},
        {"riff_small", BuildImage({{"fmt ", FmtBody()}, {"data", Body(10)}}, small)},
        {"riff_large", BuildImage({{"fmt ", FmtBody()}}, large)},
        {"header_cut", BuildImage({{"fmt ", FmtBody()}}, cut)},
        {"body_past_end", BuildImage({{"fmt ", FmtBody()}, {"data", Body(10), 1000}})},
        {"body_wraps", BuildImage({{"fmt ", FmtBody()}, {"fact", Body(4), 0xFFFFFFFF}, {"data", Body(4)}})},
    };
    for (const auto& [name, image] : images) {
        std::FILE* f = std::fopen((dir + "/" + name + ".wav").c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(image.bytes.data(), 1, image.bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
