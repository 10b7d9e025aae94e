// Arbitrary bytes as the source of a lossless JPEG copy: the copy either succeeds or fails
// cleanly, leaving no target and no temporary file behind.
#include "codec/jpegcopy.h"
#include "platform/files.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "fuzz-jpegcopy-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 0;
    const std::string source = folder + "/in.jpg";
    const std::string target = folder + "/out.jpg";
    if (WriteBufferToFile(source, data, size, false)) {
        const bool copied = CopyJpegFile(source.c_str(), target.c_str());
        if (copied != fs::exists(target)) std::abort();
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
        if (files != (copied ? 2u : 1u)) std::abort();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
