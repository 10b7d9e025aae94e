/*
 * Finds the temporary folder and passes saves on to the atomic writer, with text going through the
 * buffer version and an optional byte-order mark put first.
 */
#include "platform/files.h"

#include <cstring>
#include <filesystem>

#include "platform/atomicfile.h"

bool GetTempPathString(size_t size, char* out) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string text = dir.native();
    if (text.empty()) return false;
    if (text.back() != '/') text += '/';
    // The extra byte is for the terminator: "/tmp/" needs a size of 6. Nothing is copied on
    // failure, so out stays empty.
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool WriteBufferToFile(const std::string& path, const void* data, size_t size, bool bom) {
    static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    if (size > 0 && !data) return false;
    return WriteFileAtomically(path, [&](AtomicFileOutput& out) {
        return (!bom || out.Put(kBom, sizeof kBom)) && out.Put(data, size);
    });
}

bool WriteTextFile(const std::string& path, std::string_view text, bool bom) {
    return WriteBufferToFile(path, text.data(), text.size(), bom);
}
